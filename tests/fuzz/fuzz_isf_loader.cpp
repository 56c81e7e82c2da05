// Fuzzes effect script loading from a file, then runs whatever loaded over a small picture.
// The memory loaders are not fuzzed: they trust their caller for the block's length.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/script_file.h"
#include "qiv.h"

namespace {

std::string ScratchPath() {
  char name[] = "/tmp/fuzz_isf_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  return name;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) std::abort();
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = ScratchPath();
  // Keep each run's pictures and buffers small enough for many runs a second.
  qiv::ScriptMemoryBudget() = size_t{64} << 20;
  WriteAll(path, data, size);

  uint8_t header[100];
  QIV_ReadScriptHeaderFromFile(path.c_str(), header);

  QIV_Initialize();
  if (QIV_LoadScriptFromFile(path.c_str()) == 1) {
    uint8_t pixels[16 * 16 * 4];
    for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<uint8_t>(i * 13);
    QIV_ExecuteScriptOnImage(pixels, 16, 16);
    QIV_GetEffectValue(0, 3);
  }
  QIV_Finish();
  return 0;
}
