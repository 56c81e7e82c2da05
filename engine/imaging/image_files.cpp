// Image files: the scratch image and its accessors, the resolution query, the readers,
// the writers by extension, thumbnails and web pictures.
//
// Pixels: the scratch image and the 32-bit exchange buffers are RGBA32 (bytes red, green,
// blue, alpha), the 24-bit ones RGB24; all rows packed. Files are decoded by type sniffed
// from their first bytes; a writer encodes the whole file in memory and only then
// replaces the destination, so an unknown extension or a failure leaves an existing file
// as it was.
#include "imaging/image_files.h"
#include "imaging/made_files.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "document/document.h"
#include "document/guard.h"
#include "imaging/scratch_image.h"
#include "pelorin.h"
#include "platform/codecs/image_codecs.h"
#include "platform/host/memory.h"
#include "platform/raster/resample.h"

namespace plr {
namespace {

using Bytes = pf::Block<uint8_t>;

// The encoders below share one signature so that kFileWriters can hold them as plain function
// pointers. Those that leave dpi unnamed pass no resolution to their codec. BMP takes it per
// metre, with the same value for both axes.
bool encodeBmp(const uint8_t* px, int32_t w, int32_t h, int32_t dpi, std::vector<uint8_t>& out) {
  int32_t ppm = pixelsPerMetre(dpi);
  return pf::encodeBMP24(px, w, h, ppm, ppm, out);
}
bool encodePng3(const uint8_t* px, int32_t w, int32_t h, int32_t dpi, std::vector<uint8_t>& out) {
  return pf::encodePNG(px, w, h, 3, pixelsPerMetre(dpi), out);
}
bool encodePng4(const uint8_t* px, int32_t w, int32_t h, int32_t dpi, std::vector<uint8_t>& out) {
  return pf::encodePNG(px, w, h, 4, pixelsPerMetre(dpi), out);
}
bool encodeEmf(const uint8_t* px, int32_t w, int32_t h, int32_t, std::vector<uint8_t>& out) {
  return pf::encodeEMF24(px, w, h, out);
}
// GIF needs two passes: the RGB pixels are first reduced to one palette index each in q, then
// indices and palette are encoded together. A failed allocation or quantization returns false
// before any encoding.
bool encodeGif(const uint8_t* px, int32_t w, int32_t h, int32_t, std::vector<uint8_t>& out) {
  Bytes q(pixelCount(w, h));
  if (!q.p) return false;
  pf::Palette256 palette;
  if (!pf::quantizeRGB(px, w, h, 256, q.p, palette)) return false;
  return pf::encodeGIF8(q.p, w, h, palette, out);
}
// The dpi goes through as the caller gave it, unlike BMP and PNG, which need it converted to
// pixels per metre.
bool encodeJpg(const uint8_t* px, int32_t w, int32_t h, int32_t dpi, std::vector<uint8_t>& out) {
  return pf::encodeJPEG(px, w, h, 75, dpi, out);
}
bool encodePcx(const uint8_t* px, int32_t w, int32_t h, int32_t, std::vector<uint8_t>& out) {
  return pf::encodePCX24(px, w, h, out);
}
bool encodePsd(const uint8_t* px, int32_t w, int32_t h, int32_t, std::vector<uint8_t>& out) {
  return pf::encodePSD24(px, w, h, out);
}
bool encodeTga(const uint8_t* px, int32_t w, int32_t h, int32_t, std::vector<uint8_t>& out) {
  return pf::encodeTGA32(px, w, h, out);
}
bool encodeTif(const uint8_t* px, int32_t w, int32_t h, int32_t dpi, std::vector<uint8_t>& out) {
  return pf::encodeTIFF32(px, w, h, dpi, out);
}

// Keeps the high byte of each 16-bit channel and packs the first channel lowest. For example
// 0xFFFF, 0x8000, 0x0000 becomes 0x000080FF.
uint32_t currentColourWord() {
  const uint16_t* c = doc().tool.color;
  return uint32_t(c[0] >> 8) | (uint32_t(c[1] >> 8) << 8) | (uint32_t(c[2] >> 8) << 16);
}

// Metafiles render at the canvas size on the current colour.
pf::DecodeOptions readerOptions() {
  // Without a canvas the metafile sides keep the defaults of DecodeOptions; the background colour
  // is set either way.
  pf::DecodeOptions o;
  const EngineDocument& d = doc();
  if (hasCanvas()) {
    o.metafileWidth = d.width;
    o.metafileHeight = d.height;
  }
  o.metafileBackground = currentColourWord();
  return o;
}

bool sideOk(int32_t v) { return v >= 1 && v <= kMaxSide; }

// Drops the alpha of packed RGBA32.
void rgbaToRgb(const uint8_t* src, size_t pixels, uint8_t* dst) {
  // Reads in steps of four bytes and writes in steps of three, so dst must have room for pixels x
  // 3 bytes.
  for (size_t i = 0; i < pixels; ++i) {
    dst[i * 3] = src[i * 4];
    dst[i * 3 + 1] = src[i * 4 + 1];
    dst[i * 3 + 2] = src[i * 4 + 2];
  }
}

// The thumbnail and web-picture body: decode, drop alpha, fit to tw x th (area average
// when both sides shrink, bilinear otherwise), encode, replace the destination.
template <class SizeRule, class Encode>
bool writeFitted(const char* srcPath, const char* dstPath, SizeRule size, Encode encode) {
  if (!srcPath || !dstPath || !*dstPath) return false;
  pf::DecodedImage img;
  if (!pf::decodeImageFile(srcPath, img)) return false;
  int32_t tw = 0, th = 0;
  // The size rule sees the decoded size and sets tw and th. The result buffer is allocated from
  // them, so the rule has to run first and must give sides of at least 1.
  if (!size(img.width, img.height, tw, th)) return false;
  size_t n = pixelCount(img.width, img.height);
  Bytes rgb(n * 3);
  Bytes result(pixelCount(tw, th) * 3);
  if (!rgb.p || !result.p) return false;
  rgbaToRgb(img.rgba.data(), n, rgb.p);
  // The decoded pixels are not needed after the copy to rgb, but img.width and img.height are
  // still read below, so only the array is emptied.
  img.rgba = {};
  pf::ImageView src{rgb.p, img.width, img.height, size_t(img.width) * 3, pf::bytePixels(3)};
  pf::MutableImageView dst{result.p, tw, th, size_t(tw) * 3, pf::bytePixels(3)};
  // Both sides must strictly shrink for the area average. 400 x 300 to 100 x 75 takes it; 50 x 40
  // to 100 x 80 does not, and neither does 500 x 1 to 100 x 1, where the height stays the same.
  bool ok = (img.width > tw && img.height > th) ? pf::areaAverage(src, dst)
                                                 : pf::resampleBilinear(src, dst);
  if (!ok) return false;
  std::vector<uint8_t> file;
  // The && keeps the order: if encoding fails, the destination is not touched.
  return encode(result.p, tw, th, file) && pf::writeFileReplacing(dstPath, file);
}

// The format follows from ext and channels alone; the ending of path is not looked at. src must
// hold w x h x channels bytes, which cannot be checked here.
int32_t writeImage(const uint8_t* src, int32_t w, int32_t h, const char* path, const char* ext,
                   int32_t dpi, int32_t channels) {
  if (!src || !path || !*path || !ext || w < 1 || h < 1) return 0;
  const FileWriterEntry* e = findFileWriter(ext, channels);
  if (!e) return 0;  // checked before anything is created: an existing file stays
  std::vector<uint8_t> file;
  if (!e->encode(src, w, h, dpi, file)) return 0;
  return pf::writeFileReplacing(path, file) ? 1 : 0;
}

}  // namespace

// The key is the pair of extension and channel count, which is why ".png" stands here twice. A
// pair without a row, such as ".tga" with 3 channels or ".jpeg" with either, finds no writer and
// the export gives 0. Each pair must stay unique, since the lookup stops at the first match.
const FileWriterEntry kFileWriters[] = {
    {".bmp", 3, pf::ImageType::BMP, true, encodeBmp},
    {".png", 3, pf::ImageType::PNG, true, encodePng3},
    {".emf", 3, pf::ImageType::EMF, true, encodeEmf},
    {".gif", 3, pf::ImageType::GIF, true, encodeGif},
    {".jpg", 3, pf::ImageType::JPEG, false, encodeJpg},
    {".pcx", 3, pf::ImageType::PCX, true, encodePcx},
    {".psd", 3, pf::ImageType::PSD, true, encodePsd},
    {".wmf", 3, pf::ImageType::EMF, true, encodeEmf},  // an enhanced metafile, as ".emf"
    {".png", 4, pf::ImageType::PNG, true, encodePng4},
    {".tga", 4, pf::ImageType::TGA, true, encodeTga},
    {".tif", 4, pf::ImageType::TIFF, true, encodeTif},
};
const size_t kFileWriterCount = sizeof kFileWriters / sizeof kFileWriters[0];

// The leading dot is part of the comparison: ".PNG" matches, "png" does not. The result points
// into the static table, so the caller must not free it.
const FileWriterEntry* findFileWriter(const char* extension, int32_t channels) {
  if (!extension) return nullptr;
  for (const FileWriterEntry& e : kFileWriters)
    if (e.channels == channels && strcasecmp(e.extension, extension) == 0) return &e;
  return nullptr;
}

int32_t pixelsPerMetre(int32_t dpi) {
  if (dpi <= 0) return 0;
  // 72 dpi gives 2834.6 and so 2834; 300 gives 11811. The product is formed as a double and tested
  // before the cast, because converting a double beyond the int32 range is undefined.
  double v = double(dpi) * 39.3700787;
  if (v >= 2147483647.0) return 2147483647;
  return int32_t(v);
}

int32_t rawDpiOfRecord(pf::ImageType type, const pf::ResolutionRecord& rec) {
  constexpr double kPerCm = 2.5400000025908, kPerMetre = 0.025400000025908;
  double x = double(rec.x);  // taken as unsigned
  // A negative value marks a unit that the type's case does not know. The same unit number means
  // different things by type: 1 is per centimetre for BMP, per inch for JPEG and per metre for
  // PNG, so the cases cannot be merged.
  double dpi = -1;
  switch (type) {
    case pf::ImageType::BMP:
      if (rec.unit == 1) dpi = x * kPerCm;
      else if (rec.unit == 2) dpi = x * kPerMetre;
      break;
    case pf::ImageType::JPEG:
      if (rec.unit == 1) dpi = x;
      else if (rec.unit == 2) dpi = x * kPerCm;
      break;
    case pf::ImageType::PNG:
      if (rec.unit == 1) dpi = x * kPerMetre;
      break;
    case pf::ImageType::TIFF:
    case pf::ImageType::PSD:
      if (rec.unit == 2) dpi = x;
      else if (rec.unit == 3) dpi = x * kPerCm;
      break;
    default: break;
  }
  // Reached for an unknown type or unit. A known unit with x = 0 is not caught here; it returns 0,
  // which snapDpi then turns into 72.
  if (dpi < 0) return 72;
  return int32_t(std::min(dpi, 1e9));  // only 71..601 matter to the snap
}

// The tolerance of 1 absorbs truncation on the way through pixels per metre: 72 dpi is written as
// 2834, which reads back as 71.98, is cut to 71 and snaps to 72 again. The ranges do not overlap,
// so the order of the table does not matter. Values between them, such as 120, give 72.
int32_t snapDpi(int32_t dpi) {
  static const int32_t kSnaps[] = {72, 96, 150, 200, 300, 450, 600};
  for (int32_t s : kSnaps)
    if (dpi >= s - 1 && dpi <= s + 1) return s;
  return 72;
}

void thumbnailSize(int32_t w, int32_t h, int32_t& tw, int32_t& th) {
  // The long side becomes 100 (small images are enlarged); the short side keeps at
  // least 1, where trunc would give 0 for a very thin image.
  if (w > h) {
    tw = 100;
    // 400 x 300 gives 0.25 x 300 = 75. 1000 x 5 gives 0.5, cut to 0 and raised to 1 below.
    th = int32_t(100.0 / double(w) * double(h));
  } else {
    th = 100;
    tw = int32_t(100.0 / double(h) * double(w));
  }
  tw = std::max(tw, 1);
  th = std::max(th, 1);
}

// Comparing the aspect ratios finds the side that meets its limit first, so testing that one side
// is enough. With limits 800 x 800, 1600 x 1200 becomes 800 x 600 and 600 x 1600 becomes 300 x
// 800. A picture that already fits keeps its size; nothing is enlarged. h and maxH must not be 0,
// as both are divisors.
void webPicSize(int32_t w, int32_t h, int32_t maxW, int32_t maxH, int32_t& tw, int32_t& th) {
  double fw = w, fh = h;
  tw = w;
  th = h;
  if (fw / fh >= double(maxW) / double(maxH)) {
    if (fw > maxW) {
      tw = maxW;
      th = int32_t(fh * (double(maxW) / fw));
    }
  } else if (fh > maxH) {
    th = maxH;
    tw = int32_t(fw * (double(maxH) / fh));
  }
  tw = std::max(tw, 1);
  th = std::max(th, 1);
}

bool createNewRGBA(int32_t width, int32_t height) noexcept {
  return guarded("CreateNewRGBA Excpt", [&]() -> bool {
    // The old image goes first, so any failure below leaves no scratch pixels. The new width and
    // height are stored even then, which is why the accessors test pixels and not just the size.
    deleteNewRGBA();
    ScratchImage& s = doc().newRGBA;
    s.width = width;
    s.height = height;
    size_t n = pixelCount(width, height);
    if (n == 0) return false;
    s.pixels = static_cast<uint8_t*>(pf::allocBytes(n * 4));
    if (!s.pixels) throw std::bad_alloc();
    return true;
  });
}

// Only the pixels go; width and height keep their last values, and the size queries still return
// them.
void deleteNewRGBA() noexcept {
  ScratchImage& s = doc().newRGBA;
  pf::freeBytes(s.pixels);
  s.pixels = nullptr;
}

}  // namespace plr

