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
/* Colours are 8-bit values (low byte used) that become 16-bit channels (v & 0xFF) << 8.
 * None of these has a result. Without a document they do nothing beyond storing a value. */

/* Stores the tool (alpha 0..1, grit speck size, dab and speck densities, soft edge 0..255,
 * colour vary, dabs per grit position, blend strength 0..256, primary strength 0..256,
 * remix, alpha invert), sets the mix kind to 32 and rebuilds the five grit patterns (from
 * the random arrays, or windows of the texture picture when texturePath names one) and the
 * dab shape: from the picture shapePath names, scaled to the brush size, turned shapeAngle
 * degrees clockwise, its grey (0..255) << 8 times alpha as coverage (white at alpha 1 gives
 * 0xFF00); the round shape when there is no such path or the picture cannot be read. The
 * two ignored arguments are unused; the paths are borrowed for the call (null or shorter
 * than 2 characters: none). On a failure the text "SetTool Excpt" becomes the last error. */
PLR_API void PLR_SetTool(float alpha, int32_t dabitSize, int32_t dabDensity, int32_t dabitDensity,
                         int32_t softEdge, int32_t colorVary, int32_t dabitLength,
                         int32_t blendStrength, int32_t primaryStrength, int32_t remix,
                         int32_t ignored1, int32_t alphaInvert, int32_t ignored2,
                         const char* texturePath, const char* shapePath,
                         int32_t shapeAngle) PLR_NOEXCEPT;
/* Brush size in pixels (kept within 0..min(maxBrush, 999)); one sample per pixel. */
PLR_API void PLR_SetSize(int32_t size) PLR_NOEXCEPT;
/* n samples (1..size) spread over the brush size. */
PLR_API void PLR_SetScaleSize(int32_t n) PLR_NOEXCEPT;
PLR_API void PLR_SetColor(int32_t r, int32_t g, int32_t b) PLR_NOEXCEPT;
/* The four bank colours of the colour-reducing mix kinds. */
PLR_API void PLR_SetColorBanks(int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1,
                               int32_t b1, int32_t r2, int32_t g2, int32_t b2, int32_t r3,
                               int32_t g3, int32_t b3) PLR_NOEXCEPT;
/* Per-dab brightness spread (below 1: none). */
PLR_API void PLR_SetColorVary(int32_t amount) PLR_NOEXCEPT;
/* Per-pixel colour and luminance spread (0 or below: off); a positive amount makes the
 * random bytes for the brush bound when they are missing. */
PLR_API void PLR_SetPixColorVary(int32_t amount) PLR_NOEXCEPT;
PLR_API void PLR_SetPixLumVary(int32_t amount) PLR_NOEXCEPT;
/* A grit pixel is painted when its pattern byte is at most density - 1. */
PLR_API void PLR_SetDensity(int32_t density) PLR_NOEXCEPT;
/* Opacity percent 0..100; below 100 scales the coverage by trunc(percent x 1.28) / 128. */
PLR_API void PLR_SetAlpha(int32_t percent) PLR_NOEXCEPT;
/* 0: no pick-up; 1..256: dabs take their colour from the pick-up buffer. */
PLR_API void PLR_SetBlendStrength(int32_t s) PLR_NOEXCEPT;
/* 0..256: weight of the paint colour mixed into picked-up colour. */
PLR_API void PLR_SetBlendPrimaryColorStrength(int32_t s) PLR_NOEXCEPT;
/* Nonzero: painted pixels mix canvas and brush colour back into the pick-up buffer. */
PLR_API void PLR_SetBlendRemix(int32_t flag) PLR_NOEXCEPT;
PLR_API void PLR_SetAlphaLocked(int32_t flag) PLR_NOEXCEPT;
PLR_API void PLR_SetColorLocked(int32_t flag) PLR_NOEXCEPT;
PLR_API void PLR_SetBlobLocked(int32_t flag) PLR_NOEXCEPT;
/* 1 or more: every painted pixel gets this alpha (low 16 bits); below 1: off. */
PLR_API void PLR_SetAlphaLevel(int32_t level) PLR_NOEXCEPT;
/* Picked-up alpha becomes coverage. */
PLR_API void PLR_SetImageBrushMode(int32_t flag) PLR_NOEXCEPT;
/* Every covered pixel gets full coverage. */
PLR_API void PLR_SetSolidBrushMode(int32_t flag) PLR_NOEXCEPT;
/* mode 1 turns dab samples by degrees; any other mode does not. */
PLR_API void PLR_SetRotateBrushMode(int32_t mode, int32_t degrees) PLR_NOEXCEPT;
/* How the dab colour combines with the canvas (32 with 255: plain paint), amount 0..255. */
PLR_API void PLR_SetMixMode(int32_t kind, int32_t amount) PLR_NOEXCEPT;
/* One dab less before the next grit pattern position. */
PLR_API void PLR_DecDrawingLength(void) PLR_NOEXCEPT;
/* One-dab flags, cleared by the next dab or PLR_SetTool: ignore the pick-up buffer,
 * paint the selection mask, erase. */
PLR_API void PLR_TempDisableBlend(void) PLR_NOEXCEPT;
PLR_API void PLR_SetMaskMakerOn(void) PLR_NOEXCEPT;
PLR_API void PLR_SetEraseModeOn(void) PLR_NOEXCEPT;

/* Paints one dab centred on canvas pixel (x, y) into the paint layer, or the current
 * layer when there is no paint layer (or into the selection mask after PLR_SetMaskMakerOn),
 * and grows the stroke's dirty rectangle. Without a document or target it does nothing. */
PLR_API void PLR_DrawDabGrit(int32_t x, int32_t y) PLR_NOEXCEPT;

/* Fills the pick-up buffer from the brush-size square of src (a caller's canvas-size RGBA64
 * image, borrowed) centred at (x, y), mixed with the paint colour by strength 0..256.
 * flag (low byte) nonzero: off-canvas and transparent parts become opaque. Does nothing
 * while the tool's blend strength is 0. */
PLR_API void PLR_DoCopyBlendBuffer(int32_t x, int32_t y, uint16_t* src, int32_t strength,
                                   int32_t flag) PLR_NOEXCEPT;
/* The same from the current layer, a layer slot, the layer as it was before the stroke
 * (two names of one call) or the tracing source in slot 0. */
