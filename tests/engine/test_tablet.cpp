// Tablet input over a scripted backend: binding, pressure scaling and the remembered
// pressure, packet indices, origin, eraser, and the "no tablet" answers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "pelorin.h"
#include "platform/host/settings.h"
#include "platform/tablet/tablet_loader.h"
#include "support/xvfb_fixture.h"

namespace {

struct FakeTablet {
  void* lib = nullptr;
  void (*configure)(int, int, int, int, int) = nullptr;
  void (*origin)(int, int) = nullptr;
  void (*push)(unsigned, int, int, unsigned) = nullptr;
  int (*queued)() = nullptr;
  int (*openContexts)() = nullptr;
};

class TabletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PLR_CloseTablet();
    pf::unbindTabletBackend();
    pf::setSetting("TABLET_BACKEND", FAKE_TABLET_PATH);
    // The engine's loader opens the same file, so both see one copy of the fake's state.
    f.lib = dlopen(FAKE_TABLET_PATH, RTLD_NOW);
    ASSERT_NE(f.lib, nullptr);
    f.configure = reinterpret_cast<decltype(f.configure)>(dlsym(f.lib, "fake_tablet_configure"));
    f.origin = reinterpret_cast<decltype(f.origin)>(dlsym(f.lib, "fake_tablet_origin"));
    f.push = reinterpret_cast<decltype(f.push)>(dlsym(f.lib, "fake_tablet_push"));
    f.queued = reinterpret_cast<decltype(f.queued)>(dlsym(f.lib, "fake_tablet_queued"));
    f.openContexts = reinterpret_cast<decltype(f.openContexts)>(dlsym(f.lib, "fake_tablet_open_contexts"));
    f.configure(1, 0, 1023, 1, 1);
    f.origin(0, 0);
  }
  void TearDown() override {
    PLR_CloseTablet();
    pf::unbindTabletBackend();
    pf::setSetting("TABLET_BACKEND", nullptr);
    if (f.lib) dlclose(f.lib);
  }
  FakeTablet f;
};

// Without a backend every call answers "no tablet"; the remembered pressure still runs.
TEST_F(TabletTest, AbsentBackendGivesNoTabletAnswers) {
  pf::unbindTabletBackend();
  pf::setSetting("TABLET_BACKEND", "/nonexistent/libno-tablet.so");
  EXPECT_EQ(PLR_InitTablet(nullptr), 0);
  EXPECT_EQ(PLR_ReadTabletPackets(), 0);
  EXPECT_EQ(PLR_ReadTabletX(0), 0);
  EXPECT_EQ(PLR_ReadTabletY(0), 0);
  EXPECT_EQ(PLR_IsPacketInvert(0), 0);
  EXPECT_EQ(PLR_PacketStatus(0), 0);
  EXPECT_EQ(PLR_ReadRawTabletPressure(0), 0);
  EXPECT_EQ(PLR_SetTabletOrigin(), 0);
  EXPECT_EQ(PLR_CloseTablet(), 0);
  EXPECT_EQ(PLR_ReadTabletPressure(0), 100);
  EXPECT_EQ(PLR_ResetTabletPressure(), 0);
  // Without a context the remembered pressure is handed out as it is.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PLR_ReadTabletPressure(0), 10);
}

// With a tablet but no packets, a stroke's first samples start at 10 and climb to 100.
TEST_F(TabletTest, RememberedPressureClimbsWithoutPackets) {
  ASSERT_NE(PLR_InitTablet(nullptr), 0);
  EXPECT_EQ(PLR_ResetTabletPressure(), 0);
  EXPECT_EQ(PLR_ReadTabletPackets(), 0);
  for (int expected : {10, 35, 60, 85, 100, 100}) EXPECT_EQ(PLR_ReadTabletPressure(0), expected);
}

TEST_F(TabletTest, NoPenOrFailedOpenOrShortQueueGivesZero) {
  struct Case { int present, minimum, maximum, openOk, queueOk; } cases[] = {
      {0, 0, 1023, 1, 1},  // no pen device
      {1, 0, 1023, 0, 1},  // context cannot be opened
      {1, 0, 1023, 1, 0},  // queue cannot hold 256 packets
      {1, 7, 7, 1, 1},     // zero pressure range: would divide by zero
  };
  for (const Case& c : cases) {
    f.configure(c.present, c.minimum, c.maximum, c.openOk, c.queueOk);
    EXPECT_EQ(PLR_InitTablet(nullptr), 0) << c.present << c.openOk << c.queueOk << c.maximum;
    PLR_CloseTablet();
  }
  EXPECT_EQ(f.openContexts(), 0);
}

