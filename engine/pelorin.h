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
/* The four canvas-size work buffers are engine-owned: SrcBuffer32 / DstBuffer32 RGBA32,
 * SrcBuffer24 / DstBuffer24 RGB24, rows packed. Each is made zero-filled, keeps its size
 * until freed, and is freed by its free call, PLR_NewSize or PLR_DeleteImage. */
/* Frees and remakes SrcBuffer32 as a snapshot of the current layer. Returns the canvas
 * height, or 0 when no memory could be had (buffer none) or the current slot is empty
 * (the buffer then exists, all zero). */
PLR_API int32_t PLR_IPLAllocSrcBuffer32(void) PLR_NOEXCEPT;
/* Refreshes an existing SrcBuffer32 from the current layer; nothing when it is absent. */
PLR_API void PLR_IPLUpdateSrcBuffer32(void) PLR_NOEXCEPT;
/* Copies canvas width x height x 4 bytes of a caller's RGBA32 image (borrowed) into an
 * existing SrcBuffer32; nothing when either is absent. */
PLR_API void PLR_IPLSetSrcBuffer32(const uint8_t* rgba32) PLR_NOEXCEPT;
PLR_API void PLR_IPLFreeSrcBuffer32(void) PLR_NOEXCEPT;
/* Frees and remakes DstBuffer32 (all zero). */
PLR_API void PLR_IPLAllocDstBuffer32(void) PLR_NOEXCEPT;
PLR_API void PLR_IPLFreeDstBuffer32(void) PLR_NOEXCEPT;
/* Frees and remakes SrcBuffer24 with the current layer's red, green and blue. */
PLR_API void PLR_IPLAllocSrcBuffer24(void) PLR_NOEXCEPT;
PLR_API void PLR_IPLFreeSrcBuffer24(void) PLR_NOEXCEPT;
/* Frees and remakes DstBuffer24 (all zero). */
PLR_API void PLR_IPLAllocDstBuffer24(void) PLR_NOEXCEPT;
PLR_API void PLR_IPLFreeDstBuffer24(void) PLR_NOEXCEPT;

/* Whole-document operations on every slot holding pixels (slot 0 included); each layer
 * keeps its options and its pixels' high bytes (low bytes become 0); alpha follows the
 * pixels whatever the alpha lock. The caller then calls PLR_NewSize with the new canvas
 * size. Results: 1 done; 0 nothing changed: no document, or (with the export's failure
 * text as the last error) bad arguments, an unknown method or no memory. */
/* Resamples to width x height (each 1..10000) by an exact method name: "Area Average",
 * "Nearest Neighbor", "Bilinear", "Bicubic", or a filter "Box", "Triangle", "Hamming",
 * "Gaussian", "Bell", "B-Spline", "Cubic 1", "Cubic 2", "Lanczos3", "Mitchell", "Sinc",
 * "Hermite", "Hanning", "Catrom". */
PLR_API int32_t PLR_IPLResize(int32_t width, int32_t height, const char* method) PLR_NOEXCEPT;
/* Keeps columns x0..x1-1 and rows y0..y1-1; corners are ordered and clamped to the canvas. */
PLR_API int32_t PLR_IPLCrop(int32_t x0, int32_t y0, int32_t x1, int32_t y1) PLR_NOEXCEPT;
/* Quarter turns counter-clockwise / clockwise: every layer becomes height x width. */
PLR_API int32_t PLR_IPLRotateLeft(void) PLR_NOEXCEPT;
PLR_API int32_t PLR_IPLRotateRight(void) PLR_NOEXCEPT;
/* Mirrors every layer left to right / top to bottom, in place. */
PLR_API void PLR_IPLFlipHorizontal(void) PLR_NOEXCEPT;
PLR_API void PLR_IPLFlipVertical(void) PLR_NOEXCEPT;

/* Move tool: DstBuffer32 := SrcBuffer32 moved by (dx, dy), loaded into the current layer
 * (alpha lock honoured; no mask). wrapMode 0: uncovered pixels transparent black; 1 wrap x
 * and y, 2 wrap x, 3 wrap y (once), any other none; positions still outside take the
 * bytes c0, c1, c2, c3 (red, green, blue, alpha). Nothing without both 32-bit buffers. */
PLR_API void PLR_IPLPan(int32_t dx, int32_t dy, int32_t wrapMode, int32_t c0, int32_t c1, int32_t c2,
                        int32_t c3) PLR_NOEXCEPT;
/* Warp tools: DstBuffer32 := SrcBuffer32 with the content at (x0, y0) pushed to (x1, y1),
 * loaded into the current layer through the mask and texture. Equal points change nothing.
 * Nothing without both 32-bit buffers. */
PLR_API void PLR_WarpPointToPoint(int32_t x0, int32_t y0, int32_t x1, int32_t y1) PLR_NOEXCEPT;
/* In place over a caller's packed w x h RGBA32 buffer (borrowed; alpha kept): hue shift in
 * degrees, saturation and lightness / value changes in percent. Nothing for null or w, h < 1. */
PLR_API void PLR_ProcessBuffer_HSLAdjust(uint8_t* rgba32, int32_t w, int32_t h, int32_t hueShift,
                                         int32_t saturation, int32_t lightness) PLR_NOEXCEPT;
PLR_API void PLR_ProcessBuffer_HSVAdjust(uint8_t* rgba32, int32_t w, int32_t h, int32_t hueShift,
                                         int32_t saturation, int32_t value) PLR_NOEXCEPT;
/* In place over a caller's packed w x h RGB24 buffer (borrowed): the n x n mean
 * (n = radius / 5, plus 1 when even; edges clamped) mixed by amount percent. Unchanged
 * when no working memory could be had. */
PLR_API void PLR_BlurMoreBufferRGB24(uint8_t* rgb24, int32_t w, int32_t h, int32_t radius,
                                     int32_t amount) PLR_NOEXCEPT;
/* @@IMAGING@@ */

/* ---- Image files, thumbnails, web pictures, scratch image ----------------------- */
/* @@FILES@@ */

#ifdef __cplusplus
}
#endif

#endif /* PELORIN_H */
