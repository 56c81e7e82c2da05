// PLR_LuaFilterRun: globals, pixel functions, buffers, errors, random numbers and the
// trimmed standard libraries. Scripts are written into a fresh temporary folder per test.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/message_sink.h"
#include "support/engine_fixture.h"

namespace {

using corvane_test::EngineTest;

// Runs Lua scripts through PLR_LuaFilterRun and checks what they leave behind. Each test starts on
// a 4 x 3 canvas with both work buffers made. A script is written into a temporary folder and run
// from there, and its effect is then read from two places: the pixels of layer 1 and the messages
// that a replacement sink collects in a vector. Neither the vector nor the canvas is reset between
// runs of one test, so a test that runs several scripts resets what it needs itself.
struct Posted {
  pf::MessageKind kind;
  std::string title, text;
  int percent;
};

// The user pointer is the vector registered in SetUp, so the sink must not stay installed after
// the fixture is gone. Null strings are stored as empty ones, because a std::string cannot be
// built from null.
void captureSink(void* user, pf::MessageKind kind, const char* title, const char* text, int percent) {
  static_cast<std::vector<Posted>*>(user)->push_back({kind, title ? title : "", text ? text : "", percent});
}

// A file that cannot be opened reads as an empty string, without an error.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces an existing file. The whole std::string is written in binary mode, so zero bytes inside
// a script reach the file unchanged.
void spit(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Names (with sizes and contents) of the files in a folder.
std::set<std::string> listing(const std::string& dir) {
  // Each entry is "name=content", so a changed file shows up as well as a new or missing one. The
  // set sorts the entries, which makes two listings comparable whatever order readdir gives.
  // Subfolders are not entered.
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      out.insert(name + "=" + slurp(dir + "/" + name));
    }
    closedir(d);
  }
  return out;
}

// Works depth first, because rmdir removes only an empty folder.
void removeTree(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string p = dir + "/" + name;
      struct stat st;
      // lstat looks at a link itself, so a link to a folder is unlinked and the folder it points
      // to is not emptied.
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        removeTree(p);
      else
        unlink(p.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// Fixture with two nested folders: the scripts live in the inner one, so a test can place files
// beside that folder and check that scripts cannot reach them.
class LuaHostTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // mkdtemp writes the final name over the X characters, so this must be a writable array and is
    // copied to outer_ only afterwards.
    char tmpl[] = "/tmp/corvane_lua_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    outer_ = tmpl;
    dir_ = outer_ + "/scripts";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    // The sink is handed the address of a member. The old sink and its user pointer are kept so
    // that TearDown can put both back before posted_ is destroyed.
    previous_ = pf::setMessageSink(captureSink, &posted_, &previousUser_);
    canvas(4, 3);
  }
  void TearDown() override {
    pf::setMessageSink(previous_, previousUser_);
    removeTree(outer_);
    EngineTest::TearDown();
  }

  // A w x h canvas: pixel (x, y) of layer 1 holds ((x * 40 + 17) << 8 | 0x12, (y * 60 + 5) << 8,
  // (x + y) * 20 << 8, 0xFF00); both buffers made, SrcBuffer32 a snapshot.
  void canvas(int w, int h) {
    // For example pixel (1, 1) has the high bytes 57, 65, 40, 255. The low byte 0x12 in red makes
    // a reload from 8 bits visible, since it turns to zero. Red fits its byte up to x = 5 and
    // green up to y = 4; beyond that the cast drops the upper bits.
    makeDocument(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) setPx(1, x, y, uint16_t((x * 40 + 17) << 8 | 0x12), uint16_t((y * 60 + 5) << 8),
                                          uint16_t(((x + y) * 20) << 8), 0xFF00);
    // The assertion leaves only this helper when it fails; the calling test goes on.
    ASSERT_EQ(PLR_IPLAllocSrcBuffer32(), h);
    PLR_IPLAllocDstBuffer32();
  }

  // The fixed arguments serve the globals test. The sixth slider is 1000 and must read as 1, just
  // as 250 reads as 0.25. The second flag is 0x100, whose low byte is zero, and must read as
  // false, while 0x201 and 7 read as true.
  void run(const std::string& script, int32_t v1 = 0, int32_t flag1 = 0, const char* name = "filter.lua") {
    const std::string path = dir_ + "/" + name;
    spit(path, script);
    PLR_LuaFilterRun(path.c_str(), v1, 0, 0, 0, 0, 1000, 0, 0, flag1, 0x100, 0, 0, 0, 7);
  }
  // The texts of the message boxes shown, one string separated by '|'.
  std::string texts() const {
    // Progress reports are left out. A box with an empty text still adds its separator after an
    // earlier text, so "false" followed by an empty text gives "false|".
    std::string out;
    for (const Posted& p : posted_)
      if (p.kind != pf::MessageKind::Progress) out += (out.empty() ? "" : "|") + p.text;
    return out;
  }
  // Layer pixel as 8-bit high bytes.
  static std::vector<int> rgba(int x, int y) {
    // The low bytes are dropped here, so a test that cares about them has to read px directly.
    const uint16_t* p = px(1, x, y);
    return {p[0] >> 8, p[1] >> 8, p[2] >> 8, p[3] >> 8};
  }

  std::string outer_, dir_;
  std::vector<Posted> posted_;
  pf::MessageSink previous_ = nullptr;
  void* previousUser_ = nullptr;
};

