// Compressed layer images: zlib streams both ways against the real zlib, and damaged
// streams that must never reach the layer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/codecs/deflate.h"
#include "platform/codecs/zlib_strips.h"
#include "support/engine_fixture.h"

using corvane_test::EngineTest;
using corvane_test::layerCopy;
using plr::doc;

namespace {

constexpr int kW = 37, kH = 23;  // odd sizes, so rows do not line up with anything

// Random 16-bit channels, with a transparent band and a smooth ramp so it compresses.
void paintLayer(int slot, uint32_t seed) {
  std::mt19937 rng(seed);
  // Width and height come from the record, so the painter fits a layer of any size, but the slot
  // must already have its pixels.
  plr::LayerRecord& r = doc().slots[slot];
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      // Rows are contiguous with four channels per pixel. The cast makes the product size_t before
      // it can overflow an int.
      uint16_t* p = r.pixels + (size_t(y) * r.width + x) * 4;
      bool clear = y < 5;
      // The noise touches only the low 10 bits: x = 10, c = 1 gives 24000 (0x5DC0), which lands
      // between 0x5C00 and 0x5FFF. Large sums wrap in the cast. Clear rows draw no random numbers,
      // so the sequence begins at row 5.
      for (int c = 0; c < 3; ++c) p[c] = clear ? 0xFFFF : uint16_t((x * 1500 + c * 9000) ^ (rng() & 0x3FF));
      p[3] = clear ? 0 : uint16_t(rng());
    }
}

// What a round trip must give: every high byte, every low byte 0.
std::vector<uint16_t> highBytesOnly(std::vector<uint16_t> v) {
  // For example 0x1357 becomes 0x1300: a loaded byte fills the high half and is not repeated in
  // the low half.
  for (auto& x : v) x &= 0xFF00;
  return v;
}

// Expected 8-bit picture, built straight from the layer's channels in memory order without the
// engine's compressor, so it can judge the compressor's output. 0x1357 gives the byte 0x13.
std::vector<uint8_t> rgba32Of(int slot) {
  const plr::LayerRecord& r = doc().slots[slot];
  std::vector<uint8_t> out(size_t(r.width) * r.height * 4);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(r.pixels[i] >> 8);
  return out;
}

// Each test starts from the same document, with slot 1 painted from a fixed seed. Slot 1 serves as
// the source, and the tests create further slots as targets.
class CompressedLayerTest : public EngineTest {
 protected:
  void SetUp() override {
    // The document comes first, because paintLayer writes through the record of slot 1.
    makeDocument(kW, kH);
    paintLayer(1, 99);
  }
  // The buffer is sized for a kW x kH layer, so tests with other sizes allocate their own. A
  // failed call is recorded and gives an empty vector; EXPECT is used because ASSERT cannot return
  // from a function with a result.
  std::vector<uint8_t> compress(int slot = 1) {
    std::vector<uint8_t> out(pf::zlibCompressBound(size_t(kW) * kH * 4));
    int32_t n = PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), slot);
    EXPECT_GT(n, 0);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
  }
};

}  // namespace

TEST_F(CompressedLayerTest, RoundTripKeepsTheHighBytes) {
  // Taken before compressing, so the final comparison would also notice if compress altered the
  // source layer.
  std::vector<uint16_t> original = layerCopy(1);
  std::vector<uint8_t> stream = compress();
  ASSERT_EQ(PLR_CreateLayer(4, kW, kH), 1);
  EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(stream.data(), 0, int32_t(stream.size()), 4), 1);
  EXPECT_EQ(layerCopy(4), highBytesOnly(original));
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(CompressedLayerTest, RealZlibInflatesOurStreamToExactlyTheRGBA32Picture) {
  std::vector<uint8_t> stream = compress();
  // The 64 spare bytes let a stream that is too long inflate fully and show up in outLen, instead
  // of only failing for lack of room.
  std::vector<uint8_t> out(size_t(kW) * kH * 4 + 64);
  uLongf outLen = uLongf(out.size());
  ASSERT_EQ(uncompress(out.data(), &outLen, stream.data(), uLong(stream.size())), Z_OK);
  EXPECT_EQ(outLen, uLongf(kW) * kH * 4);
  out.resize(outLen);
  EXPECT_EQ(out, rgba32Of(1));
}