PLR_API void PLR_CopyBlendBufferSurface(int32_t x, int32_t y, int32_t strength, int32_t flag) PLR_NOEXCEPT;
PLR_API void PLR_CopyBlendBufferLayer(int32_t n, int32_t x, int32_t y, int32_t strength) PLR_NOEXCEPT;
PLR_API void PLR_CopyBlendBufferUnderLayer(int32_t x, int32_t y, int32_t strength) PLR_NOEXCEPT;
PLR_API void PLR_CopyBlendBufferHistory(int32_t x, int32_t y, int32_t strength) PLR_NOEXCEPT;
PLR_API void PLR_CopyBlendBufferTrace(int32_t x, int32_t y, int32_t strength) PLR_NOEXCEPT;
/* Filters the pick-up buffer in place: 289 grey, 290 negative, 291 channels below level %
 * become 0, 292 channels above level % become 0xFF00; other kinds do nothing. */
PLR_API void PLR_FilterBlendBuffer(int32_t kind, int32_t level) PLR_NOEXCEPT;
/* @@PAINT@@ */

/* ---- Layer compositor and view renderer ---------------------------------------- */
/* The merges composite a canvas-size source over a canvas-size target with the source's
 * blend mode and opacity and the source slot's layer mask (the slot above it when that one
 * is visible, uses "Layer Mask" and lies within the layers in use). Empty slots, a missing
 * paint layer or layers of another size than the canvas: nothing happens. */
/* Slot src onto slot dst. */
PLR_API void PLR_MergeLayer(int32_t src, int32_t dst) PLR_NOEXCEPT;
/* Slot n onto the caller's canvas-size RGBA64 buffer (rows canvas width x 8 bytes, borrowed). */
PLR_API void PLR_MergeLayerInto(int32_t slot, uint16_t* rgba64) PLR_NOEXCEPT;
/* The paint layer onto slot n, then the paint layer is cleared to transparent black. */
PLR_API void PLR_MergePaintLayer(int32_t slot) PLR_NOEXCEPT;
/* Zoom: (1, 1) 1:1, (v, 1) v output pixels per page pixel, (1, i) one page pixel in i x i.
 * Factors below 1 are stored as 1. */
PLR_API void PLR_SetScale(int32_t viewFactor, int32_t imageFactor) PLR_NOEXCEPT;
/* Stored only; rendering does not use it. */
PLR_API void PLR_SetOffset(int32_t x, int32_t y) PLR_NOEXCEPT;
/* The most output pixels per row and output rows one PLR_Render writes (0 until set). */
PLR_API void PLR_SetViewSize(int32_t width, int32_t height) PLR_NOEXCEPT;
/* Nonzero low byte: slot 0 is averaged 50/50 over the view. */
PLR_API void PLR_SetTracingMode(int32_t flag) PLR_NOEXCEPT;
/* Renders the page rectangle (x, y, width, height) at the current zoom into the caller's BGR24
 * picture (borrowed; rows pitch bytes apart, first byte = top-left of the rectangle). Writes at
 * most the view size, never more than pitch / 3 pixels per row, and nothing without a current
 * layer holding pixels. */
PLR_API void PLR_Render(uint8_t* bgr24, int32_t pitch, int32_t x, int32_t y, int32_t width,
                        int32_t height) PLR_NOEXCEPT;
/* @@COMPOSITE@@ */

/* ---- Pixel exchange, clears, compressed layer images, colour sampling ----------- */
/* 8-bit values enter layers as v << 8 (0xFF gives 0xFF00) and leave as the high byte.
 * Pitches are in bytes; caller buffers are borrowed for the call. "Canvas-size" buffers
 * hold canvas width x height pixels; every copy covers only what the layer, the canvas
 * and the stated sizes have in common. Coverage (the mixed loads): the Texture byte t < 128
 * gives k = (2t x 0xFFFF) >> 8, an enabled mask value m < 0xFFFF then k = (m x k) >> 16. */

/* Loads min(w, canvas) x min(h, canvas) BGR24 pixels into the top-left of the current layer,
 * alpha 0xFFFF; mask, texture and lock ignored. */
PLR_API void PLR_Load(const uint8_t* bgr24, int32_t pitch, int32_t w, int32_t h) PLR_NOEXCEPT;
/* Loads min(w, layer) x min(h, layer) RGBA32 pixels into the top-left of slot n. With the low
 * byte of withMaskAndTexture set and the mask enabled or a Texture present, each pixel is
 * mixed by its coverage (clipped to the canvas); else replaced. A locked layer keeps its alpha. */
PLR_API void PLR_LoadRGBA32Layer(const uint8_t* rgba32, int32_t pitch, int32_t slot, int32_t w, int32_t h,
                                 int32_t withMaskAndTexture) PLR_NOEXCEPT;
/* PLR_LoadRGBA32Layer into the current layer at its full size. */
PLR_API void PLR_LoadRGBA32(const uint8_t* rgba32, int32_t pitch, int32_t withMaskAndTexture) PLR_NOEXCEPT;
/* PLR_LoadRGBA32Layer with mask and texture. */
PLR_API void PLR_LoadRGBA32Into(const uint8_t* rgba32, int32_t pitch, int32_t slot, int32_t w,
                                int32_t h) PLR_NOEXCEPT;
/* Loads a canvas-size RGB24 image into the current layer's colours (mixed by coverage when
 * the mask is enabled or a Texture exists); alpha never changes. */
PLR_API void PLR_LoadRGB24(const uint8_t* rgb24, int32_t pitch) PLR_NOEXCEPT;
/* Copies a canvas-size RGBA64 image into slot n unchanged. Returns the rows copied (the
 * canvas height), 0 for an empty slot or a bad argument. */
PLR_API int32_t PLR_SetRGBA64Layer(const uint16_t* rgba64, int32_t pitch, int32_t slot) PLR_NOEXCEPT;
/* Copies packed canvas-size RGBA64 data (canvas width x height x 8 bytes) into slot n. */
PLR_API void PLR_SetLayerData(const void* data, int32_t slot) PLR_NOEXCEPT;
/* Copies the pixels of one slot into another (the part both layers have). */
PLR_API void PLR_CopyLayerData(int32_t fromSlot, int32_t toSlot) PLR_NOEXCEPT;
/* Only with the mask enabled or a Texture present: each alpha of a w x h packed RGBA32 buffer
 * becomes trunc(k x (1/65535) x alpha) in double, k the coverage of the same canvas pixel;
 * pixels off the canvas and all colours stay. */
PLR_API void PLR_AdjustRGBA32ByMaskAndTexture(uint8_t* rgba32, int32_t w, int32_t h) PLR_NOEXCEPT;

