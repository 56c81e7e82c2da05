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
 * round dab shape. The two ignored arguments and shapeAngle are unused; the paths are
 * borrowed for the call (null or shorter than 2 characters: none). On a failure the text
 * "SetTool Excpt" becomes the last error. */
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
/* @@MASK@@ */

/* ---- Fill and drawing operations ----------------------------------------------- */
/* @@FILLS@@ */

/* ---- Named effects, native filters, Lua filter host ---------------------------- */
/* Runs the Lua 5.1 filter script at scriptPath over the current layer (SrcBuffer32 in,
 * DstBuffer32 out, loaded back through the mask and texture). Styles are not used; only
 * the low byte of each flag counts. */
PLR_API void PLR_LuaFilterRun(const char* scriptPath, int32_t value1, int32_t value2,
                              int32_t value3, int32_t value4, int32_t value5, int32_t value6,
                              int32_t style1, int32_t style2, int32_t flag1, int32_t flag2,
                              int32_t flag3, int32_t flag4, int32_t flag5, int32_t flag6) PLR_NOEXCEPT;
/* @@FILTERS@@ */

/* ---- Clipboard, screen capture and scanning ------------------------------------ */
/* @@CLIPBOARD@@ */

/* ---- AVI and PDF output -------------------------------------------------------- */
/* @@MOVIE@@ */

/* ---- Image brush --------------------------------------------------------------- */
/* @@BRUSH@@ */

/* ---- Tablet input -------------------------------------------------------------- */
/* @@TABLET@@ */

#ifdef __cplusplus
}
#endif

#endif /* PELORIN_H */