TEST_F(CompressedLayerTest, WeReadWhatZlibWrites) {
  std::vector<uint8_t> picture = rgba32Of(1);
  // Level 0 makes stored blocks, while the others cover zlib's fastest, default and strongest
  // matching, so the reader meets different block kinds.
  for (int level : {0, 1, 6, 9}) {
    SCOPED_TRACE(level);
    std::vector<uint8_t> stream(compressBound(uLong(picture.size())));
    uLongf n = uLongf(stream.size());
    ASSERT_EQ(compress2(stream.data(), &n, picture.data(), uLong(picture.size()), level), Z_OK);
    ASSERT_EQ(PLR_CreateLayer(4, kW, kH), 1);
    EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(stream.data(), 0, int32_t(n), 4), 1);
    EXPECT_EQ(layerCopy(4), highBytesOnly(layerCopy(1)));
  }
  // A stream zlib wrote in many small flushes (many deflate blocks).
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  // compressBound covers compression in one go; every flush adds bytes of its own. The 3404-byte
  // picture is fed in 35 pieces, the last of 4 bytes, so the extra 4096 leaves over 100 bytes per
  // flush.
  std::vector<uint8_t> stream(compressBound(uLong(picture.size())) + 4096);
  z.next_out = stream.data();
  z.avail_out = uInt(stream.size());
  for (size_t at = 0; at < picture.size(); at += 100) {
    z.next_in = picture.data() + at;
    z.avail_in = uInt(std::min<size_t>(100, picture.size() - at));
    // A full flush ends the block on a byte boundary and forgets earlier data, so no later match
    // reaches back across it.
    ASSERT_NE(deflate(&z, Z_FULL_FLUSH), Z_STREAM_ERROR);
  }
  // All input has been consumed by now; this call only closes the stream with its last block and
  // checksum.
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  size_t n = z.total_out;
  deflateEnd(&z);
  ASSERT_EQ(PLR_CreateLayer(4, kW, kH), 1);
  EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(stream.data(), 0, int32_t(n), 4), 1);
  EXPECT_EQ(layerCopy(4), highBytesOnly(layerCopy(1)));
}

TEST_F(CompressedLayerTest, DamagedStreamsLeaveTheLayerUnchanged) {
  std::vector<uint8_t> good = compress();
  // A stream of a 36 x 23 picture: intact, but one row's worth too short for this layer.
  std::vector<uint8_t> smaller(size_t(kW - 1) * kH * 4, 0x55), larger(size_t(kW) * kH * 4 + 4, 0x55);
  auto zlibOf = [](const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> s(compressBound(uLong(raw.size())));
    uLongf n = uLongf(s.size());
    compress2(s.data(), &n, raw.data(), uLong(raw.size()), 6);
    s.resize(n);
    return s;
  };
  std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
  // Only the last byte of the four-byte Adler-32 is missing, so the whole picture can be decoded
  // before the damage shows.
  std::vector<uint8_t> noTrailer(good.begin(), good.end() - 1);
  std::vector<uint8_t> badChecksum = good;
  // One flipped bit in the stored checksum while the compressed data stays intact: the loader has
  // to compare checksums before it touches the layer.
  badChecksum.back() ^= 0x01;
  std::vector<uint8_t> garbage(good.size());
  std::mt19937 rng(5);
  for (auto& b : garbage) b = uint8_t(rng());
  std::vector<uint8_t> badHeader = good;
  badHeader[0] = 0x79;  // not deflate with a 32 KB window
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"truncated", truncated},     {"no trailer", noTrailer},      {"checksum", badChecksum},
               {"garbage", garbage},         {"header", badHeader},          {"smaller picture", zlibOf(smaller)},
               {"larger picture", zlibOf(larger)}, {"empty", {}}};
  ASSERT_EQ(PLR_CreateLayer(4, kW, kH), 1);
  // A different seed from slot 1, so even a partly written picture would differ from the copy
  // taken next.
  paintLayer(4, 1234);
  const std::vector<uint16_t> before = layerCopy(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, so the error text checked below must come from this load and not from
    // the one before.
    PLR_SetLastError("None");
    // The empty case passes a null pointer with length 0 and counts as damaged too: it must return
    // 0 and set the same error text.
    EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(c.bytes.empty() ? nullptr : c.bytes.data(), 0,
                                            int32_t(c.bytes.size()), 4),
              0);
    EXPECT_EQ(layerCopy(4), before);
    EXPECT_STREQ(PLR_GetLastError(), "LoadRGBA32LayerCompressed Excpt");
  }
  // A stream made from another layer size does not load into this one, either way round.
  ASSERT_EQ(PLR_CreateLayer(5, kW, kH - 1), 1);
  EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(good.data(), 0, int32_t(good.size()), 5), 0);
  // The same stream still loads into slot 4, so the earlier failures have not left that layer
  // unusable.
  EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(good.data(), 0, int32_t(good.size()), 4), 1);
}