/* Writes the current layer as canvas-size RGB24 (high bytes). */
PLR_API void PLR_GetRGB24(uint8_t* rgb24, int32_t pitch) PLR_NOEXCEPT;
/* Writes slot n (or the current layer) as canvas-size RGBA32, high bytes. Returns the rows
 * written (the canvas height), 0 for an empty slot or a bad argument. */
PLR_API int32_t PLR_GetRGBA32Layer(uint8_t* rgba32, int32_t pitch, int32_t slot) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetRGBA32(uint8_t* rgba32, int32_t pitch) PLR_NOEXCEPT;
/* Copies slot n into a canvas-size RGBA64 buffer unchanged; result as PLR_GetRGBA32Layer. */
PLR_API int32_t PLR_GetRGBA64Layer(uint16_t* rgba64, int32_t pitch, int32_t slot) PLR_NOEXCEPT;
/* Copies slot n as packed canvas-size RGBA64 data (canvas width x height x 8 bytes). */
PLR_API void PLR_GetLayerData(void* data, int32_t slot) PLR_NOEXCEPT;
/* Makes the compressed layer image of slot n: one zlib stream of the layer as RGBA32 rows
 * (width x 4 bytes, top row first), written into dst (capacity bytes; pitch ignored).
 * Returns the stream length; 0 for an empty slot, a stream that does not fit (nothing
 * usable is written) or no work memory ("GetRGBA32Layer Excpt"). */
PLR_API int32_t PLR_GetRGBA32LayerCompressed(uint8_t* dst, int32_t pitch, int32_t capacity,
                                             int32_t slot) PLR_NOEXCEPT;
/* Reads a compressed layer image (length bytes; pitch ignored) into slot n, replacing its
 * pixels (alpha kept when the layer is locked). Returns 1 when loaded. 0 leaves the layer
 * unchanged: an empty slot, no work memory, or a stream that is damaged, short or of another
 * size than the layer (then the last error is "LoadRGBA32LayerCompressed Excpt"). */
PLR_API int32_t PLR_LoadRGBA32LayerCompressed(const uint8_t* stream, int32_t pitch, int32_t length,
                                              int32_t slot) PLR_NOEXCEPT;

/* Canvas-size RGBA64 to RGB24, high bytes. */
PLR_API void PLR_GetRGB24FromRGBA64(uint8_t* rgb24, int32_t dstPitch, const uint16_t* rgba64,
                                    int32_t srcPitch) PLR_NOEXCEPT;
/* w x h RGBA64 to RGBA32, high bytes. */
PLR_API void PLR_GetRGBA32FromRGBA64(uint8_t* rgba32, int32_t dstPitch, int32_t w, int32_t h,
                                     const uint16_t* rgba64, int32_t srcPitch) PLR_NOEXCEPT;
/* Copies the w x h rectangle at (x, y) of a srcWidth x srcHeight RGBA64 image (rows packed)
 * into a packed RGBA32 (row w x 4) or RGB24 (row w x 3) destination, high bytes. Only the
 * part inside the source is read; the rest of the destination stays. */
PLR_API void PLR_RGBA64RectToRGBA32(const uint16_t* rgba64, int32_t x, int32_t y, int32_t w, int32_t h,
                                    int32_t srcWidth, int32_t srcHeight, uint8_t* rgba32) PLR_NOEXCEPT;
PLR_API void PLR_RGBA64RectToRGBA24(const uint16_t* rgba64, int32_t x, int32_t y, int32_t w, int32_t h,
                                    int32_t srcWidth, int32_t srcHeight, uint8_t* rgb24) PLR_NOEXCEPT;
/* Packed w x h: every RGB24 pixel becomes grey = the RGBA32 pixel's alpha. */
PLR_API void PLR_RGBAlphaToRGB(uint8_t* rgb24, int32_t w, int32_t h, const uint8_t* rgba32) PLR_NOEXCEPT;
/* Packed w x h: every RGBA32 alpha becomes (R + G + B) / 3 of the RGB24 pixel; colours stay. */
PLR_API void PLR_RGBToRGBAlpha(uint8_t* rgba32, int32_t w, int32_t h, const uint8_t* rgb24) PLR_NOEXCEPT;
/* Writes r >> 8, g >> 8, b >> 8 at byte y x pitch + 3x when (x, y) lies on the canvas. */
PLR_API void PLR_SetPixelRGB24(uint8_t* rgb24, int32_t pitch, int32_t x, int32_t y, int32_t r, int32_t g,
                               int32_t b) PLR_NOEXCEPT;

/* Every pixel of the current layer becomes r, g, b, a (bytes) << 8; mask, texture, lock ignored. */
PLR_API void PLR_Clear(int32_t r, int32_t g, int32_t b, int32_t a) PLR_NOEXCEPT;
/* As PLR_Clear without an enabled mask. With it, per mask value m: 0xFFFF sets the pixel, 0
 * leaves it, between mixes the colour by m and makes alpha 0xFFFF. */
PLR_API void PLR_ClearMasked(int32_t r, int32_t g, int32_t b, int32_t a) PLR_NOEXCEPT;
/* Fill a canvas-size caller buffer with four 16-bit values / four bytes. */
PLR_API void PLR_ClearRGBA64(uint16_t* rgba64, int32_t pitch, int32_t r, int32_t g, int32_t b,
                             int32_t a) PLR_NOEXCEPT;
PLR_API void PLR_ClearRGBA32(uint8_t* rgba32, int32_t pitch, int32_t r, int32_t g, int32_t b,
                             int32_t a) PLR_NOEXCEPT;

/* Samplers. Channels of the current layer at (x, y), 0..0xFFFF; 0 off the canvas. */
PLR_API int32_t PLR_GetRed64(int32_t x, int32_t y) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetGreen64(int32_t x, int32_t y) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetBlue64(int32_t x, int32_t y) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetAlpha64(int32_t x, int32_t y) PLR_NOEXCEPT;
/* Packed colours 0xRRGGBB of the high bytes, -1 when alpha's high byte is 0, at (x, y)
 * clamped into the canvas. 0 when the store is missing (no document, null buffer, empty or
 * out-of-range slot, no back buffer). PLR_GetColorAt reads a canvas-size RGBA64 buffer. */