TEST_F(LuaHostTest, GlobalsAndFlagsAsBooleans) {
  // The bounds are inclusive: on the 4 x 3 canvas the last column is 3 and the last row is 2.
  run("message_box(string.format('%d %d %d %d %d %d', width, height, bound_x0, bound_y0, bound_x1, bound_y1))\n"
      "message_box(tostring(sliderVal1 == 0.25) .. ' ' .. tostring(sliderVal6 == 1) .. ' ' .. sliderVal2)\n"
      "message_box(type(flagVal1) .. ' ' .. tostring(flagVal1) .. ' ' .. tostring(flagVal2) .. ' ' .. tostring(flagVal6))",
      250, 0x201);
  EXPECT_EQ(texts(), "4 3 0 0 3 2|true true 0|boolean true false true");
}

// A script that writes nothing loads back the 8-bit copy.
TEST_F(LuaHostTest, EmptyScriptKeepsColoursAtEightBits) {
  run("-- nothing\n");
  // The layer held 0x1112 before the run; an exact 0x1100 proves that the low byte was lost on the
  // way through the buffer.
  EXPECT_EQ(px(1, 0, 0)[0], 17 << 8);
  EXPECT_TRUE(posted_.empty());
}

TEST_F(LuaHostTest, CoordinatesTruncateAndOutsideReadsAreFixed) {
  struct Case {
    const char* expr;
    const char* want;
  };
  // Truncation goes toward zero, so -0.5 still hits column 0 while -1 is outside. In Lua 0/0 is
  // not a number and 1/0 is infinite; these and values too large for an int must count as outside.
  // Outside reads give black in each model, which is a hue of -1 in HSV and a full last component
  // in CMYK. In the last two rows the multiplication keeps just the first result, red.
  const Case cases[] = {
      {"get_value(-0.5, 0) == get_value(0, 0)", "true"},
      {"get_value(-1, 0)", "0"},
      {"get_value(width, 0)", "0"},
      {"get_value(0, height)", "0"},
      {"get_value(3.99, 2.99) == get_value(3, 2)", "true"},
      {"get_value('1', '0') == get_value(1, 0)", "true"},
      {"get_value(0/0, 0)", "0"},
      {"get_value(1/0, 0)", "0"},
      {"get_value(-1e300, 0)", "0"},
      {"get_value(2^40, 2^40)", "0"},
      {"select('#', get_rgb(-1, 0)) .. ' ' .. table.concat({get_rgb(-1, 0)}, ',')", "3 0,0,0"},
      {"table.concat({get_rgba(9, 9)}, ',')", "0,0,0,0"},
      {"get_alpha(0, -1)", "0"},
      {"table.concat({get_hsv(-1, 0)}, ',')", "-1,0,0"},
      {"table.concat({get_hsl(-1, 0)}, ',')", "0,0,0"},
      {"table.concat({get_lab(-1, 0)}, ',')", "0,0,0"},
      {"table.concat({get_cmyk(-1, 0)}, ',')", "0,0,0,1"},
      {"get_alpha(0, 0)", "1"},
      {"get_rgb(0, 0) * 255", "17"},
      {"get_rgb(1, 1) * 255", "57"},
  };
  std::string script;
  // One message box per expression keeps the joined texts in step with the table.
  for (const Case& c : cases) script += std::string("message_box(tostring(") + c.expr + "))\n";
  run(script);
  std::string want;
  for (const Case& c : cases) want += (want.empty() ? "" : "|") + std::string(c.want);
  EXPECT_EQ(texts(), want);
}

