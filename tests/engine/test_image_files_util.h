// Helpers of the image-file tests: a temporary folder, seeded test pictures, file bytes
// and the independent command-line tools (skipped when absent).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace imgtest {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/corvane_files_XXXXXX";
    char* p = mkdtemp(tmpl);
    path = p ? p : "/tmp";
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  // Names of the entries in the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    std::string cmd = "ls -A '" + path + "'";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
      std::string s = line;
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      out.push_back(s);
    }
    pclose(f);
    return out;
  }
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Seeded noise: every byte random (channels 3 or 4).
inline std::vector<uint8_t> noise(int w, int h, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(size_t(w) * size_t(h) * size_t(channels));
  for (auto& v : px) v = uint8_t(rng());
  return px;
}

// Smooth picture (gradients and a disc) that JPEG keeps close.
inline std::vector<uint8_t> smooth(int w, int h, int channels) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * size_t(channels));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
      int dx = x - w / 2, dy = y - h / 2;
      bool disc = dx * dx + dy * dy < (w * w) / 16;
      p[0] = uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = disc ? 200 : 60;
      if (channels == 4) p[3] = uint8_t((x + y) * 255 / (w + h));
    }
  return px;
}

// Noise drawn from a fixed set of `colours` colours.
inline std::vector<uint8_t> fewColours(int w, int h, int colours, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> set(static_cast<size_t>(colours));
  for (auto& c : set) c = rng() & 0xFFFFFF;
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 3);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    uint32_t c = set[rng() % set.size()];
    px[i * 3] = uint8_t(c);
    px[i * 3 + 1] = uint8_t(c >> 8);
    px[i * 3 + 2] = uint8_t(c >> 16);
  }
  return px;
}

inline bool onPath(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a shell command and gives its standard output (empty on failure).
inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
  if (pclose(f) != 0) return std::string();
  return out;
}

// Writes packed RGB or RGBA as a binary PPM / PAM, the neutral input for ImageMagick.
inline void writeNetpbm(const std::string& path, const uint8_t* px, int w, int h, int channels) {
  std::string head = channels == 3
                         ? "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"
                         : "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> b(head.begin(), head.end());
  b.insert(b.end(), px, px + size_t(w) * size_t(h) * size_t(channels));
  writeBytes(path, b);
}

}  // namespace imgtest