TEST_F(CompressedLayerTest, TooSmallACapacityGivesZeroNotACutStream) {
  std::vector<uint8_t> good = compress();
  // One byte less than the known stream length is the tightest capacity that must fail. The
  // comparison at full size also requires the compressor to give identical bytes on every run.
  std::vector<uint8_t> out(good.size() - 1);
  EXPECT_EQ(PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 1), 0);
  out.resize(good.size());
  EXPECT_EQ(PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 1), int32_t(good.size()));
  EXPECT_EQ(out, good);
  EXPECT_EQ(PLR_GetRGBA32LayerCompressed(out.data(), 0, 0, 1), 0);
  EXPECT_EQ(PLR_GetRGBA32LayerCompressed(out.data(), 0, -5, 1), 0);
  EXPECT_EQ(PLR_GetRGBA32LayerCompressed(nullptr, 0, 100, 1), 0);
  EXPECT_STREQ(PLR_GetLastError(), "None");  // these fail quietly
}

TEST_F(CompressedLayerTest, EmptyOrForeignSlotsDoNothing) {
  std::vector<uint8_t> good = compress();
  std::vector<uint8_t> out(good.size() + 100);
  // Nothing was created in slot 9, and -1 is no index at all. Unlike a damaged stream, a slot
  // without a layer leaves the last error at None.
  for (int slot : {9, -1, 64}) {
    EXPECT_EQ(PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), slot), 0);
    EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(good.data(), 0, int32_t(good.size()), slot), 0);
  }
  EXPECT_STREQ(PLR_GetLastError(), "None");
}

TEST_F(CompressedLayerTest, WorkMemoryFailures) {
  std::vector<uint8_t> good = compress();
  std::vector<uint8_t> out(good.size() + 100);
  // From here on work memory requests fail, until the call with -1. Only EXPECT is used in
  // between, so a failed check cannot leave the test with the failure mode still on.
  pf::failAllocationsAfter(0);
  EXPECT_EQ(PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 1), 0);
  EXPECT_STREQ(PLR_GetLastError(), "GetRGBA32Layer Excpt");
  // The getter has just set its own error text, so it is cleared to show that the loader adds
  // none.
  PLR_SetLastError("None");
  const std::vector<uint16_t> before = layerCopy(1);
  EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(good.data(), 0, int32_t(good.size()), 1), 0);
  pf::failAllocationsAfter(-1);
  EXPECT_EQ(layerCopy(1), before);
  EXPECT_STREQ(PLR_GetLastError(), "None");  // no memory is not damage
}

TEST_F(CompressedLayerTest, LockedLayerKeepsItsAlpha) {
  std::vector<uint8_t> stream = compress();
  ASSERT_EQ(PLR_CreateLayer(4, kW, kH), 1);
  PLR_SetLayerOptions(4, 1, 1, 100, "Normal");
  // The low byte 0x57 marks this alpha: a value loaded from the stream would end in 00, so finding
  // 0x1357 afterwards proves that it was kept.
  setPx(4, 10, 10, 0, 0, 0, 0x1357);
  EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(stream.data(), 0, int32_t(stream.size()), 4), 1);
  EXPECT_EQ(px(4, 10, 10)[3], 0x1357);
  // Row 10 lies below the clear band, so this colour is painted data, and the load must still
  // replace it.
  EXPECT_EQ(px(4, 10, 10)[0], px(1, 10, 10)[0] & 0xFF00);
}

