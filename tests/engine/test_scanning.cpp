// Scanning over SANE's "test" backend, enabled through a configuration folder of the
// test's own ($SANE_CONFIG_DIR, set once per process before SANE is first used; each test
// rewrites dll.conf and test.conf in it). The scan is 60 x 40 mm at 25.4 dots per inch,
// which the backend makes 59 x 39 pixels.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "pelorin.h"
#include "platform/host/message_sink.h"
#include "support/engine_fixture.h"

// SANE's test backend keeps a copy of $SANE_CONFIG_DIR from each device listing that it
// never frees (and is unloaded at sane_exit). The leak checker is told to pass over leaks
// made under libsane; full stacks on allocation let it see that frame.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
// The test backend's reader runs in a thread of its own that is cancelled and whose module is
// unloaded at exit, so its buffers show as leaks of an unknown module; the engine starts no
// threads, so a leak under a thread's start is the backend's.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libsane.so\nleak:start_thread\n";
}

namespace {

struct Posted {
  pf::MessageKind kind;
  std::string title, text;
  int percent;
};

void collect(void* user, pf::MessageKind kind, const char* title, const char* text, int percent) {
  static_cast<std::vector<Posted>*>(user)->push_back({kind, title ? title : "", text ? text : "", percent});
}

std::string g_configDir;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// The backend's settings; without a complete file its defaults are not usable.
std::string testConf(bool threePass, int depth) {
  return std::string("number_of_devices 2\nmode Gray\ndepth ") + std::to_string(depth) +
         "\nhand-scanner false\nthree-pass " + (threePass ? "true" : "false") +
         "\nthree-pass-order RGB\nresolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
         "resolution 25.4\ntest-picture \"Color pattern\"\ninvert-endianess false\nread-limit false\n"
         "read-limit-size 1\nread-delay false\nread-delay-duration 1000\nread-status-code \"Default\"\n"
         "fuzzy-parameters false\nppl-loss 0\nnon-blocking false\nselect-fd false\nenable-test-options false\n"
         "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 60.0\nbr_y 40.0\n";
}

class Scanning : public corvane_test::EngineTest {
 protected:
  static void SetUpTestSuite() {
    if (g_configDir.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane_sane_XXXXXX";
      if (mkdtemp(dir.data())) g_configDir = dir;
      setenv("SANE_CONFIG_DIR", g_configDir.c_str(), 1);
    }
  }
  static void TearDownTestSuite() {
    for (const char* f : {"/dll.conf", "/test.conf"}) unlink((g_configDir + f).c_str());
    rmdir(g_configDir.c_str());
  }
  void SetUp() override {
    corvane_test::EngineTest::SetUp();
    ASSERT_FALSE(g_configDir.empty());
    previous_ = pf::setMessageSink(collect, &posted_, &previousUser_);
    unsetenv("CORVANE_SCANNER_DEVICE");
    configure(true);
  }
  void TearDown() override {
    pf::setMessageSink(previous_, previousUser_);
    unsetenv("CORVANE_SCANNER_DEVICE");
    corvane_test::EngineTest::TearDown();
  }
  void configure(bool withTestBackend, bool threePass = false, int depth = 8) {
    writeFile(g_configDir + "/dll.conf", withTestBackend ? "test\n" : "");
    writeFile(g_configDir + "/test.conf", testConf(threePass, depth));
  }
  std::vector<Posted> posted_;
  pf::MessageSink previous_ = nullptr;
  void* previousUser_ = nullptr;
};

TEST_F(Scanning, TestDeviceGivesAColourPictureOfTheScanSize) {
  struct Case {
    bool threePass;
    int depth;
  } cases[] = {{false, 8}, {true, 8}, {false, 16}, {true, 16}};
  std::vector<uint8_t> first[17];
  for (const Case& c : cases) {
    configure(true, c.threePass, c.depth);
    posted_.clear();
    ASSERT_EQ(PLR_IsTwain(), 1);
    ASSERT_EQ(PLR_TwainAcquire(), 1) << c.threePass << " " << c.depth;
    const plr::ScratchImage& s = plr::doc().newRGBA;
    ASSERT_EQ(s.width, 59);
    ASSERT_EQ(s.height, 39);
    std::vector<uint8_t> px(s.pixels, s.pixels + 59 * 39 * 4);
    bool colour = false;
    for (size_t i = 0; i < px.size(); i += 4) {
      ASSERT_EQ(px[i + 3], 255);
      colour = colour || px[i] != px[i + 1] || px[i + 1] != px[i + 2];
    }
    EXPECT_TRUE(colour) << "a colour scan was asked for";
    // One pass or three give the same picture (the pattern differs by depth).
    if (first[c.depth].empty()) first[c.depth] = px;
    else EXPECT_EQ(px, first[c.depth]) << c.threePass << " " << c.depth;
    // Progress went to the message sink, rising to 100.
    int last = -1;
    for (const Posted& p : posted_) {
      ASSERT_EQ(p.kind, pf::MessageKind::Progress);
      EXPECT_EQ(p.title, "Scanning");
      EXPECT_GT(p.percent, last);
      last = p.percent;
    }
    EXPECT_EQ(last, 100);
  }
}

TEST_F(Scanning, SourcesAreListedNotChosenByDialog) {
  ASSERT_EQ(PLR_TwainSelectSource(), 1);
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].kind, pf::MessageKind::Message);
  EXPECT_EQ(posted_[0].title, "Scanner sources");
  EXPECT_NE(posted_[0].text.find("* test:0"), std::string::npos) << posted_[0].text;
  EXPECT_NE(posted_[0].text.find("  test:1"), std::string::npos) << posted_[0].text;
  // The device the setting names is marked and used.
  posted_.clear();
  setenv("CORVANE_SCANNER_DEVICE", "test:1", 1);
  ASSERT_EQ(PLR_TwainSelectSource(), 1);
  EXPECT_NE(posted_[0].text.find("* test:1"), std::string::npos) << posted_[0].text;
  EXPECT_EQ(PLR_TwainAcquire(), 1);
  // A device that does not exist gives the failure and leaves the scratch image.
  ASSERT_TRUE(plr::createNewRGBA(2, 3));
  setenv("CORVANE_SCANNER_DEVICE", "test:9", 1);
  EXPECT_EQ(PLR_TwainAcquire(), 0);
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 2);
  EXPECT_NE(plr::doc().newRGBA.pixels, nullptr);
}

TEST_F(Scanning, NoDeviceGivesZeroEverywhereButAvailability) {
  configure(false);
  ASSERT_TRUE(plr::createNewRGBA(2, 3));
  EXPECT_EQ(PLR_IsTwain(), 1);  // the library is there
  EXPECT_EQ(PLR_TwainSelectSource(), 0);
  EXPECT_EQ(PLR_TwainAcquire(), 0);
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(PLR_GetNewRGBAWidth(), 2);
  EXPECT_NE(plr::doc().newRGBA.pixels, nullptr);
  // The same configuration folder with the backend back gives pictures again.
  configure(true);
  EXPECT_EQ(PLR_TwainAcquire(), 1);
}

}  // namespace
