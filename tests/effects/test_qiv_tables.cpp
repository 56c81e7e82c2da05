// Lookup table entries worked out by hand from their formulas.
#include <cmath>

#include "core/tables.h"
#include "support/qiv_fixture.h"

namespace {

using qivtest::QivTest;

class TablesTest : public QivTest {};

TEST_F(TablesTest, HardLight) {
  const auto& t = qiv::Tables();
  // The first index is b and the second a. For example, 64 and 200 give 64 x 200 / 128 = 100, and
  // a = 128 leaves 200 as it is. The first case would be 255 if the result were rounded instead of
  // truncated.
  struct Case { int b, a, want; } cases[] = {
      {129, 255, 254},   // 129 + 126 x 127 x k with k just below 1/127
      {255, 255, 255}, {129, 0, 2}, {128, 255, 255}, {200, 128, 200}, {0, 255, 0}, {64, 200, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(t.HardLightTable[c.b][c.a], c.want) << c.b << "," << c.a;
}

TEST_F(TablesTest, Radial) {
  const auto& t = qiv::Tables();
  // The centre is at 128, 128; the corner checked below is about 181 away and has already dropped
  // to 0.
  EXPECT_EQ(t.RadialTable[128][128], 255);
  EXPECT_EQ(t.RadialTable[128][129], 245);
  EXPECT_EQ(t.RadialTable[128][138], 166);
  EXPECT_EQ(t.RadialTable[0][0], 0);
  EXPECT_EQ(t.RadialTable[129][128], 245);   // symmetric in row and column distance
}

TEST_F(TablesTest, Luma) {
  const auto& t = qiv::Tables();
  EXPECT_EQ(t.LumaTables.red[255], 62);     // 62.73
  EXPECT_EQ(t.LumaTables.green[255], 161);  // 161.16
  EXPECT_EQ(t.LumaTables.blue[255], 31);    // 31.11
  EXPECT_EQ(t.LumaTables.red[4], 0);        // 0.984
  EXPECT_EQ(t.LumaTables.red[5], 1);
  const uint8_t white[4] = {255, 255, 255, 0};
  // Each entry is truncated before the sum, so white gives 62 + 161 + 31 = 254 and not 255.
  EXPECT_EQ(qiv::Luma(t, white), 254);
}

TEST_F(TablesTest, LerpGivesTruncatedBlendModulo256) {
  const auto& t = qiv::Tables();
  // The second index is the difference p - c plus 255, which maps -255..255 to 0..510.
  EXPECT_EQ(t.LerpTable[255][255 + 255], -1);    // 255: low 8 bits read as signed
  EXPECT_EQ(t.LerpTable[128][-255 + 255], -128);
  EXPECT_EQ(t.LerpTable[1][-254 + 255], 0);      // -0.996 truncates toward zero
  // The steps sample the range instead of trying all 16 million combinations; alpha and c still
  // reach 255.
  for (int a = 0; a < 256; a += 3) {
    for (int c = 0; c < 256; c += 5) {
      for (int p = 0; p < 256; p += 7) {
        // Integer division truncates toward zero, as the table does: a = 126, c = 10, p = 203
        // gives 10 + 95 = 105.
        const int want = (c + (p - c) * a / 255) & 0xFF;
        ASSERT_EQ(qiv::LerpByte(t, a, static_cast<uint8_t>(c), static_cast<uint8_t>(p)), want)
            << a << " " << c << " " << p;
      }
    }
  }
  EXPECT_EQ(qiv::LerpByte(t, 255, 10, 200), 200);
  EXPECT_EQ(qiv::LerpByte(t, 0, 10, 200), 10);
}

TEST_F(TablesTest, Scale) {
  const auto& t = qiv::Tables();
  EXPECT_EQ(t.ScaleTable[256][200], 200);
  EXPECT_EQ(t.ScaleTable[128][255], 127);
  // 523 x 255 >> 8 is 520, so this entry shows the clamp to 255.
  EXPECT_EQ(t.ScaleTable[523][255], 255);
  EXPECT_EQ(t.ScaleTable[300][200], 234);   // 60000 >> 8
  EXPECT_EQ(t.ScaleTable[0][255], 0);
}

TEST_F(TablesTest, BuiltOnceAndUnchangedByLaterInitialize) {
  // One entry is saved as well as the address, since a rebuild in place would keep the address.
  const qiv::LookupTables* first = &qiv::Tables();
  const int hard = first->HardLightTable[129][255];
  for (int i = 0; i < 3; ++i) QIV_Initialize();
  EXPECT_EQ(&qiv::Tables(), first);
  EXPECT_EQ(qiv::Tables().HardLightTable[129][255], hard);
}

}  // namespace
