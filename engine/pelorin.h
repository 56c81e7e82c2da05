/*
 * pelorin: the Corvane paint engine, a flat C interface over one document.
 *
 * There are no handles: every PLR_ function works on the engine's single document.
 * Arguments are 32-bit (int32_t, float, a pointer or a window handle). Results are
 * 0 or false on failure. No exception ever leaves a function.
 *
 * Pixels: layers hold RGBA64 (four uint16 per pixel: red, green, blue, alpha;
 * straight alpha, 0 transparent, 0xFFFF opaque). Exchange images are RGBA32
 * (bytes red, green, blue, alpha) or RGB24; the view image is BGR24.
 *
 * Ownership: buffers and strings the caller passes are borrowed for the call only.
 * A pointer the engine returns points into engine-owned memory that stays valid
 * until the call named beside it (or the next document change) and must not be freed.
 */
#ifndef PELORIN_H
#define PELORIN_H

#include <stdint.h>

#if defined(__GNUC__)
#define PLR_API __attribute__((visibility("default")))
#else
#define PLR_API
#endif

#ifdef __cplusplus
#define PLR_NOEXCEPT noexcept
extern "C" {
#else
#define PLR_NOEXCEPT
#endif

/* A window handle of the host application (pointer-sized; may be null). */
typedef void* PLR_Window;

/* ---- Document lifecycle, random seed, last error, host queries ---------------- */

/* Makes a new document of width x height (each side above 10000 or below 0 becomes
 * 100) with brush size limit maxBrush (kept within 1..999). Frees any earlier document
 * first. On a failure the text "CreateImage Excpt" becomes the last error. */
PLR_API void PLR_CreateImage(PLR_Window host, int32_t width, int32_t height, int32_t maxBrush,
                             int32_t reserved) PLR_NOEXCEPT;
/* Remakes every per-document store for a new canvas size, keeping the layers (which the
 * caller has already brought to the new size). */
PLR_API void PLR_NewSize(PLR_Window host, int32_t width, int32_t height, int32_t maxBrush,
                         int32_t reserved) PLR_NOEXCEPT;
/* Frees every store of the document. A second call does nothing. */
PLR_API void PLR_DeleteImage(void) PLR_NOEXCEPT;
/* Stores the seed and seeds the engine random generator with it. */
PLR_API void PLR_SetRandomSeed(uint32_t seed) PLR_NOEXCEPT;
/* Copies at most 511 characters of text (null: empty) into the last error. */
PLR_API void PLR_SetLastError(const char* text) PLR_NOEXCEPT;
/* The engine-owned, zero-terminated last error text; changes with the next failure. */
PLR_API const char* PLR_GetLastError(void) PLR_NOEXCEPT;
/* System colours as 0x00BBGGRR (the classic button face and button text colours). */
PLR_API uint32_t PLR_GetWindowBackgroundColor(void) PLR_NOEXCEPT;
PLR_API uint32_t PLR_GetWindowTextColor(void) PLR_NOEXCEPT;
/* Memory figures in megabytes (truncated): physical, page file (physical plus swap),
 * and the process's virtual address space. */
PLR_API uint32_t PLR_GetTotalPhyMemory(void) PLR_NOEXCEPT;
PLR_API uint32_t PLR_GetAvailPhyMemory(void) PLR_NOEXCEPT;
PLR_API uint32_t PLR_GetTotalPgMemory(void) PLR_NOEXCEPT;
PLR_API uint32_t PLR_GetAvailPgMemory(void) PLR_NOEXCEPT;
PLR_API uint32_t PLR_GetTotalVirMemory(void) PLR_NOEXCEPT;
PLR_API uint32_t PLR_GetAvailVirMemory(void) PLR_NOEXCEPT;
/* 1 when the display changed (size of the screen, or a resume from suspend) since the
 * last call, which clears the flag; else 0. */
PLR_API int32_t PLR_IsDisplayChanged(void) PLR_NOEXCEPT;
/* Renames (moves) a file; fails (0) when the target exists. 1 on success. */
PLR_API int32_t PLR_RenameFile(const char* from, const char* to) PLR_NOEXCEPT;
/* Both do nothing. */
PLR_API void PLR_SetGrid(int32_t value) PLR_NOEXCEPT;
PLR_API void PLR_SetGridSpacing(int32_t value) PLR_NOEXCEPT;

/* ---- Layer stack and paint layer ---------------------------------------------- */
/* Gives the slot a width x height array of white transparent pixels; 1 made, 0 refused
 * (slot outside 0..63, a side outside 1..10000, or no memory). Reuses the array when the
 * size is unchanged. */
PLR_API int32_t PLR_CreateLayer(int32_t slot, int32_t width, int32_t height) PLR_NOEXCEPT;
/* Frees the slot's pixels; its options stay. */
PLR_API void PLR_DeleteLayer(int32_t slot) PLR_NOEXCEPT;
/* Exchanges the two whole records. */
PLR_API void PLR_SwapLayers(int32_t a, int32_t b) PLR_NOEXCEPT;
/* Makes the slot the current layer when it holds pixels (and refreshes the undo back buffer). */
PLR_API void PLR_SetLayer(int32_t slot) PLR_NOEXCEPT;
/* visible, lock: low bytes; percent 0..100 (clamped) becomes opacity trunc(percent x 2.56);
 * name: one of the 40 blend mode names (null or unknown gives "Normal"). */
PLR_API void PLR_SetLayerOptions(int32_t slot, int32_t visible, int32_t lock, int32_t percent,
                                 const char* blendName) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetLayerNum(void) PLR_NOEXCEPT;
/* How many of the 64 slots hold pixels, slot 0 included. */
PLR_API int32_t PLR_GetLayerCount(void) PLR_NOEXCEPT;
/* Makes the canvas-size paint layer when absent (cleared) and sets its options. */
PLR_API void PLR_CreatePaintLayer(int32_t percent, const char* blendName) PLR_NOEXCEPT;
PLR_API void PLR_ClearPaintLayer(void) PLR_NOEXCEPT;
PLR_API void PLR_DeletePaintLayer(void) PLR_NOEXCEPT;
/* Builds the canvas-size Texture (values 4..250) from a canvas-size slot. */
PLR_API void PLR_CreateTexture(int32_t slot) PLR_NOEXCEPT;
PLR_API void PLR_DeleteTexture(void) PLR_NOEXCEPT;
/* alpha := 0xFFFF - alpha over the slot. */
PLR_API void PLR_InvertAlpha(int32_t slot) PLR_NOEXCEPT;
/* alpha := 255 - alpha over a caller's canvas-size RGBA32 buffer (borrowed). */
PLR_API void PLR_InvertAlpha_RGBA32(uint8_t* rgba32) PLR_NOEXCEPT;
/* Current-layer pixels with alpha below 0x100 become (r, g, b) x 257 with alpha 0. */
PLR_API void PLR_SetColorAlpha(int32_t r, int32_t g, int32_t b) PLR_NOEXCEPT;
/* Sets every alpha of the slot to the low 16 bits of alpha. */
PLR_API void PLR_SetLayerAlpha(int32_t slot, int32_t alpha) PLR_NOEXCEPT;
/* Bakes the slot's opacity into its alpha; opacity becomes 256. */
PLR_API void PLR_NormalizeLayerAlpha(int32_t slot) PLR_NOEXCEPT;
/* Blurs the paint layer's coverage; nearly opaque parts (alpha >= 0xF000) become opaque. */
PLR_API void PLR_BlurPaintLayerAlpha(void) PLR_NOEXCEPT;
/* In a caller's canvas-size RGBA32 buffer, pixels whose colour equals (r, g, b) get alpha 0. */
PLR_API void PLR_SetAlphaFromRGBAImageColor(uint8_t* rgba32, int32_t r, int32_t g, int32_t b) PLR_NOEXCEPT;
/* Turns the slot into a relief layer (brightness into alpha); keep = 1 keeps softened colours. */
PLR_API void PLR_CreateBlobFromImage(int32_t slot, int32_t keep) PLR_NOEXCEPT;
/* @@LAYERS@@ */

/* ---- Undo and redo ------------------------------------------------------------- */
/* Clears the history, then sets the level count (0..500; larger gives 500, negative 0). */
PLR_API void PLR_SetUndoLevels(int32_t levels) PLR_NOEXCEPT;
/* megabytes > 0: fixed limit; 0: automatic (three quarters of the free memory). Returns the
 * limit in KB. Negative is taken as 0. */
PLR_API int32_t PLR_SetUndoMB(int32_t megabytes) PLR_NOEXCEPT;
/* Limit and usage in MB. */
PLR_API int32_t PLR_GetTotalUndoMemory(void) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetCurrentUndoMemory(void) PLR_NOEXCEPT;
/* Copies layer n (canvas size) and the selection mask into the undo back buffer. */
PLR_API void PLR_SaveUndoBackBuffer(int32_t slot) PLR_NOEXCEPT;
/* Commits one step: the rectangle the stroke touched (or the whole canvas). On no room the
 * last error becomes "SaveUndo no rgba". */
PLR_API void PLR_SaveUndoBuffer(void) PLR_NOEXCEPT;
/* Undo / redo one step; the result has no meaning. Either may switch the current layer. */
PLR_API int32_t PLR_Undo(void) PLR_NOEXCEPT;
PLR_API int32_t PLR_Redo(void) PLR_NOEXCEPT;
PLR_API void PLR_ClearUndo(void) PLR_NOEXCEPT;
PLR_API int32_t PLR_CanUndo(void) PLR_NOEXCEPT;
PLR_API int32_t PLR_CanRedo(void) PLR_NOEXCEPT;
/* @@UNDO@@ */

/* ---- Tool and dab state, pick-up buffer, dab renderer -------------------------- */
/* @@PAINT@@ */

/* ---- Layer compositor and view renderer ---------------------------------------- */
/* @@COMPOSITE@@ */

/* ---- Pixel exchange, clears, compressed layer images, colour sampling ----------- */
/* @@EXCHANGE@@ */

/* ---- Work buffers and image operations ----------------------------------------- */
/* @@IMAGING@@ */

/* ---- Image files, thumbnails, web pictures, scratch image ----------------------- */
/* @@FILES@@ */

#ifdef __cplusplus
}
#endif

#endif /* PELORIN_H */