TEST_F(CompressedLayerTest, ALayerOfAnotherSizeRoundTripsAtItsOwnSize) {
  ASSERT_EQ(PLR_CreateLayer(6, kW + 20, 3), 1);  // wider than the canvas
  paintLayer(6, 8);
  // Sized from this layer, 57 x 3 x 4 = 684 bytes, since the call takes its dimensions from the
  // slot and not from the document.
  std::vector<uint8_t> out(pf::zlibCompressBound(size_t(kW + 20) * 3 * 4));
  int32_t n = PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 6);
  ASSERT_GT(n, 0);
  std::vector<uint8_t> raw(size_t(kW + 20) * 3 * 4);
  uLongf len = uLongf(raw.size());
  ASSERT_EQ(uncompress(raw.data(), &len, out.data(), uLong(n)), Z_OK);
  EXPECT_EQ(len, raw.size());
  EXPECT_EQ(raw, rgba32Of(6));
  ASSERT_EQ(PLR_CreateLayer(7, kW + 20, 3), 1);
  EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(out.data(), 0, n, 7), 1);
  EXPECT_EQ(layerCopy(7), highBytesOnly(layerCopy(6)));
}

TEST(ZlibBuffers, LevelsAllRoundTripThroughZlib) {
  std::vector<uint8_t> data(70000);
  std::mt19937 rng(11);
  // Slow steps plus three bits of noise: the largest value is 233 + 7 = 240, so nothing wraps and
  // the data compresses well.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / 300) + (rng() & 7));
  // -3, 12 and 40 lie outside zlib's levels of 0 to 9 and must still give a valid stream.
  for (int level : {-3, 1, 6, 9, 12, 40}) {
    SCOPED_TRACE(level);
    std::vector<uint8_t> s(pf::zlibCompressBound(data.size()));
    size_t n = pf::compressZlib(data.data(), data.size(), s.data(), s.size(), level);
    ASSERT_GT(n, 0u);
    std::vector<uint8_t> back(data.size());
    uLongf len = uLongf(back.size());
    ASSERT_EQ(uncompress(back.data(), &len, s.data(), uLong(n)), Z_OK);
    EXPECT_EQ(back, data);
    std::vector<uint8_t> ours(data.size());
    EXPECT_TRUE(pf::decompressZlibExact(s.data(), n, ours.data(), ours.size()));
    EXPECT_EQ(ours, data);
    // The output size has to match exactly: a buffer one byte short is refused, not filled with a
    // cut picture.
    EXPECT_FALSE(pf::decompressZlibExact(s.data(), n, ours.data(), ours.size() - 1));
    // Exactly the stream's size is room enough; one byte less is not.
    std::vector<uint8_t> exact(n);
    EXPECT_EQ(pf::compressZlib(data.data(), data.size(), exact.data(), n, level), n);
    EXPECT_EQ(std::memcmp(exact.data(), s.data(), n), 0);
    EXPECT_EQ(pf::compressZlib(data.data(), data.size(), exact.data(), n - 1, level), 0u);
  }
  // Incompressible input still fits within the bound.
  for (auto& b : data) b = uint8_t(rng());
  std::vector<uint8_t> s(pf::zlibCompressBound(data.size()));
  EXPECT_GT(pf::compressZlib(data.data(), data.size(), s.data(), s.size(), 6), 0u);
  // Null input gives the failure value even when a length comes with it.
  EXPECT_EQ(pf::compressZlib(nullptr, 10, s.data(), s.size(), 6), 0u);
  EXPECT_FALSE(pf::decompressZlibExact(nullptr, 10, s.data(), 10));
}