TEST_F(LuaHostTest, ChannelValuesTruncateAndClamp) {
  struct Case {
    const char* value;
    int want;
  };
  // Values are scaled by 255 and truncated: 0.999 gives 254.745, so 254, and the string '0.5'
  // gives 127. What is not a number, be it 0/0, nil or a table, gives 0, while the infinities go
  // to the ends of the range.
  const Case cases[] = {{"1.0", 255}, {"0.999", 254}, {"-0.2", 0}, {"2", 255},  {"0/0", 0},
                        {"1/0", 255}, {"-1/0", 0},    {"nil", 0},  {"'0.5'", 127}, {"{}", 0}};
  std::string script;
  int x = 0;
  for (const Case& c : cases) {
    // Case i goes to pixel (i % 4, i / 4), so the ten cases end at (1, 2) and leave (3, 2) free
    // for the alpha check.
    script += "set_rgb(" + std::to_string(x % 4) + ", " + std::to_string(x / 4) + ", " + c.value + ", " + c.value +
              ", 0.5)\n";
    ++x;
  }
  canvas(4, 3);
  // The two writes outside the canvas must be ignored without stopping the script. Alpha 0.25
  // gives 63.75 and so 63.
  run(script + "set_rgb(-1, 0, 0, 0, 0) set_rgb(0, 99, 0, 0, 0) set_alpha(3, 2, 0.25)\n");
  for (int i = 0; i < 10; ++i) {
    const std::vector<int> p = rgba(i % 4, i / 4);
    EXPECT_EQ(p[0], cases[i].want) << cases[i].value;
    EXPECT_EQ(p[1], cases[i].want) << cases[i].value;
    EXPECT_EQ(p[2], 127);
  }
  EXPECT_EQ(rgba(3, 2)[3], 63);
  EXPECT_EQ(rgba(0, 0)[3], 255);
}

// get then set in each model, from pixel (0, 0) to (1, 0); results truncate, so a channel
// may come back one lower.
TEST_F(LuaHostTest, ColourModelRoundTrips) {
  struct Case {
    const char* model;
    int in[3];
    int out[3];
  };
  // The expected values carry the truncation of each model, so a change in the conversion
  // arithmetic, even in its rounding, can move them by one.
  const Case cases[] = {
      {"rgb", {200, 100, 50}, {200, 100, 50}},   {"hsv", {255, 0, 0}, {255, 0, 0}},
      {"hsv", {200, 100, 50}, {200, 100, 50}},   {"hsv", {10, 128, 240}, {9, 128, 240}},
      {"hsv", {77, 77, 77}, {77, 77, 77}},       {"hsl", {255, 0, 0}, {255, 0, 0}},
      {"hsl", {200, 100, 50}, {200, 100, 49}},   {"hsl", {10, 128, 240}, {10, 127, 239}},
      {"lab", {255, 0, 0}, {254, 0, 0}},         {"lab", {200, 100, 50}, {199, 100, 50}},
      {"cmyk", {200, 100, 50}, {200, 99, 49}},   {"cmyk", {10, 128, 240}, {9, 128, 240}},
  };
  for (const Case& c : cases) {
    // A new canvas for each case gives pixel (1, 0) its alpha of 255 again and removes the result
    // of the case before.
    canvas(2, 1);
    PLR_SetColor(c.in[0], c.in[1], c.in[2]);
    // Pixel (0, 0) from the current colour, published, then the round trip.
    run(std::string("set_rgb(0, 0, get_color()) flush()\nset_") + c.model + "(1, 0, get_" + c.model + "(0, 0))\n");
    const std::vector<int> p = rgba(1, 0);
    EXPECT_EQ(p, (std::vector<int>{c.out[0], c.out[1], c.out[2], 255})) << c.model << " " << c.in[0];
  }
}