PLR_API int32_t PLR_GetColorAt(int32_t x, int32_t y, const uint16_t* rgba64) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetColorAtSurface(int32_t x, int32_t y) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetColorAtLayer(int32_t x, int32_t y, int32_t slot) PLR_NOEXCEPT;
/* The undo back layer: the current layer as it was before the running stroke. */
PLR_API int32_t PLR_GetColorAtUnderLayer(int32_t x, int32_t y) PLR_NOEXCEPT;
/* As PLR_GetColorAtUnderLayer while a step can be undone, else 0. */
PLR_API int32_t PLR_GetColorAtHistory(int32_t x, int32_t y) PLR_NOEXCEPT;
/* Slot 0, the tracing source; 0 when it is empty. */
PLR_API int32_t PLR_GetColorAtTrace(int32_t x, int32_t y) PLR_NOEXCEPT;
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

/* Whole-document operations on every slot holding pixels (slot 0 too); the flips only on
 * the slots 1 up to the number of layers in use. Each layer
 * keeps its options and its pixels' high bytes (low bytes become 0); alpha follows the
 * pixels whatever the alpha lock. The caller then calls PLR_NewSize with the new canvas
 * size. Results: 1 done; 0 nothing changed: no document, or (with the export's failure
 * text as the last error) bad arguments or no memory. */
/* Resamples to width x height (each 1..10000) by an exact method name: "Area Average",
 * "Nearest Neighbor", "Bilinear", "Bicubic", or a filter "Box", "Triangle", "Hamming",
 * "Gaussian", "Bell", "B-Spline", "Cubic 1", "Cubic 2", "Lanczos3", "Mitchell", "Sinc",
 * "Hermite", "Hanning", "Catrom". An unknown or null name, or no memory for the copy
 * buffers, gives 0 without a text. */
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
/* The scratch image (NewRGBA): engine-owned RGBA32, rows packed at width x 4. It is made by
 * PLR_ReadFromFile (and the clipboard, capture and scan calls) and lives until
 * PLR_DeleteNewRGBA or the next fill. Width and height keep their last values after a delete. */
PLR_API int32_t PLR_GetNewRGBAWidth(void) PLR_NOEXCEPT;
PLR_API int32_t PLR_GetNewRGBAHeight(void) PLR_NOEXCEPT;
/* Loads the scratch image into the top-left of the current layer (clipped, with mask and
 * texture); nothing without pixels. The scratch image stays. */
PLR_API void PLR_SetInNewRGBA(void) PLR_NOEXCEPT;
/* Frees the scratch image's pixels. */
PLR_API void PLR_DeleteNewRGBA(void) PLR_NOEXCEPT;
/* Copy the scratch image into the caller's packed buffer of width x height x 4 (RGBA32) or
 * x 3 (RGB24) bytes; nothing without pixels. */
PLR_API void PLR_GetNewRGBA32(uint8_t* rgba32) PLR_NOEXCEPT;
PLR_API void PLR_GetNewRGBA24(uint8_t* rgb24) PLR_NOEXCEPT;
/* The scratch image fitted to w x h (1..10000 each; area-averaged when both sides shrink,
 * else bilinear) into the caller's packed RGB24 buffer of w x h x 3 bytes. On failure the
 * buffer is left as it was. */
PLR_API void PLR_GetResizedNewRGBA24(uint8_t* rgb24, int32_t w, int32_t h) PLR_NOEXCEPT;
/* The file's resolution in dots per inch, snapped to 72, 96, 150, 200, 300, 450 or 600
 * (within 1 either side; anything else, an unknown type or a missing file gives 72). */
PLR_API int32_t PLR_GetDPIFromFile(const char* path) PLR_NOEXCEPT;
/* Reads an image file (type sniffed from its contents; metafiles rendered at the canvas
 * size on the current colour) into the scratch image. 1 read, 0 not (the earlier scratch
 * image then stays). Either side above 10000 is refused. */
PLR_API int32_t PLR_ReadFromFile(const char* path) PLR_NOEXCEPT;
/* Reads the file into the caller's packed buffer only when it decodes to exactly w x h;
 * 1 read, 0 not (the buffer is then untouched). */
PLR_API int32_t PLR_ReadFromFileRGB24(uint8_t* rgb24, int32_t w, int32_t h, const char* path) PLR_NOEXCEPT;
PLR_API int32_t PLR_ReadFromFileRGBA32(uint8_t* rgba32, int32_t w, int32_t h, const char* path) PLR_NOEXCEPT;
/* Writes a packed RGB24 image in the format the extension names (case-insensitive):
 * ".bmp" 24-bit, ".png" RGB, ".emf" and ".wmf" an enhanced metafile, ".gif" reduced to at
 * most 256 colours, ".jpg" quality 75, ".pcx", ".psd"; dpi goes into BMP, PNG and JPEG.
 * Nonzero on success, 0 otherwise. An unknown extension or a failure leaves any existing
 * file at path untouched (the file is replaced only once all of it is written). */
PLR_API int32_t PLR_WriteToFileRGB24(const uint8_t* rgb24, int32_t w, int32_t h, const char* path,
                                     const char* extension, int32_t dpi) PLR_NOEXCEPT;
/* The same for packed RGBA32 with alpha: ".png" RGBA, ".tga" 32-bit, ".tif" 32-bit (with dpi). */
PLR_API int32_t PLR_WriteToFileRGBA32(const uint8_t* rgba32, int32_t w, int32_t h, const char* path,
                                      const char* extension, int32_t dpi) PLR_NOEXCEPT;
/* Writes a 24-bit BMP of the source image with its long side 100 (small images enlarged,
 * each side at least 1). Always 0; on failure no file is written. */
PLR_API int32_t PLR_MakeThumbnail(const char* sourcePath, const char* destinationPath) PLR_NOEXCEPT;
/* Writes a JPEG (quality 75) of the source image fitted into maxWidth x maxHeight, never
 * enlarged. Always 0; on failure no file is written. */
PLR_API int32_t PLR_MakeWebPic(const char* sourcePath, const char* destinationPath, int32_t maxWidth,
                               int32_t maxHeight) PLR_NOEXCEPT;
/* @@FILES@@ */

/* ---- Selection mask ------------------------------------------------------------ */
/* The mask holds one uint16 per canvas pixel: 0xFFFF paintable, 0 protected. While enabled it
 * limits dabs, fills and the loads "with mask and texture"; while also displayed the view shows
 * it. Grey exchange (RGB24, black paintable): a value m is written as grey 255 - (m >> 8); a
 * pixel R, G, B reads as v = (R + G + B) / 3: 0xFFFF when v = 0, else 0xFF00 - 256 v.
 * Picture arguments are canvas-size RGBA32 (rows canvas width x 4), borrowed for the call;
 * a null picture does nothing. Grey levels g (0..255) mark pixels with (255 - g) x 256.
 * None of these return anything; without a document they do nothing. */
