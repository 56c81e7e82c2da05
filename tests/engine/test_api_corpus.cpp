// The API fuzz target's seed inputs, replayed in the ordinary test run (plain and under
// the sanitizers): ordinary painting sequences and the replay of the grit over-read.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../fuzz/fuzz_api.cpp"
#include "test_image_files_util.h"

namespace {

std::string corpusFolder() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../fuzz/corpus/api";
}

std::vector<std::string> seedFiles() {
  std::vector<std::string> out;
  const std::string dir = corpusFolder();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(ApiCorpus, EverySeedRunsToTheEnd) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  const std::vector<std::string> seeds = seedFiles();
  ASSERT_GE(seeds.size(), 4u);
  for (const std::string& s : seeds) {
    const std::vector<uint8_t> bytes = imgtest::readBytes(s);
    ASSERT_FALSE(bytes.empty()) << s;
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << s;
    EXPECT_FALSE(plr::hasCanvas()) << s;  // each input ends without a document
  }
}