TEST_F(LuaHostTest, ColourFunctionsByHand) {
  PLR_SetColor(255, 128, 0);
  // The twelve numbers are four colours of three channels. The script reads the first as 1, 2, 3
  // and the fourth as pure blue.
  PLR_SetColorBanks(1, 2, 3, 255, 0, 0, 0, 255, 0, 0, 0, 255);
  // The flush matters: the getters read the snapshot, so without it they would see the canvas
  // colours and not the black, grey and white just written. Grey 0.5 is stored as 127 and
  // therefore reads back as 127 / 255 = 0.498.
  run("set_rgb(0, 0, 0, 0, 0) set_rgb(1, 0, 0.5, 0.5, 0.5) set_rgb(2, 0, 1, 1, 1) flush()\n"
      "message_box(table.concat({get_hsv(0, 0)}, ',') .. ' ' .. table.concat({get_hsv(1, 0)}, ','))\n"
      "message_box(table.concat({get_cmyk(2, 0)}, ',') .. ' ' .. table.concat({get_lab(0, 0)}, ','))\n"
      "local r, g, b = get_color()\n"
      "message_box(r * 255 .. ' ' .. g * 255 .. ' ' .. b * 255 .. ' ' .. get_color1() * 255 .. ' ' ..\n"
      "  table.concat({get_color2()}, ',') .. ' ' .. table.concat({get_color4()}, ','))\n"
      "set_hsv(0, 1, 400, 3, 1) set_hsv(1, 1, -1, 0, 0.5) set_hsl(2, 1, 0, 1, 0.5)\n"
      "set_lab(3, 1, 100, 0, 0) set_cmyk(0, 2, 1, 0, 0, 0) set_cmyk(1, 2, 5, -1, 0/0, 0) set_value(2, 2, 0.5)\n");
  EXPECT_EQ(texts(), "-1,0,0 -1,0,0.49803921568627|0,0,0,0 0,0,0|255 128 0 1 1,0,0 0,0,1");
  // Hue 400 is limited to 359 and saturation 3 to 1. That hue lies 59/60 into the last sector, so
  // blue is 255 / 60 = 4.25, truncated to 4.
  EXPECT_EQ(rgba(0, 1), (std::vector<int>{255, 0, 4, 255}));  // hue 359, saturation 1
  EXPECT_EQ(rgba(1, 1), (std::vector<int>{127, 127, 127, 255}));
  EXPECT_EQ(rgba(2, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(rgba(3, 1), (std::vector<int>{255, 255, 254, 255}));
  EXPECT_EQ(rgba(0, 2), (std::vector<int>{0, 255, 255, 255}));
  EXPECT_EQ(rgba(1, 2), (std::vector<int>{0, 255, 255, 255}));  // components limited to 0..1
  EXPECT_EQ(rgba(2, 2), (std::vector<int>{127, 127, 127, 255}));
}

TEST_F(LuaHostTest, FlushAndSingleBuffer) {
  // Reads come from SrcBuffer32 and writes go to DstBuffer32, so a write stays unseen until flush
  // copies it or single_buffer(true) turns reads to the written buffer. Switching back hides it
  // again. The number 0 counts as true in Lua, so single_buffer(0) switches on, while nil switches
  // off.
  run("set_rgb(0, 0, 1, 1, 1)\n"
      "message_box(tostring(get_rgb(0, 0) > 0.99))\n"
      "single_buffer(true) message_box(tostring(get_rgb(0, 0) > 0.99))\n"
      "single_buffer(false) message_box(tostring(get_rgb(0, 0) > 0.99))\n"
      "flush() message_box(tostring(get_rgb(0, 0) > 0.99))\n"
      "set_rgb(1, 0, 1, 1, 1) single_buffer(0) message_box(tostring(get_rgb(1, 0) > 0.99))\n"
      "single_buffer(nil) message_box(tostring(get_rgb(1, 0) > 0.99))\n");
  EXPECT_EQ(texts(), "false|true|false|true|true|false");
  // Ended with the switch off: SrcBuffer32 holds what flush copied, not the later write.
  EXPECT_EQ(plr::doc().work.src32.data[4], 57);
  EXPECT_EQ(rgba(1, 0)[0], 255);

  canvas(4, 3);
  run("single_buffer(true) set_rgb(2, 1, 0, 0, 0)\n");
  const uint8_t* s = plr::doc().work.src32.data;
  // When a script ends with the switch on, both buffers must hold the same picture; 48 is 4 x 3
  // pixels of 4 bytes.
  EXPECT_EQ(std::vector<uint8_t>(s, s + 48),
            std::vector<uint8_t>(plr::doc().work.dst32.data, plr::doc().work.dst32.data + 48));
  EXPECT_EQ(s[(1 * 4 + 2) * 4], 0);
}

TEST_F(LuaHostTest, LoadErrorsChangeNothingAndShowOneMessage) {
  const auto before = corvane_test::layerCopy(1);
  // The error is on the second line, but the whole file is compiled before any of it runs, so the
  // valid first line must have no effect either.
  run("set_rgb(0, 0, 1, 1, 1)\nthis is not lua\n");
  EXPECT_EQ(corvane_test::layerCopy(1), before);  // not even the 8-bit copy was loaded
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].title, "Lua Script Error");
  EXPECT_NE(posted_[0].text.find("filter.lua:2:"), std::string::npos) << posted_[0].text;

  posted_.clear();
  PLR_LuaFilterRun((dir_ + "/missing.lua").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(posted_.size(), 1u);
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(posted_[0].text.rfind("cannot open", 0), 0u) << posted_[0].text;
  EXPECT_EQ(corvane_test::layerCopy(1), before);

  // A precompiled chunk is refused like a syntax error.
  posted_.clear();
  // The explicit length is needed because the chunk contains a zero byte, which would otherwise
  // end the string early.
  run(std::string("\x1bLua\x51\x00garbage", 12));
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_NE(posted_[0].text.find("precompiled"), std::string::npos);
  EXPECT_EQ(corvane_test::layerCopy(1), before);

  // At most 2047 characters of the message.
  posted_.clear();
  std::string longPath = dir_;
  // Each "/." names the same folder again, so 1500 of them lengthen the path by 3000 characters
  // without changing its target, and the message quoting it passes the limit.
  for (int i = 0; i < 1500; ++i) longPath += "/.";
  longPath += "/missing.lua";
  PLR_LuaFilterRun(longPath.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].text.size(), 2047u);
}