/* enabled / displayed := low byte of flag. */
PLR_API void PLR_EnableMask(int32_t flag) PLR_NOEXCEPT;
PLR_API void PLR_DisplayMask(int32_t flag) PLR_NOEXCEPT;
/* Every value m becomes 0xFFFF - m. */
PLR_API void PLR_InvertMask(void) PLR_NOEXCEPT;
/* Every value becomes what reading the pixel r, g, b gives (0, 0, 0: all paintable). */
PLR_API void PLR_ClearMask(int32_t r, int32_t g, int32_t b) PLR_NOEXCEPT;
/* Writes the mask as grey into the caller's canvas-size RGB24 buffer (pitch bytes per row). */
PLR_API void PLR_SaveMask(uint8_t* rgb24, int32_t pitch) PLR_NOEXCEPT;
/* Reads a w x h RGB24 grey picture into the top-left of the mask, clipped to the canvas. */
PLR_API void PLR_LoadMask(const uint8_t* rgb24, int32_t pitch, int32_t w, int32_t h) PLR_NOEXCEPT;
/* Current layer := grey min(0xFFFF - m, 0xFF00), alpha 0xFFFF / its alpha := the mask. */
PLR_API void PLR_CreateImageFromMask(void) PLR_NOEXCEPT;
PLR_API void PLR_CreateAlphaFromMask(void) PLR_NOEXCEPT;
/* Mask := from the current layer's (R + G + B) / 3 = c: 0xFFFF for c <= 0xFF, 0 above 0xFF00,
 * else 0xFF00 - c / mask := the current layer's alpha. */
PLR_API void PLR_CreateMaskFromImage(void) PLR_NOEXCEPT;
PLR_API void PLR_CreateMaskFromAlpha(void) PLR_NOEXCEPT;
/* Where any byte of a pixel differs between pictures a and b the value becomes value & 0xFFFF. */
PLR_API void PLR_CreateMaskFromDiff_RGBA32(const uint8_t* a, const uint8_t* b, int32_t value) PLR_NOEXCEPT;
/* Pixels whose red, green, blue equal r, g, b are marked with grey level `level`. */
PLR_API void PLR_CreateMaskFromRGBAImageColor(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                              int32_t level) PLR_NOEXCEPT;
/* t = trunc(tolerance x 2.56): each channel within t of r, g, b / the channel mean within t of
 * (r + g + b) / 3 (integer means) marks the pixel with grey level `level`. */
PLR_API void PLR_CreateMaskFromRGBAImageColorRange(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                                   int32_t tolerance, int32_t level) PLR_NOEXCEPT;
PLR_API void PLR_CreateMaskFromRGBAImageLuminanceRange(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                                       int32_t tolerance, int32_t level) PLR_NOEXCEPT;
/* Hue within trunc(tolerance x 1.8) degrees of the hue of r, g, b, across 0/360; greys have
 * hue -1, so a grey key matches every grey. */
PLR_API void PLR_CreateMaskFromRGBAImageHueRange(const uint8_t* rgba32, int32_t r, int32_t g, int32_t b,
                                                 int32_t tolerance, int32_t level) PLR_NOEXCEPT;
/* Every alpha A of the picture becomes ((m >> 8) x A) >> 8. */
PLR_API void PLR_ApplyMaskToAlpha_RGBA32(uint8_t* rgba32) PLR_NOEXCEPT;
/* Filled ellipse inscribed in / rectangle (right and bottom edges excluded) of the corners, in
 * any order, drawn into the mask at level 0..100 (100 protects, 0 frees); the whole mask passes
 * through the grey form, so other values keep their high byte (0xFF00 and up: 0xFFFF). A fault
 * stores "IPLMaskEllipse Excpt" / "IPLMaskRectangle Excpt" and leaves the mask. */
PLR_API void PLR_IPLMaskEllipse(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level) PLR_NOEXCEPT;
PLR_API void PLR_IPLMaskRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t level) PLR_NOEXCEPT;
/* Magic wand at canvas point (x, y) (off the canvas: nothing) on the current layer, marking the
 * pixels it selects at level 0..100. mode: "Contiguous" (the 4-connected region within the
 * colour tolerance trunc(tolerance x 0.00002 x 195075), a sum of squared differences),
 * "Non-Contiguous" (every such pixel), "Color Range", "Luminance Range", "Hue Range" (the
 * range exports with tolerance / 500); other text: nothing. Flags stay. A fault stores
 * "IPLMaskWand Excpt" and leaves the mask. */
PLR_API void PLR_IPLMaskWand(int32_t x, int32_t y, int32_t tolerance, int32_t level, const char* mode) PLR_NOEXCEPT;
/* Clear and Cut: with the mask disabled PLR_Clear; else layer 1 takes r, g, b, a where the mask
 * lets it (mask and texture), any other layer loses alpha there (alpha x inverted mask; the
 * pixels made transparent take r, g, b). Every channel keeps only its high byte. */
PLR_API void PLR_ClearMaskedAlpha(int32_t r, int32_t g, int32_t b, int32_t a) PLR_NOEXCEPT;
/* @@MASK@@ */

/* ---- Fill and drawing operations ----------------------------------------------- */
/* Each works on the current layer and returns nothing; r, g, b are bytes (low 8 bits used),
 * coordinates canvas pixels, strings zero-terminated and borrowed. Results come back through the
 * mask and texture unless said otherwise; every channel of the layer keeps only its high byte. */
/* Fill tool at (x, y) (off the canvas: nothing). Colour distance is the sum of squared red,
 * green and blue differences, at most trunc(tolerance x 0.00002 x 195075) (50000 admits all).
 * mode "Flood": the 4-connected region around (x, y) within the tolerance of its colour takes
 * r, g, b with alpha 255; "Flood to Alpha": that region becomes transparent keeping its own
 * colours (on layer 1 it fills as "Flood"); "Replace": every pixel within the tolerance of the
 * colour at (x, y) (white when transparent) takes r, g, b, alpha kept; "Replace to Alpha":
 * those pixels become transparent keeping their colours. Other modes change nothing. */
PLR_API void PLR_IPLFloodFill(int32_t r, int32_t g, int32_t b, int32_t x, int32_t y, int32_t tolerance,
                              const char* mode) PLR_NOEXCEPT;