// A layer of several strips, one noisy enough to be incompressible: the stream still fits
// in the bound, real zlib reads it, and it loads back.
TEST_F(CompressedLayerTest, ManyStripLayersRoundTripWithinTheBound) {
  for (bool noise : {false, true}) {
    SCOPED_TRACE(noise);
    const int w = 301, h = 457;  // about two and a half strips
    ASSERT_EQ(PLR_CreateLayer(8, w, h), 1);
    paintLayer(8, 21);
    if (noise) {
      std::mt19937 rng(3);
      plr::LayerRecord& r = doc().slots[8];
      // Replaces every channel, alpha included. The high bytes that go into the stream are then
      // random, which leaves the compressor nothing to gain.
      for (size_t i = 0; i < size_t(w) * h * 4; ++i) r.pixels[i] = uint16_t(rng());
    }
    // 301 x 457 x 4 is 550228 bytes of picture before compression.
    std::vector<uint8_t> out(pf::zlibCompressBound(size_t(w) * h * 4));
    int32_t n = PLR_GetRGBA32LayerCompressed(out.data(), 0, int32_t(out.size()), 8);
    ASSERT_GT(n, 0);
    std::vector<uint8_t> raw(size_t(w) * h * 4);
    uLongf len = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &len, out.data(), uLong(n)), Z_OK);
    EXPECT_EQ(raw, rgba32Of(8));
    ASSERT_EQ(PLR_CreateLayer(9, w, h), 1);
    EXPECT_EQ(PLR_LoadRGBA32LayerCompressed(out.data(), 0, n, 9), 1);
    EXPECT_EQ(layerCopy(9), highBytesOnly(layerCopy(8)));
    // One byte short of the stream fails; exactly its length gives the same stream.
    std::vector<uint8_t> exact(static_cast<size_t>(n));
    EXPECT_EQ(PLR_GetRGBA32LayerCompressed(exact.data(), 0, n - 1, 8), 0);
    EXPECT_EQ(PLR_GetRGBA32LayerCompressed(exact.data(), 0, n, 8), n);
    EXPECT_EQ(std::memcmp(exact.data(), out.data(), size_t(n)), 0);
  }
}

// The strip writer at every level and strip length gives one zlib stream of all strips.
TEST(ZlibStrips, EveryLevelAndStripLengthMakesOneStream) {
  std::vector<uint8_t> data(200000);
  std::mt19937 rng(17);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / 500) + (rng() & 3));
  for (int level : {-1, 0, 1, 2, 3, 9})
    for (size_t strip : {size_t(1), size_t(777), size_t(65536), data.size()}) {
      if (strip == 1 && level != 2) continue;  // byte by byte once is enough
      SCOPED_TRACE(testing::Message() << level << " " << strip);
      std::vector<uint8_t> s(pf::zlibCompressBound(data.size()));
      pf::ZlibStripWriter w(s.data(), s.size(), level);
      // The last-strip flag is true exactly once, when at + strip reaches the end, and std::min
      // shortens that strip to what is left. finish relies on the flag having been given.
      for (size_t at = 0; at < data.size(); at += strip)
        ASSERT_TRUE(w.append(data.data() + at, std::min(strip, data.size() - at), at + strip >= data.size()));
      size_t n = w.finish();
      ASSERT_GT(n, 0u);
      EXPECT_FALSE(w.append(data.data(), 1, true));  // the stream is closed
      std::vector<uint8_t> back(data.size());
      uLongf len = uLongf(back.size());
      ASSERT_EQ(uncompress(back.data(), &len, s.data(), uLong(n)), Z_OK);
      EXPECT_EQ(back, data);
      std::vector<uint8_t> ours(data.size());
      EXPECT_TRUE(pf::inflateZlibExactIsal(s.data(), n, ours.data(), ours.size()));
      EXPECT_EQ(ours, data);
      EXPECT_FALSE(pf::inflateZlibExactIsal(s.data(), n, ours.data(), ours.size() - 1));
      // Cuts the last checksum byte, while the changed byte below keeps the length right and makes
      // the checksum wrong. Both must be refused although the picture data is complete.
      EXPECT_FALSE(pf::inflateZlibExactIsal(s.data(), n - 1, ours.data(), ours.size()));
      std::vector<uint8_t> bad(s.begin(), s.begin() + long(n));
      bad.back() ^= 1;
      EXPECT_FALSE(pf::inflateZlibExactIsal(bad.data(), n, ours.data(), ours.size()));
    }
  // Unfinished and overfull writers give 0.
  std::vector<uint8_t> s(64);
  pf::ZlibStripWriter unfinished(s.data(), s.size(), 2);
  // The strip fits and is accepted, but no last strip follows, so finish has no complete stream to
  // report.
  EXPECT_TRUE(unfinished.append(data.data(), 10, false));
  EXPECT_EQ(unfinished.finish(), 0u);
  pf::ZlibStripWriter full(s.data(), s.size(), 2);
  // 200000 bytes cannot fit into 64 here, so append fails, and the failure sticks: finish must
  // also give 0.
  EXPECT_FALSE(full.append(data.data(), data.size(), true));
  EXPECT_EQ(full.finish(), 0u);
  pf::ZlibStripWriter nowhere(nullptr, 100, 2);
  EXPECT_FALSE(nowhere.append(data.data(), 10, true));
}
