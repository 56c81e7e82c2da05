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
/* Effect numbers are 1..59. A list holds at most 16384 records; records and working buffers
 * are owned by the library and freed by QIV_Finish. Pixel pointers are borrowed for the call. */

/* The library version 2.5 as a character constant: 3288629. */
QIV_API int32_t QIV_GetVersion(void) QIV_NOEXCEPT;
/* Builds the lookup tables, copies the templates, sets the slot-buffer count and the header's
 * width and height to 0; keeps the list. Always 1. */
QIV_API int32_t QIV_Initialize(void) QIV_NOEXCEPT;
/* Appends a copy of effect's template with the low byte of wrapFlag (nonzero = wrap). 0 for
 * numbers outside 1..59, a full list or no memory; 1 otherwise. */
QIV_API int32_t QIV_AddEffect(int32_t effect, int32_t wrapFlag) QIV_NOEXCEPT;
/* Allocates the working buffers at the size of the last script load. 1 or 0. */
QIV_API int32_t QIV_InitBuffers(void) QIV_NOEXCEPT;
/* Allocates the working buffers at width x height (1..98304 each). 1 or 0; on 0 none exist. */
QIV_API int32_t QIV_InitBuffers_WH(int32_t width, int32_t height) QIV_NOEXCEPT;
/* Word `slot` of the index-th record (0-based); 0 when there is no such record or word. */
QIV_API int32_t QIV_GetEffectValue(int32_t index, int32_t slot) QIV_NOEXCEPT;
/* Sets word `slot` of the index-th record; does nothing when there is no such record or word. */
QIV_API void QIV_SetEffectValue(int32_t index, int32_t slot, int32_t value) QIV_NOEXCEPT;
/* Renders the list on a cleared canvas and copies WorkingWidth x WorkingHeight x 4 bytes
 * (BGRA32) to dst, which the caller owns. Returns the record count; 0 (dst untouched) without
 * buffers or with a null dst. */
QIV_API int32_t QIV_ExecuteScript(void* dst) QIV_NOEXCEPT;
/* Runs the list over the caller's width x height BGRA32 pixels (pitch width x 4) in place, then
 * frees the working buffers. 1, or 0 with the pixels untouched when buffers cannot be made. */
QIV_API int32_t QIV_ExecuteScriptOnImage(void* pixels, int32_t width, int32_t height) QIV_NOEXCEPT;
/* Frees the working buffers and every record and empties the list; returns the records freed. */
QIV_API int32_t QIV_Finish(void) QIV_NOEXCEPT;

/* ---- Effect script files --------------------------------------------------------- */
/* @@QIV_FILES@@ */
/* Effect script files ("ISF2"). `header` receives the 100-byte script header (caller-owned,
 * at least 100 bytes). File loaders refuse malformed, truncated or oversized files with 0 and
 * keep nothing of them; memory loaders trust the block to be a whole script. */

/* Copies the file's header to header; 0 (header untouched) when the file is missing or no script. */
QIV_API int32_t QIV_ReadScriptHeaderFromFile(const char* path, void* header) QIV_NOEXCEPT;
/* Copies the block's header to header and sets the memory cursor to the end of the header. */
QIV_API int32_t QIV_ReadScriptHeaderFromMemory(const void* block, void* header) QIV_NOEXCEPT;
/* Loads the script into the effect list (replacing it) and the script settings. 1 or 0; on 0
 * the list is empty. */
QIV_API int32_t QIV_LoadScriptFromFile(const char* path) QIV_NOEXCEPT;
/* The same from a memory block the caller owns; the cursor ends after the last record. */
QIV_API int32_t QIV_LoadScriptFromMemory(const void* block) QIV_NOEXCEPT;
/* Copies len bytes from the memory cursor to dst and advances the cursor. */
QIV_API void ReadMemory(void* dst, unsigned int len) QIV_NOEXCEPT;
/* Moves the memory cursor on by delta bytes. */
QIV_API void SetMemoryPointer(unsigned int delta) QIV_NOEXCEPT;

/* ---- JPEG and BMP image files -------------------------------------------------- */
/* Four functions on BGRA32 buffers (rows top-down, pitch width x 4) that the caller owns and
 * lends for the call. Each returns 1 on success and 0 on failure. A path that cannot be opened
 * or created, a null pointer or a size out of range gives 0 silently; an error reported by
 * libjpeg (a corrupt, truncated or unsupported file, a failed write) gives 0 and posts one
 * message titled "JPEG Error" (standard error unless a sink is installed). Writers create the
 * file beside path and rename it over path only when all of it was written, so a failure leaves
 * any existing file as it was and no partial file behind. */

/* Reads the JPEG header; stores the image width and height (1..65500) in *width and *height. */
QIV_API int32_t QIV_GetJPGImageDimensions(const char* path, int32_t* width, int32_t* height) QIV_NOEXCEPT;
/* Decodes the JPEG into pixels, which must hold width x height x 4 bytes at the size
 * QIV_GetJPGImageDimensions gives: bytes 0, 1, 2 of each pixel become blue, green, red; the
 * fourth byte is not written. Grey files load as grey colours, CMYK and YCCK files are turned into
 * colours (Adobe files as inverted inks). On 0 some rows may already have been written. */
QIV_API int32_t QIV_LoadJPGImage(const char* path, void* pixels) QIV_NOEXCEPT;
/* Encodes width x height pixels (1..65500 each; bytes 2, 1, 0 as red, green, blue, the fourth byte
 * ignored) as a three-component JPEG: quality 100 with baseline tables, optimised Huffman coding,
 * no chroma subsampling. */
QIV_API int32_t QIV_SaveJPGImage(const char* path, const void* pixels, int32_t width, int32_t height) QIV_NOEXCEPT;
/* Writes a 32-bit uncompressed BMP: a 54-byte header (file size width x height x 4 + 54, which
 * must fit 32 bits) and the rows from the last to the first, each width x 4 bytes as given. */
QIV_API int32_t QIV_SaveBMPImage(const char* path, const void* pixels, int32_t width, int32_t height) QIV_NOEXCEPT;
/* @@QIV_IMAGES@@ */

#ifdef __cplusplus
}
#endif

#endif /* QIV_H */