/* Lays opaque r, g, b over columns min(x0,x1)..max(x0,x1)-1, rows min(y0,y1)..max(y0,y1)-1 at
 * opacity percent o (0..100): coverage becomes a + o (1 - a). The layer is unchanged when
 * the rectangle misses the canvas or no work memory could be had. */
PLR_API void PLR_IPLRectangle(int32_t r, int32_t g, int32_t b, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t opacity) PLR_NOEXCEPT;
/* Anti-aliased filled ellipse in the box, radii (|x1 - x0| / 2, |y1 - y0| / 2), at least 1,
 * in the colour r, g, b, composited "Normal" at opacity trunc(percent x 2.55) on 0..256; the
 * mask and texture do not limit it; a locked layer keeps its alpha. A fault stores
 * "IPLEllipse Excpt". */
PLR_API void PLR_IPLEllipse(int32_t r, int32_t g, int32_t b, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            int32_t opacity) PLR_NOEXCEPT;
/* One line of UTF-8 text (shaped: kerning, ligatures), anti-aliased, its top-left corner at
 * (x, y), in the face fontconfig finds for fontName (DejaVu Sans when none of that name) at
 * |fontHeight| pixels (1..2048; else nothing). Only pixels right of x and below y change; the
 * text raises alpha by its coverage, never lowers it. bold and italic are not used. A fault
 * stores "IPLText Excpt". */
PLR_API void PLR_IPLText(int32_t r, int32_t g, int32_t b, int32_t x, int32_t y, const char* fontName,
                         int32_t fontHeight, int32_t bold, int32_t italic, const char* text) PLR_NOEXCEPT;
/* Gradient from (x0, y0) to (x1, y1): type "Linear", any other text radial (centre (x0, y0),
 * radius the truncated distance). stops 0: transparent to colour 1; 1: colour 1 to
 * transparent; 2..4: that many of the four colours, opaque, at k x (100 / (stops - 1)) percent,
 * the last colour kept past the last stop. Scaled by the mask and texture, composited
 * "Normal" at 255 of 256; a locked layer keeps its alpha. Nothing for stops outside 0..4,
 * equal linear end points or radius 0. A fault stores "IPLGradient Excpt". */
PLR_API void PLR_IPLGradient(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2, int32_t r3,
                             int32_t g3, int32_t b3, int32_t r4, int32_t g4, int32_t b4, int32_t stops, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1, const char* type) PLR_NOEXCEPT;
/* @@FILLS@@ */

/* ---- Named effects, native filters, Lua filter host ---------------------------- */
/* Runs the Lua 5.1 filter script at scriptPath (borrowed for the call) over the current
 * layer: DstBuffer32 starts as a copy of SrcBuffer32, the script reads SrcBuffer32 (or
 * DstBuffer32 after single_buffer(true)) and writes DstBuffer32, which is then loaded into
 * the current layer through the selection mask and the texture (a locked layer keeps its
 * alpha). Globals: width, height, bound_x0/y0/x1/y1, sliderVal1..6 = value k x 0.001,
 * flagVal1..6 = low byte of flag k not 0 (booleans). Styles are not used. No result:
 * - either 32-bit work buffer missing, or scriptPath null: nothing happens;
 * - the script cannot be loaded (missing, unreadable, syntax error, precompiled chunk):
 *   Lua's message (at most 2047 characters) goes to the message sink as an error titled
 *   "Lua Script Error" and the layer is unchanged;
 * - a run-time error ends the script quietly; what it wrote so far is loaded.
 * The script runs in a fresh state with the standard libraries minus what reaches the
 * system (process control, environment, writing, removing or renaming files, C modules,
 * debug); files are read only inside the script's own folder. math.random draws from the
 * engine random generator and math.randomseed reseeds it. */
PLR_API void PLR_LuaFilterRun(const char* scriptPath, int32_t value1, int32_t value2,
                              int32_t value3, int32_t value4, int32_t value5, int32_t value6,
                              int32_t style1, int32_t style2, int32_t flag1, int32_t flag2,
                              int32_t flag3, int32_t flag4, int32_t flag5, int32_t flag6) PLR_NOEXCEPT;
/* Applies the effect called filtername (exact, case-sensitive, whole string; null or an
 * unknown name does nothing) to the current layer. val1..val6 are sliders 0..1000, style1 and
 * style2 choice indices, flag1..flag6 check boxes, r, g, b a colour, ustring a file path used
 * only by the script effects and "Lua Filter" (all strings borrowed for the call). It works
 * through the engine's work buffers: SrcBuffer32 and DstBuffer32 must exist at canvas size
 * (the caller allocates and frees them; afterwards they may hold the effect's copies), the
 * 24-bit buffers are made and freed inside. The result is loaded back through the selection
 * mask and the Texture; a locked layer keeps its alpha. Returns 1 when a result was loaded
 * (or handed to the native filters or the Lua host), 0 when nothing changed: no work
 * buffers, an empty current slot or one not of canvas size, an unknown name, a failed step.
 * A failure inside stores "IPLImageProc Excpt" as the last error. */
PLR_API int32_t PLR_IPLImageProcess(PLR_Window host, const char* filtername, int32_t variant1, int32_t val1,
                                    int32_t val2, int32_t val3, int32_t val4, int32_t val5, int32_t val6,
                                    int32_t style1, int32_t style2, int32_t flag1, int32_t flag2, int32_t flag3,
                                    int32_t flag4, int32_t flag5, int32_t flag6, int32_t r, int32_t g, int32_t b,
                                    const char* ustring) PLR_NOEXCEPT;
/* Shuts the image filters down at the application's orderly exit (they keep no state, so
 * nothing remains to release). */
PLR_API void PLR_IPLExit(void) PLR_NOEXCEPT;
/* Effect script files of PLR_IPLImageProcess: the "Backgrounds ..." names read ustring in the
 * folder CORVANE_BACKGROUNDS_FOLDER, the "Texturize Emboss ...", "Texturize Bump ..." and
 * "Displacement Bump ..." names in CORVANE_PAPERS_FOLDER (both default to the folder of the
 * running program) unless ustring is an absolute path. "Charcoal" runs the script
 * CORVANE_CHARCOAL_SCRIPT, by default charcoal_filter.isf in $XDG_CONFIG_HOME/corvane (or
 * ~/.config/corvane); it needs at least two effects and does nothing without it. */
/* @@FILTERS@@ */