using namespace plr;

extern "C" {

PLR_API int32_t PLR_GetNewRGBAWidth(void) noexcept { return doc().newRGBA.width; }

PLR_API int32_t PLR_GetNewRGBAHeight(void) noexcept { return doc().newRGBA.height; }

// Hands the scratch image to the current layer with a row stride of width x 4 bytes. The scratch
// pixels stay allocated until PLR_DeleteNewRGBA or the next createNewRGBA.
PLR_API void PLR_SetInNewRGBA(void) noexcept {
  const ScratchImage& s = doc().newRGBA;
  if (!s.pixels || s.width < 1 || s.height < 1) return;
  PLR_LoadRGBA32Layer(s.pixels, s.width * 4, doc().currentLayer, s.width, s.height, 1);
}

PLR_API void PLR_DeleteNewRGBA(void) noexcept {
  guarded("DeleteNewRGBA Excpt", [] { deleteNewRGBA(); });
}

// The caller must provide width x height x 4 bytes, using the sizes from PLR_GetNewRGBAWidth and
// PLR_GetNewRGBAHeight. Without scratch pixels the buffer is left as it was.
PLR_API void PLR_GetNewRGBA32(uint8_t* rgba32) noexcept {
  const ScratchImage& s = doc().newRGBA;
  if (!rgba32 || !s.pixels) return;
  std::memcpy(rgba32, s.pixels, pixelCount(s.width, s.height) * 4);
}

PLR_API void PLR_GetNewRGBA24(uint8_t* rgb24) noexcept {
  const ScratchImage& s = doc().newRGBA;
  if (!rgb24 || !s.pixels) return;
  rgbaToRgb(s.pixels, pixelCount(s.width, s.height), rgb24);
}

// Resamples all four channels into a temporary and drops the alpha only at the end, so rgb24 needs
// w x h x 3 bytes. The scratch image itself keeps its size.
PLR_API void PLR_GetResizedNewRGBA24(uint8_t* rgb24, int32_t w, int32_t h) noexcept {
  guarded("GetResizedNewRGB24 Excpt", [&] {
    const ScratchImage& s = doc().newRGBA;
    if (!rgb24 || !s.pixels || !sideOk(w) || !sideOk(h)) return;
    Bytes t(pixelCount(w, h) * 4);
    if (!t.p) throw std::bad_alloc();
    pf::ImageView src{s.pixels, s.width, s.height, size_t(s.width) * 4, pf::bytePixels(4)};
    pf::MutableImageView dst{t.p, w, h, size_t(w) * 4, pf::bytePixels(4)};
    bool ok = (s.width > w && s.height > h) ? pf::areaAverage(src, dst)
                                             : pf::resampleBilinear(src, dst);
    // A failed resampling leaves the destination as it was, never undefined memory.
    if (ok) rgbaToRgb(t.p, pixelCount(w, h), rgb24);
  });
}

// Each failure, exceptions included, ends as 72, so a caller cannot tell an unreadable file from
// one that really reports 72.
PLR_API int32_t PLR_GetDPIFromFile(const char* path) noexcept {
  try {
    std::vector<uint8_t> bytes;
    if (!pf::readWholeFile(path, bytes)) return 72;
    pf::ImageType type;
    pf::ResolutionRecord rec;
    if (!pf::readResolution(bytes.data(), bytes.size(), type, rec)) return 72;
    return snapDpi(rawDpiOfRecord(type, rec));
  } catch (...) {
    return 72;
  }
}

PLR_API int32_t PLR_ReadFromFile(const char* path) noexcept {
  return guarded("ReadFromFile Excpt", [&]() -> int32_t {
    pf::DecodedImage img;
    // Decoding comes before createNewRGBA, so a file that cannot be decoded leaves the previous
    // scratch image in place.
    if (!path || !pf::decodeImageFile(path, img, readerOptions())) return 0;
    if (!createNewRGBA(img.width, img.height)) return 0;
    std::memcpy(doc().newRGBA.pixels, img.rgba.data(), img.rgba.size());
    return 1;
  });
}

PLR_API int32_t PLR_ReadFromFileRGB24(uint8_t* rgb24, int32_t w, int32_t h, const char* path) noexcept {
  try {
    pf::DecodedImage img;
    if (!rgb24 || !path || !pf::decodeImageFile(path, img, readerOptions())) return 0;
    // The caller sized the buffer from w and h, so a file of another size is refused before
    // anything is written to it. The scratch image is not involved.
    if (img.width != w || img.height != h) return 0;
    rgbaToRgb(img.rgba.data(), pixelCount(w, h), rgb24);
    return 1;
  } catch (...) {
    return 0;
  }
}

// Works as PLR_ReadFromFileRGB24 does but keeps the alpha, so the buffer needs w x h x 4 bytes.
PLR_API int32_t PLR_ReadFromFileRGBA32(uint8_t* rgba32, int32_t w, int32_t h, const char* path) noexcept {
  try {
    pf::DecodedImage img;
    if (!rgba32 || !path || !pf::decodeImageFile(path, img, readerOptions())) return 0;
    if (img.width != w || img.height != h) return 0;
    std::memcpy(rgba32, img.rgba.data(), img.rgba.size());
    return 1;
  } catch (...) {
    return 0;
  }
}

PLR_API int32_t PLR_WriteToFileRGB24(const uint8_t* rgb24, int32_t w, int32_t h, const char* path,
                                     const char* extension, int32_t dpi) noexcept {
  return guarded("WriteToFileRGB24 Excpt",
                 [&]() -> int32_t { return writeImage(rgb24, w, h, path, extension, dpi, 3); });
}

// Four channels select the ".png", ".tga" and ".tif" rows; other extensions give 0.
PLR_API int32_t PLR_WriteToFileRGBA32(const uint8_t* rgba32, int32_t w, int32_t h, const char* path,
                                      const char* extension, int32_t dpi) noexcept {
  try {
    return writeImage(rgba32, w, h, path, extension, dpi, 4);
  } catch (...) {
    return 0;
  }
}

// Writes a BMP whatever the ending of destinationPath. The return value is 0 on success as well,
// so it says nothing about the outcome.
PLR_API int32_t PLR_MakeThumbnail(const char* sourcePath, const char* destinationPath) noexcept {
  guarded("MakeThumbnails Excpt", [&] {
    writeFitted(
        sourcePath, destinationPath,
        [](int32_t w, int32_t h, int32_t& tw, int32_t& th) {
          thumbnailSize(w, h, tw, th);
          return true;
        },
        [](const uint8_t* px, int32_t w, int32_t h, std::vector<uint8_t>& out) {
          return pf::encodeBMP24(px, w, h, 0, 0, out);
        });
  });
  return 0;
}

PLR_API int32_t PLR_MakeWebPic(const char* sourcePath, const char* destinationPath, int32_t maxWidth,
                               int32_t maxHeight) noexcept {
  guarded("MakeWebPic Excpt", [&] {
    // webPicSize divides by maxHeight, so limits below 1 are turned away before any file is read.
    if (maxWidth < 1 || maxHeight < 1) return;
    bool made = writeFitted(
        sourcePath, destinationPath,
        [&](int32_t w, int32_t h, int32_t& tw, int32_t& th) {
          webPicSize(w, h, maxWidth, maxHeight, tw, th);
          return true;
        },
        [](const uint8_t* px, int32_t w, int32_t h, std::vector<uint8_t>& out) {
          return pf::encodeJPEG(px, w, h, 75, 0, out);
        });
    // The slide-show maker may delete these once it has converted them.
    if (made) rememberMadeFile(destinationPath);
  });
  return 0;
}

}  // extern "C"
