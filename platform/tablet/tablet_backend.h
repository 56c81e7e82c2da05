/*
 * The tablet backend interface: a shared library loaded by name at first use, in place of a
 * tablet driver interface bound at run time. A backend exports one C function,
 * corvane_tablet_backend(), giving its table of calls. Packets carry screen pixels (y
 * growing downwards) and the pen's raw pressure; status bit 0x10 marks the eraser end.
 * Plain C so a backend can be written against this header alone.
 */
#ifndef CORVANE_TABLET_BACKEND_H
#define CORVANE_TABLET_BACKEND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneTabletPacket {
  uint32_t status;   /* bit 0x10: eraser end in use */
  int32_t x, y;      /* screen pixels, y down */
  uint32_t pressure; /* raw device units */
} CorvaneTabletPacket;

#define CORVANE_TABLET_INVERT 0x10u
#define CORVANE_TABLET_BACKEND_VERSION 1u

typedef struct CorvaneTabletBackend {
  uint32_t version; /* CORVANE_TABLET_BACKEND_VERSION */
  /* Nonzero when a pen with a pressure axis exists; fills its minimum and maximum. */
  int (*pressure_axis)(int32_t* minimum, int32_t* maximum);
  /* Opens one context on the host window (an X window id for the X backend); null: none. */
  void* (*open)(void* window);
  /* Closes the context; nonzero on success. */
  int (*close)(void* context);
  /* Nonzero when the context's queue can hold packets entries. */
  int (*queue_size_set)(void* context, int packets);
  /* Moves up to maximum of the oldest queued packets into buffer (null: discards them);
   * gives their number. Never blocks. */
  int (*packets_get)(void* context, int maximum, CorvaneTabletPacket* buffer);
  /* The window's client-area origin in screen pixels; nonzero on success. */
  int (*client_origin)(void* window, int32_t* x, int32_t* y);
} CorvaneTabletBackend;

typedef const CorvaneTabletBackend* (*CorvaneTabletBackendEntry)(void);
#define CORVANE_TABLET_BACKEND_ENTRY "corvane_tablet_backend"

#ifdef __cplusplus
}
#endif

#endif