TEST_F(LuaHostTest, RunTimeErrorKeepsTheFirstHalf) {
  run("for x = 0, width - 1 do set_rgb(x, 0, 1, 1, 1) end\n"
      "error('halfway')\n"
      "for x = 0, width - 1 do set_rgb(x, 1, 1, 1, 1) end\n");
  // Unlike a load error, an error while running shows no message, and the writes made before it
  // are still loaded into the layer.
  EXPECT_TRUE(posted_.empty());
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(rgba(x, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(rgba(x, 1)[0], x * 40 + 17);
  }
}

TEST_F(LuaHostTest, MathRandomRunsOnTheEngineGenerator) {
  const std::string script =
      "math.randomseed(42)\n"
      "message_box(string.format('%.17g %d %d', math.random(), math.random(10), math.random(-3, 3)))\n";
  run(script);
  // The script sets its own seed, so the second run must repeat the first text exactly.
  run(script);
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[0].text, posted_[1].text);
  // By hand: state = state x 214013 + 2531011, draw = (state >> 16) & 0x7FFF, r = draw / 0x7FFF.
  uint32_t s = 42;
  // The multiplication wraps at 32 bits, as the generator needs. The remainder turns a draw of
  // 0x7FFF into 0, which keeps r below 1 and the scaled results in range. From seed 42 the state
  // becomes 11519557, the draw is 175 and r is 175 / 32767.
  auto r = [&] {
    s = s * 214013u + 2531011u;
    return double(((s >> 16) & 0x7FFF) % 0x7FFF) / 0x7FFF;
  };
  // The draws must be taken in the order in which the script uses them: the plain one, then 1 to
  // 10, then -3 to 3.
  const double r1 = r(), r2 = r(), r3 = r();
  char want[128];
  std::snprintf(want, sizeof want, "%.17g %d %d", r1, int(r2 * 10) + 1, int(r3 * 7) - 3);
  EXPECT_EQ(posted_[0].text, want);

  // The seed a script sets is the engine's: its next draw follows from it.
  run("math.randomseed(77)\n");
  // The expected draw is computed first; the script then seeds again, so the engine's next draw
  // must match only if both share one state.
  plr::seedEngineRandom(77);
  const int32_t expected = plr::engineRandom();
  run("math.randomseed(77)\n");
  EXPECT_EQ(plr::engineRandom(), expected);
  posted_.clear();
  // The empty interval from 5 to 1 must raise, which pcall turns into false. The odd seeds must
  // not raise, or the second box would be missing.
  run("local ok = pcall(math.random, 5, 1) message_box(tostring(ok))\n"
      "math.randomseed(0/0) math.randomseed(1e300) message_box(math.random(2^40) >= 1)\n");
  EXPECT_EQ(texts(), "false|");  // a boolean is no text
}

