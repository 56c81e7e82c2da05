// corvane-clip: the small program that owns the CLIPBOARD for the engine, so the memory of
// the program that copied is not held by it. It is carried inside the library and started
// from memory. Reads on descriptor 0 an 8-byte little-endian length and that many bytes of
// PNG file, then serves them (and a 32-bit BMP made from them when asked) until another
// owner takes the clipboard. Reports on descriptor 3 as the owner loop describes.
#include <fcntl.h>
#include <png.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/codecs/bmp32_file.h"
#include "platform/display/clip_owner_loop.h"

namespace {

constexpr uint64_t kMaxPngBytes = uint64_t(1) << 30;

bool readAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

// The BMP form: the PNG decoded straight into bottom-up blue, green, red, alpha rows.
bool bmpFromPng(void* user, std::vector<uint8_t>& out) {
  const std::vector<uint8_t>& png = *static_cast<const std::vector<uint8_t>*>(user);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  const size_t bytes = pf::bmp32FileBytes(int32_t(image.width), int32_t(image.height));
  if (bytes == 0 || image.width > 10000 || image.height > 10000) {
    png_image_free(&image);
    return false;
  }
  out.assign(bytes, 0);
  pf::writeBmp32Headers(out.data(), int32_t(image.width), int32_t(image.height));
  // A negative stride writes the rows bottom-up.
  const png_int_32 stride = -png_int_32(image.width * 4);
  if (!png_image_finish_read(&image, nullptr, out.data() + pf::kBmp32HeaderBytes, stride, nullptr)) {
    png_image_free(&image);
    out.clear();
    return false;
  }
  return true;
}

void reportFailure() {
  const char msg[1 + sizeof(pid_t)] = {'F'};
  ssize_t ignored = write(3, msg, sizeof msg);
  (void)ignored;
  _exit(0);
}

}  // namespace

int main() {
  prctl(PR_SET_NAME, "corvane-clip", 0, 0, 0);
  signal(SIGALRM, SIG_DFL);
  alarm(10);  // a caller that stops sending is not waited for
  uint8_t head[8];
  if (!readAll(0, head, sizeof head)) reportFailure();
  uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n |= uint64_t(head[i]) << (8 * i);
  if (n == 0 || n > kMaxPngBytes) reportFailure();
  std::vector<uint8_t> png(static_cast<size_t>(n));
  if (!readAll(0, png.data(), png.size())) reportFailure();
  const int devnull = open("/dev/null", O_RDONLY);
  if (devnull >= 0) dup2(devnull, 0);
  if (devnull > 3) close(devnull);
  pf::clipowner::runOwner(png, bmpFromPng, &png);
}