TEST_F(TabletTest, PressureScalesToOneToHundred) {
  ASSERT_NE(PLR_InitTablet(nullptr), 0);
  struct Case { unsigned raw; int pressure, rawPressure; } cases[] = {
      {1023, 100, 100}, {512, 50, 50}, {5, 1, 0}, {0, 1, 0}, {4000, 100, 100}, {0xFFFFFFFFu, 100, 100}};
  for (const Case& c : cases) f.push(0, 0, 0, c.raw);
  ASSERT_EQ(PLR_ReadTabletPackets(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(PLR_ReadRawTabletPressure(i), cases[i].rawPressure) << cases[i].raw;
    EXPECT_EQ(PLR_ReadTabletPressure(i), cases[i].pressure) << cases[i].raw;
  }
}

// The product of raw pressure and the single-precision scale is taken in single precision:
// full pressure on the common 0..2047 and 0..8191 axes reads 100, a fifth of 0..65535 reads 20.
TEST_F(TabletTest, PressureProductIsSinglePrecision) {
  struct Case { int maximum; unsigned raw; int pressure; } cases[] = {
      {2047, 2047, 100}, {8191, 8191, 100}, {511, 511, 100}, {65535, 13107, 20}, {65535, 52428, 80}};
  for (const Case& c : cases) {
    f.configure(1, 0, c.maximum, 1, 1);
    ASSERT_NE(PLR_InitTablet(nullptr), 0);
    f.push(0, 0, 0, c.raw);
    ASSERT_EQ(PLR_ReadTabletPackets(), 1);
    EXPECT_EQ(PLR_ReadRawTabletPressure(0), c.pressure) << c.maximum << " " << c.raw;
    EXPECT_EQ(PLR_ReadTabletPressure(0), c.pressure) << c.maximum << " " << c.raw;
    PLR_CloseTablet();
  }
}

TEST_F(TabletTest, IndicesPastThePollAndRememberedPressure) {
  ASSERT_NE(PLR_InitTablet(nullptr), 0);
  ASSERT_NE(PLR_SetTabletOrigin(), 0);
  for (int i = 0; i < 3; ++i) f.push(0, 10 + i, 20 + i, 512);
  ASSERT_EQ(PLR_ReadTabletPackets(), 3);
  EXPECT_EQ(PLR_ReadTabletPressure(2), 50);
  EXPECT_EQ(PLR_ReadTabletPressure(3), 50);  // not a packet: the remembered value...
  EXPECT_EQ(PLR_ReadTabletPressure(3), 75);  // ...which then climbs by 25
  EXPECT_EQ(PLR_ReadTabletPressure(-1), 100);
  EXPECT_EQ(PLR_ReadTabletPressure(-1), 100);
  for (int i : {3, -1, 256, 1 << 30}) {
    EXPECT_EQ(PLR_ReadTabletX(i), 0);
    EXPECT_EQ(PLR_ReadTabletY(i), 0);
    EXPECT_EQ(PLR_IsPacketInvert(i), 0);
    EXPECT_EQ(PLR_PacketStatus(i), 0);
    EXPECT_EQ(PLR_ReadRawTabletPressure(i), 0);
  }
  EXPECT_EQ(PLR_ReadTabletX(1), 11);
  EXPECT_EQ(PLR_ReadTabletY(2), 22);
}

TEST_F(TabletTest, PositionRelativeToOriginAndEraser) {
  ASSERT_NE(PLR_InitTablet(nullptr), 0);
  f.origin(100, 50);
  ASSERT_NE(PLR_SetTabletOrigin(), 0);
  f.push(0x10, 500, 400, 100);
  f.push(0x01, 90, 40, 100);
  ASSERT_EQ(PLR_ReadTabletPackets(), 2);
  EXPECT_EQ(PLR_ReadTabletX(0), 400);
  EXPECT_EQ(PLR_ReadTabletY(0), 350);
  EXPECT_EQ(PLR_IsPacketInvert(0), 1);
  EXPECT_EQ(PLR_PacketStatus(0) & 0x10, 0x10);
  EXPECT_EQ(PLR_ReadTabletX(1), -10);
  EXPECT_EQ(PLR_IsPacketInvert(1), 0);
  EXPECT_EQ(PLR_PacketStatus(1), 1);
}

TEST_F(TabletTest, PollsTake256AtATimeAndResetDiscards) {
  ASSERT_NE(PLR_InitTablet(nullptr), 0);
  ASSERT_NE(PLR_SetTabletOrigin(), 0);
  for (int i = 0; i < 300; ++i) f.push(0, i, 0, 100);
  EXPECT_EQ(PLR_ReadTabletPackets(), 256);
  EXPECT_EQ(PLR_ReadTabletX(255), 255);
  EXPECT_EQ(PLR_ReadTabletPackets(), 44);
  EXPECT_EQ(PLR_ReadTabletX(0), 256);
  EXPECT_EQ(PLR_ReadTabletPackets(), 0);
  EXPECT_EQ(PLR_ReadTabletX(0), 0);  // a new poll replaces the old packets
  for (int i = 0; i < 1200; ++i) f.push(0, i, 0, 100);
  EXPECT_EQ(PLR_ResetTabletPressure(), 1000);
  EXPECT_EQ(f.queued(), 200);
  EXPECT_EQ(PLR_ReadTabletPressure(0), 10);
}

TEST_F(TabletTest, SecondInitClosesTheFirstAndCloseTwiceIsHarmless) {
  ASSERT_NE(PLR_InitTablet(nullptr), 0);
  ASSERT_NE(PLR_InitTablet(nullptr), 0);
  EXPECT_EQ(f.openContexts(), 1);
  EXPECT_EQ(PLR_CloseTablet(), 1);
  EXPECT_EQ(PLR_CloseTablet(), 0);
  EXPECT_EQ(f.openContexts(), 0);
  EXPECT_EQ(PLR_ReadTabletPackets(), 0);
}

#ifdef XI2_TABLET_PATH
// The X Input 2 backend on a display without a pen: no tablet, every answer as without one.
TEST(TabletXi2, NoPenDeviceFallsBackToMouse) {
  corvane_test::XvfbServer x;
  std::string why;
  if (!x.start(320, 240, &why)) GTEST_SKIP() << why;
  corvane_test::ScopedDisplayEnv env(x.display());
  PLR_CloseTablet();
  pf::unbindTabletBackend();
  pf::setSetting("TABLET_BACKEND", XI2_TABLET_PATH);
  ASSERT_NE(pf::tabletBackend(), nullptr) << "the backend library loads";
  EXPECT_EQ(PLR_InitTablet(nullptr), 0);
  EXPECT_EQ(PLR_ReadTabletPackets(), 0);
  EXPECT_EQ(PLR_SetTabletOrigin(), 0);
  EXPECT_EQ(PLR_ReadTabletPressure(0), PLR_ReadTabletPressure(0));
  EXPECT_EQ(PLR_CloseTablet(), 0);
  pf::unbindTabletBackend();
  pf::setSetting("TABLET_BACKEND", nullptr);
}

// A window that does not exist is refused: an X error must not end the process.
TEST(TabletXi2, AWindowThatDoesNotExistIsRefused) {
  corvane_test::XvfbServer x;
  std::string why;
  if (!x.start(320, 240, &why)) GTEST_SKIP() << why;
  corvane_test::ScopedDisplayEnv env(x.display());
  pf::unbindTabletBackend();
  pf::setSetting("TABLET_BACKEND", XI2_TABLET_PATH);
  const CorvaneTabletBackend* b = pf::tabletBackend();
  ASSERT_NE(b, nullptr);
  int32_t ox = -1, oy = -1;
  EXPECT_EQ(b->client_origin(reinterpret_cast<void*>(uintptr_t(0x3ffff1)), &ox, &oy), 0);
  EXPECT_NE(b->client_origin(nullptr, &ox, &oy), 0);  // the root window
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 0);
  pf::unbindTabletBackend();
  pf::setSetting("TABLET_BACKEND", nullptr);
}
#endif

}  // namespace