TEST_F(LuaHostTest, MessageBoxAndProgressGoToTheSink) {
  // Numbers are accepted as text, while a table or nil shows as an empty string. A progress value
  // that is no number must add no report.
  run("message_box('text', 'caption') message_box(12.5, 3) message_box({}, nil)\n"
      "for i = 0, 10 do progress(i / 20) end progress('x')\n");
  ASSERT_GE(posted_.size(), 3u);
  EXPECT_EQ(posted_[0].title, "caption");
  EXPECT_EQ(posted_[0].text, "text");
  EXPECT_EQ(posted_[1].title, "3");
  EXPECT_EQ(posted_[1].text, "12.5");
  EXPECT_EQ(posted_[2].title, "");
  EXPECT_EQ(posted_[2].text, "");
  std::vector<int> percents;
  for (const Posted& p : posted_)
    if (p.kind == pf::MessageKind::Progress) percents.push_back(p.percent);
  EXPECT_EQ(percents, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}));
}

TEST_F(LuaHostTest, NothingWithoutBuffersOrPath) {
  const auto before = corvane_test::layerCopy(1);
  PLR_LuaFilterRun(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  PLR_IPLFreeDstBuffer32();
  // The missing message shows that the script is not run at all without a destination buffer,
  // rather than run with its result thrown away.
  run("set_rgb(0, 0, 1, 1, 1) message_box('ran')\n");
  EXPECT_EQ(corvane_test::layerCopy(1), before);
  EXPECT_TRUE(posted_.empty());
}

TEST_F(LuaHostTest, NothingLeftBetweenRuns) {
  // The second run must see neither the new global nor the altered library table, so library
  // tables may not be shared between runs.
  run("leftover = 5 math.pi = 1\n");
  run("message_box(tostring(leftover) .. ' ' .. tostring(math.pi > 3))\n");
  EXPECT_EQ(texts(), "nil true");
}

// Each removed or confined function raises an ordinary error (the script stops, the pixel
// after it stays unwritten) and leaves both folders as they were.
TEST_F(LuaHostTest, RemovedFunctionsRaiseAndTouchNoFile) {
  spit(dir_ + "/victim.txt", "keep");
  // Were this file run, it would turn pixel (3, 2) white, which the loop checks for after each
  // snippet.
  spit(outer_ + "/outside.lua", "set_rgb(3, 2, 1, 1, 1)");
  spit(outer_ + "/outside.txt", "secret");
  // loadfile, load, loadstring and io.open report failure by returning nil and a message, so
  // assert is what turns a refusal into an error here. The last snippet hands over compiled code
  // through a reader function, so the refusal must cover pieces as well as whole strings.
  const char* const snippets[] = {
      "os.execute('touch made')",
      "os.remove('victim.txt')",
      "os.remove(folder .. '/victim.txt')",
      "os.rename(folder .. '/victim.txt', folder .. '/moved')",
      "os.exit(3)",
      "os.tmpname()",
      "os.getenv('HOME')",
      "os.setlocale('C')",
      "io.popen('touch made')",
      "io.open('made', 'w')",
      "io.open('victim.txt', 'a')",
      "io.open('victim.txt', 'r+')",
      "io.open(folder .. '/victim.txt', 'wb')",
      "io.output(folder .. '/made')",
      "io.lines(folder .. '/victim.txt')",
      "io.tmpfile()",
      "package.loadlib('libc.so.6', 'puts')",
      "require('socket.core')",
      "require('outside')",
      "require('debug')",
      "debug.getinfo(1)",
      "dofile(folder .. '/../outside.lua')",
      "dofile('/etc/hostname')",
      "dofile()",
      "assert(loadfile('../outside.lua'))",
      "assert(io.open('../outside.txt'))",
      "assert(io.open('/etc/passwd'))",
      "io.input('../outside.txt')",
      "assert(loadstring(string.dump(function() end)))",
      "assert(load(coroutine.wrap(function() coroutine.yield(string.dump(function() end)) end)))",
  };
  for (const char* snippet : snippets) {
    const auto inside = listing(dir_);
    const auto outside = listing(outer_);
    posted_.clear();
    canvas(4, 3);
    // The snippet stands between two writes: the first must arrive and the second must not. Green
    // tells them apart, being 255 when written and y * 60 + 5 when untouched, so 5 in row 0 and
    // 125 in row 2.
    run(std::string("folder = '") + dir_ + "'\nset_rgb(0, 0, 1, 1, 1)\n" + snippet + "\nset_rgb(1, 0, 1, 1, 1)\n");
    EXPECT_EQ(rgba(0, 0)[1], 255) << snippet;
    EXPECT_EQ(rgba(1, 0)[1], 5) << snippet;  // not reached
    EXPECT_EQ(rgba(3, 2)[1], 125) << snippet;
    EXPECT_TRUE(posted_.empty()) << snippet;
    auto after = listing(dir_);
    // The test rewrites filter.lua itself for each snippet, so that entry is taken out of both
    // listings before they are compared. The earlier listing has none in the first round and the
    // previous snippet's text later, hence the match by name there.
    after.erase("filter.lua=" + slurp(dir_ + "/filter.lua"));
    auto was = inside;
    for (auto it = was.begin(); it != was.end();)
      it = it->rfind("filter.lua=", 0) == 0 ? was.erase(it) : std::next(it);
    EXPECT_EQ(after, was) << snippet;
    EXPECT_EQ(listing(outer_), outside) << snippet;
  }
  EXPECT_EQ(slurp(dir_ + "/victim.txt"), "keep");
}

// What stays: reading files of the script's folder, its modules, text chunks from strings.
TEST_F(LuaHostTest, ReadingInsideTheFolderWorks) {
  spit(dir_ + "/data.txt", "0.5\n");
  spit(dir_ + "/helper.lua", "return { value = 0.25 }");
  // The dot in require('lib.more') stands for a folder level, so the module is looked up as
  // lib/more.lua.
  mkdir((dir_ + "/lib").c_str(), 0700);
  spit(dir_ + "/lib/more.lua", "return 0.75");
  run("local f = assert(io.open('data.txt')) local v = f:read('*n') f:close()\n"
      "set_value(0, 0, v)\n"
      "set_value(1, 0, require('helper').value)\n"
      "set_value(2, 0, require('lib.more'))\n"
      "set_value(3, 0, dofile('helper.lua').value * 4)\n"
      "set_value(0, 1, assert(loadstring('return 1'))())\n"
      "local parts = {'return ', '0.25'} local i = 0\n"
      "set_value(1, 1, assert(load(function() i = i + 1 return parts[i] end))())\n"
      "io.input('data.txt') set_value(2, 1, io.read('*n'))\n"
      "set_value(3, 1, os.time() > 0 and type(os.clock()) == 'number' and 1 or 0)\n");
  // Red values in script order, four to a row: 0.5 gives 127, 0.25 gives 63, 0.75 gives 191 and 1
  // gives 255. The sixth comes from a chunk that load joins from the pieces "return " and "0.25".
  const int want[8] = {127, 63, 191, 255, 255, 63, 127, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rgba(i % 4, i / 4)[0], want[i]) << i;
  EXPECT_TRUE(posted_.empty()) << texts();
}

}  // namespace

namespace {

TEST_F(LuaHostTest, LayerLargerThanTheCanvasTakesItsCanvasPart) {
  makeDocument(3, 2);
  // The layer is made again at 5 x 4 while the canvas, and with it the work buffers, stays 3 x 2.
  PLR_DeleteLayer(1);
  ASSERT_EQ(PLR_CreateLayer(1, 5, 4), 1);
  PLR_SetLayer(1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) setPx(1, x, y, 0x1000, 0x1000, 0x1000, 0xFF00);
  // The buffers are made after the layer is selected and filled, since the snapshot copies the
  // current layer as it is at that moment.
  PLR_IPLAllocSrcBuffer32();
  PLR_IPLAllocDstBuffer32();
  plr::doc().mask.enabled = 0;
  // The loops run past the layer on each side, so writes beyond the canvas are tried both inside
  // and outside the larger layer.
  run("for y = -2, 5 do for x = -2, 6 do set_value(x, y, 1) end end\n");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px(1, x, y)[0], x < 3 && y < 2 ? 0xFF00 : 0x1000) << x << "," << y;
}

}  // namespace