/* ---- Clipboard, screen capture and scanning ------------------------------------ */
/* Pictures cross the clipboard as PNG (and 32-bit BMP) on the X CLIPBOARD selection when
 * $DISPLAY names a reachable display, else on a clipboard inside this process. A copy hands
 * its picture to a small owner process ("corvane-clip") that answers other programs until
 * another owner takes the clipboard. Copies scale each alpha by the selection mask when it
 * is enabled: alpha x m / 0xFFFF rounded (0xFFFF keeps it). Nothing is reported when the
 * clipboard cannot be written; it then keeps its old contents. */
/* The current layer (canvas size) onto the clipboard. */
PLR_API void PLR_ToClipboard(void) PLR_NOEXCEPT;
/* Columns x0..x1-1 of rows y0..y1-1 of the current layer; corners in either order, clamped
 * to the canvas; an empty rectangle copies nothing. SrcBuffer32 is made and freed. On a
 * failure the last error is "ToClipBoardRect Excpt". */
PLR_API void PLR_ToClipboardRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) PLR_NOEXCEPT;
/* The caller's packed w x h RGBA32 image (borrowed, not changed; w x h x 4 bytes). With the
 * mask enabled a canvas-size image takes the mask as it lies; another size is taken as the
 * selection's rectangle, placed at the top-left of the mask's paintable part (pixels off the
 * canvas keep their alpha). Nothing for null, or a side below 1 or above 10000. */
PLR_API void PLR_RGBA32ToClipboard(const uint8_t* rgba32, int32_t w, int32_t h) PLR_NOEXCEPT;
/* The clipboard's picture into the scratch image: 1 read, 0 not (no picture, text only,
 * damaged, a size its bytes cannot hold, either side above 10000: the scratch image then
 * stays as it was; no memory for the new scratch image: it is gone). A 32-bit BMP of another
 * program whose alpha is 0 everywhere comes in opaque; the engine's own copies keep their
 * alpha. Failure text "FromClipBoard Excpt". */
PLR_API int32_t PLR_FromClipboard(void) PLR_NOEXCEPT;
/* Reads the clipboard's picture and lays it over the current layer with its top-left corner
 * at (x, y), or centred on (x, y) when centred is 1 (corner x - trunc(w / 2),
 * y - trunc(h / 2)); clipped; its alpha takes part ("source over"); loaded through the mask
 * and Texture. 1 pasted; 0 when nothing was read or laid (nothing pasted). The scratch image
 * is freed afterwards either way. Failure text "FromClipBoardInto Excpt". */
PLR_API int32_t PLR_FromClipboardInto(int32_t x, int32_t y, int32_t centred) PLR_NOEXCEPT;
/* The X display's root window (default screen) into the scratch image, alpha 255: 1
 * captured, 0 not (no display; the scratch image then stays). Failure text
 * "ScreenCapture Excpt". */
PLR_API int32_t PLR_ScreenCapture(void) PLR_NOEXCEPT;
/* The root window laid over the current layer at (0, 0) through the mask and Texture: 1 laid
 * in, else 0. The scratch image is freed afterwards either way. Failure text
 * "ScreenCaptureInto Excpt". */
PLR_API int32_t PLR_ScreenCaptureInto(void) PLR_NOEXCEPT;
/* Scanning through SANE (loaded at first use). 1 when the SANE library is present and
 * starts, else 0. */
PLR_API int32_t PLR_IsTwain(void) PLR_NOEXCEPT;
/* Shows no dialog: posts the list of devices to the message sink (title "Scanner sources";
 * the one used is marked: the device named by the environment setting
 * CORVANE_SCANNER_DEVICE, else the first). 1 when at least one device was listed, else 0. */
PLR_API int32_t PLR_TwainSelectSource(void) PLR_NOEXCEPT;
/* One colour scan from the device used (see above) into the scratch image, alpha 255,
 * progress posted to the message sink (title "Scanning", 0..100). 1 acquired; 0 when there
 * is no library or device, the device refuses, the scan ends short or either side is above
 * 10000 (the scratch image then stays). Failure text "TwainAcquire Excpt". */
PLR_API int32_t PLR_TwainAcquire(void) PLR_NOEXCEPT;
/* @@CLIPBOARD@@ */

/* ---- AVI and PDF output -------------------------------------------------------- */
/* Movies: at most one is open. Frames are the 24-bit BMP files the application writes; every
 * frame must have the first frame's size (others are skipped). The codec is the setting
 * CORVANE_AVI_CODEC read at the first frame: "mjpeg" (Motion JPEG), "cancel" (the recording
 * ends with an empty stream), otherwise uncompressed. The movie is written beside path and
 * put in place by PLR_CloseAVI; past 1 GiB (CORVANE_AVI_SIZE_LIMIT bytes, if lower) no frame
 * is taken and the movie still closes valid. */
/* Opens a new movie with frame duration period ms (rate 1000 / period); a movie still open
 * is closed first. 1 on success, 0 on failure. */
PLR_API int32_t PLR_CreateAVI(const char* path, int32_t period) PLR_NOEXCEPT;
/* Appends the BMP file at path as the next key frame. 1 when a frame was written; 0 without
 * a movie, for a file that cannot be read (skipped), a frame of another size (skipped), or
 * once the recording failed (no later frame is written). */
PLR_API int32_t PLR_WriteAVI(const char* path) PLR_NOEXCEPT;
/* Finishes the movie and puts it in place; 0 (also without a movie). */
PLR_API int32_t PLR_CloseAVI(void) PLR_NOEXCEPT;
/* PDF of pictures: the added JPEG (or PNG) files become pages in the order added, each
 * inside a 20-pixel grey (196) border at 96 dpi. Forgets the added pictures; 1. */
PLR_API int32_t PLR_I2PDF_Reset(void) PLR_NOEXCEPT;
/* Adds the picture at path as the next page; 1 when the file can be read, else 0. */
PLR_API int32_t PLR_I2PDF_AddImage(const char* imagePath) PLR_NOEXCEPT;
/* Writes the PDF (replacing pdfPath only when complete), then forgets the pictures. Pictures
 * that PLR_MakeWebPic made are deleted once the PDF is made; others are kept. 1 made, 0 not
 * (nothing written, nothing deleted). */
PLR_API int32_t PLR_I2PDF_MakePDF(const char* pdfPath) PLR_NOEXCEPT;
/* The same as a slide show: full screen, each page 4 s with a 1 s box transition. */
PLR_API int32_t PLR_I2PDF_MakePDFSlideshow(const char* pdfPath) PLR_NOEXCEPT;
/* @@MOVIE@@ */

