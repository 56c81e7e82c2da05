/*
 * QIV: the Corvane effect script library, a flat C interface.
 *
 * Pixels are BGRA32: four bytes blue, green, red and a fourth byte, rows top-down at a
 * pitch of width x 4 bytes. All state is library-wide and describes one effect run;
 * every use is bracketed by QIV_Initialize and QIV_Finish. Functions return 1 on
 * success and 0 on failure and keep no error text.
 *
 * Ownership: buffers the caller passes are borrowed for the call only.
 */
#ifndef QIV_H
#define QIV_H

#include <stdint.h>

#if defined(__GNUC__)
#define QIV_API __attribute__((visibility("default")))
#else
#define QIV_API
#endif

#ifdef __cplusplus
#define QIV_NOEXCEPT noexcept
extern "C" {
#else
#define QIV_NOEXCEPT
#endif

/* ---- Effect list, working buffers and execution -------------------------------- */
/* @@QIV_CORE@@ */

/* ---- Effect script files --------------------------------------------------------- */
/* @@QIV_FILES@@ */

#ifdef __cplusplus
}
#endif

#endif /* QIV_H */