/* ---- Image brush --------------------------------------------------------------- */
/* The image brush is an engine-owned RGBA64 picture (the ImageBrush) that survives document
 * changes, its copy at the brush size, and a rotated copy; dabs take its colours through the
 * pick-up buffer. The brush size used is the tool's size kept within the document's brush
 * bound (maxBrush), so the pick-up buffer's brush-size square is never overrun. File channels
 * v enter as v << 8; colour arguments as (v & 0xFF) x 257. mix (0..100) weighs the pick-up
 * buffer by d = trunc(mix x 2.55) of 255: 0 copies, 50 gives d = 127, 100 gives d = 254.
 * Paths are borrowed for the call. None of these returns anything. A failure other than those
 * described (memory short) stores the export's name without "PLR_" and with " Excpt" as the
 * last error, e.g. "LoadImageBrush Excpt"; the two PLR_CopyFrom calls store none of their own
 * (the sizing inside PLR_CopyFromImageBrush stores "SizeImageBrush Excpt"). */
/* Replaces the ImageBrush by the picture in the file (type sniffed) when both its sides are at
 * most maxBrush; an unreadable or larger picture leaves the brush as it was, silently. */
PLR_API void PLR_LoadImageBrush(const char* path) PLR_NOEXCEPT;
/* Writes the ImageBrush's high bytes as an 8-bit RGBA PNG at 2834 pixels per metre (72 dpi);
 * nothing without a brush. An existing file is replaced only once all of the new one is
 * written; a destination that cannot be written gets nothing. */
PLR_API void PLR_SaveImageBrush(const char* path) PLR_NOEXCEPT;
/* ImageBrush := an opaque brush size square of r, g, b. Brush size 0 keeps the old brush. */
PLR_API void PLR_FillImageBrush(int32_t r, int32_t g, int32_t b) PLR_NOEXCEPT;
/* Every pixel's colour becomes r, g, b, alpha kept (the shape stays); without a brush it is
 * first made as an opaque white brush size square. */
PLR_API void PLR_ColorImageBrush(int32_t r, int32_t g, int32_t b) PLR_NOEXCEPT;
/* ImageBrush := the pick-up buffer's brush size square (transparent black without one); brush
 * size 0 keeps the old brush, as it does for the fill and the first recolour. */
PLR_API void PLR_CopyToImageBrush(void) PLR_NOEXCEPT;
/* Makes the sized copy: the ImageBrush brought to brush size x brush size (copied when it has
 * that size; area-averaged when wider, else bilinear; each 16-bit channel as one value), and
 * marks the rotated copy stale. Nothing without an ImageBrush. */
PLR_API void PLR_SizeImageBrush(void) PLR_NOEXCEPT;
/* PLR_SizeImageBrush, then each channel of the pick-up buffer's square becomes the sized
 * brush's (mix 0) or (pick-up x d + brush x (255 - d)) >> 8. */
PLR_API void PLR_CopyFromImageBrush(int32_t mix) PLR_NOEXCEPT;
/* Makes the rotated copy of the sized brush: turned degrees counter-clockwise about its
 * centre, what turns in from outside transparent black. Nothing without a sized brush. */
PLR_API void PLR_RotateImageBrush(int32_t degrees) PLR_NOEXCEPT;
/* Each channel of the pick-up buffer's square becomes the rotated copy's byte << 8 (mix 0) or
 * ((byte << 8) x (255 - d) + pick-up x d) >> 8. Nothing unless a rotated copy was made since
 * the last PLR_SizeImageBrush. */
PLR_API void PLR_CopyFromImageBrushRotate(int32_t mix) PLR_NOEXCEPT;
/* @@BRUSH@@ */

/* ---- Tablet input -------------------------------------------------------------- */
/* The tablet is bound at first use: the backend library named by CORVANE_TABLET_BACKEND
 * (default: the X Input 2 backend installed beside this library). Without a backend or a pen
 * device every call gives its "no tablet" answer below. Packet indices i are those of the last
 * PLR_ReadTabletPackets; any other i (negative included) gives 0. */
/* Opens one context on the window (an X window id); closes an open one first. Nonzero when a
 * context with a 256-packet queue is open; 0 (no tablet) otherwise. */
PLR_API int32_t PLR_InitTablet(PLR_Window window) PLR_NOEXCEPT;
/* Closes the context; the backend's result, 0 without a context (a second call gives 0). */
PLR_API int32_t PLR_CloseTablet(void) PLR_NOEXCEPT;
/* Takes the window's client origin in screen pixels; nonzero when taken, 0 without a context. */
PLR_API int32_t PLR_SetTabletOrigin(void) PLR_NOEXCEPT;
/* Polls up to 256 queued packets (replacing the last poll's); their number, 0 without a context. */
PLR_API int32_t PLR_ReadTabletPackets(void) PLR_NOEXCEPT;
/* Packet i's pressure trunc(raw x 100 / range), raised to 1, at most 100, remembered. For an i
 * that is not a packet: the remembered pressure, which then climbs by 25 to at most 100.
 * Without a context: the remembered pressure (100 at load). */
PLR_API int32_t PLR_ReadTabletPressure(int32_t i) PLR_NOEXCEPT;
/* Remembered pressure := 10; discards up to 1000 queued packets and gives their number
 * (0 without a context). */
PLR_API int32_t PLR_ResetTabletPressure(void) PLR_NOEXCEPT;
/* Packet i's screen position minus the origin; 0 for no packet or without a context. */
PLR_API int32_t PLR_ReadTabletX(int32_t i) PLR_NOEXCEPT;
PLR_API int32_t PLR_ReadTabletY(int32_t i) PLR_NOEXCEPT;
/* 1 when packet i was drawn with the eraser end (status bit 0x10), else 0. */
PLR_API int32_t PLR_IsPacketInvert(int32_t i) PLR_NOEXCEPT;
/* Packet i's status word; 0 for no packet. */
PLR_API int32_t PLR_PacketStatus(int32_t i) PLR_NOEXCEPT;
/* Packet i's pressure scaled to 0..100, neither raised to 1 nor remembered; 0 for no packet. */
PLR_API int32_t PLR_ReadRawTabletPressure(int32_t i) PLR_NOEXCEPT;
/* @@TABLET@@ */

#ifdef __cplusplus
}
#endif

#endif /* PELORIN_H */
