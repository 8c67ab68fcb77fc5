// The CPU table application: bands, each colour space's rule, the finishing
// masks, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tone_filter/tone_map.h"
#include "velrix_colorspace.h"
#include "velrix_image.h"
#include "tone_kit.h"

namespace {

using dovoradad::ToneMapStyle;
using tone_kit::LookupFile;
using tone_kit::StylePackage;

// Owns one loaded record for the length of a test and releases it even when an ASSERT returns
// early. The load is checked with EXPECT because a constructor cannot use ASSERT; a test whose
// package fails to load therefore goes on with whatever the loader left in record.
struct Style {
  ToneMapStyle* record = nullptr;
  explicit Style(const std::string& bytes) {
    EXPECT_TRUE(dovoradad::tone_map_create_from_buffer(
        &record, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  ~Style() { dovoradad::tone_map_destroy(&record); }
};

// Wraps the vector without copying, so it must outlive the view and must not be resized meanwhile.
// A stride of 0 means tightly packed rows; the refusal test passes 23 for 8 pixels, one byte less
// than the 24 they need.
gx_image_t Bgr(std::vector<uint8_t>& pixels, int width, int height, int stride = 0) {
  return gx_image_t{pixels.data(), GX_PIX_FMT_BGR888, width, height, stride ? stride : width * 3,
                    0.0};
}

TEST(ToneMap, RowBands) {
  // The division remainder goes to the last band: 100 rows in 16 bands gives 15 bands of 6 and a
  // last one of 10, and 17 rows in 4 gives 4, 4, 4, 5. Thread counts of 0 or below yield one band,
  // and 5 rows never split into more than 5.
  const struct {
    int rows, threads, bands, each, last;
  } cases[] = {{100, 40, 16, 6, 10}, {100, 1, 1, 100, 100}, {100, 0, 1, 100, 100},
               {100, -5, 1, 100, 100}, {5, 8, 5, 1, 1}, {17, 4, 4, 4, 5}};
  for (const auto& c : cases) {
    // Labels a failure with both inputs in one number: 100 rows and 40 threads show as 10040.
    SCOPED_TRACE(c.rows * 100 + c.threads);
    const int bands = dovoradad::tone_map_band_count(c.rows, c.threads);
    EXPECT_EQ(bands, c.bands);
    int start = 0, count = 0, covered = 0;
    for (int i = 0; i < bands; ++i) {
      dovoradad::tone_map_band(c.rows, bands, i, &start, &count);
      // Each band must start exactly where the previous ones ended, so together with the final
      // total this rules out gaps and overlaps.
      EXPECT_EQ(start, covered);
      EXPECT_EQ(count, i == bands - 1 ? c.last : c.each);
      covered += count;
    }
    EXPECT_EQ(covered, c.rows);
  }
}

TEST(ToneMap, OneDimensionalTableStrengthsAndThreads) {
  std::vector<uint8_t> table(256 * 3);
  // The entries wrap modulo 256 and differ per channel, so a lookup in the wrong column shows up:
  // level 100 maps to 188, 238 and 32.
  for (int v = 0; v < 256; ++v)
    for (int c = 0; c < 3; ++c) table[v * 3 + c] = static_cast<uint8_t>(v * 7 + c * 50);
  Style style(StylePackage({{"Lookuptable", {LookupFile(256, 0, tone_kit::AsString(table))}}}));
  std::vector<uint8_t> in = tone_kit::ToBgr(tone_kit::Photo256());
  std::vector<uint8_t> out(in.size()), out40(in.size());
  gx_image_t a = Bgr(in, 256, 256), b = Bgr(out, 256, 256), b40 = Bgr(out40, 256, 256);
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 1, 1.0f), 0);
  // Rows are tightly packed, so i % 3 is the channel, and the table's columns follow the picture's
  // B, G, R order.
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], table[in[i] * 3 + i % 3]) << i;
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b40, 40, 1.0f), 0);
  EXPECT_EQ(out40, out);
  // At strength 0 the output must equal the input byte for byte. It also replaces the earlier
  // result in out, so the check cannot pass on old data.
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 0, 0.0f), 0);
  EXPECT_EQ(out, in);
  // A quarter strength mixes each byte with its entry, truncated.
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 2, 0.25f), 0);
  for (size_t i = 0; i < in.size(); ++i) {
    // For byte 101 in the first channel the entry is 707 mod 256 = 195, and 0.75 x 101 + 0.25 x
    // 195 = 124.5 is stored as 124. Rounding to nearest could give 125 and fail here.
    const int entry = table[in[i] * 3 + i % 3];
    ASSERT_EQ(out[i], static_cast<uint8_t>(static_cast<int>(0.75f * in[i] + 0.25f * entry))) << i;
  }
  // The raw-byte entry: same bytes.
  std::vector<uint8_t> raw = in;
  // This call works in place on its buffer, hence the copy of the input. The two calls use 7 and 3
  // threads, so the comparison also covers different band splits.
  ASSERT_EQ(dovoradad::tone_map_process_table(style.record, raw.data(), 256, 256, 7, 1.0f), 0);
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 3, 1.0f), 0);
  EXPECT_EQ(raw, out);
}

TEST(ToneMap, ThreeDimensionalTableTakesTheExactEntry) {
  // N = 2: Y, Cr, Cb (255, 0, 0) is entry 4 = slice 1, column 0, row 0.
  std::vector<uint8_t> slice0(12, 0), slice1(12, 0);
  const uint8_t marked[3] = {200, 100, 50};
  std::memcpy(&slice1[0], marked, 3);
  Style style(StylePackage({{"Lookuptable", {LookupFile(2, 5)}},
                            {"Lookuptable0", {tone_kit::Png(2, 2, slice0)}},
                            {"Lookuptable1", {tone_kit::Png(2, 2, slice1)}}}));
  // The raw-byte call takes pixels already in the table's own colour space, so these three bytes
  // are Y, Cr, Cb and not B, G, R.
  std::vector<uint8_t> pixel = {255, 0, 0};
  ASSERT_EQ(dovoradad::tone_map_process_table(style.record, pixel.data(), 1, 1, 1, 1.0f), 0);
  // The slice PNG holds R, G, B while the conversion takes B, G, R, so the marked colour is
  // reversed here. The result is expected in Y, Cr, Cb, like the input.
  const uint8_t bgr[3] = {50, 100, 200};
  uint8_t entry[3];
  dovoradad::tone::ToneBgrToYcrcb(bgr, entry);
  EXPECT_EQ(pixel, std::vector<uint8_t>(entry, entry + 3));
  // Strength 0 keeps the (converted) values: the blend identity is exact at
  // the grid's corners whatever N.
  std::vector<uint8_t> corners = {0, 0, 0, 255, 255, 255, 255, 0, 255};
  const std::vector<uint8_t> before = corners;
  ASSERT_EQ(dovoradad::tone_map_process_table(style.record, corners.data(), 3, 1, 1, 0.0f), 0);
  EXPECT_EQ(corners, before);
  // Threads do not change the result.
  Style sepia(tone_kit::Style3d(17, true));
  std::vector<uint8_t> in = tone_kit::ToBgr(tone_kit::Photo256());
  std::vector<uint8_t> one(in.size()), many(in.size());
  gx_image_t a = Bgr(in, 256, 256), b = Bgr(one, 256, 256), c = Bgr(many, 256, 256);
  ASSERT_EQ(dovoradad::tone_map_process(sepia.record, &a, &b, 1, 0.5f), 0);
  ASSERT_EQ(dovoradad::tone_map_process(sepia.record, &a, &c, 40, 0.5f), 0);
  EXPECT_EQ(one, many);
}

TEST(ToneMap, MasksAddScaledDifferenceAndResizeOnlyOnSizeChanges) {
  // A uniform mask stays uniform at any size, so the expected output is one value whatever the
  // resizing method. The table is the identity, which leaves the mask as the only thing that
  // changes the picture.
  const std::string solid = tone_kit::Png(16, 16, std::vector<uint8_t>(16 * 16 * 3, 200));
  Style style(StylePackage({{"Lookuptable", {LookupFile(256, 0, tone_kit::AsString(tone_kit::Table1d(0, false)))}},
                            {"Mask", {solid}}}));
  std::vector<uint8_t> in(64 * 64 * 3, 100), out(in.size());
  gx_image_t a = Bgr(in, 64, 64), b = Bgr(out, 64, 64);
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 2, 0.5f), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(in.size(), 172));  // 100 + 144 x 0.5
  // The resized mask is kept on the record between calls. Its buffer address is noted after the
  // first call, and a second call at the same size must leave it in place. The calls below depend
  // on this order, since each one starts from the size the previous one left.
  const uint8_t* resized = style.record->resizedPositive.pixels.data();
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 2, 0.5f), 0);
  EXPECT_EQ(style.record->resizedPositive.pixels.data(), resized);
  std::vector<uint8_t> small(32 * 32 * 3, 100), smallOut(small.size());
  gx_image_t c = Bgr(small, 32, 32), d = Bgr(smallOut, 32, 32);
  // Full strength adds the whole 144, so 100 becomes 244, where the half strength above added 72.
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &c, &d, 2, 1.0f), 0);
  EXPECT_EQ(style.record->resizedPositive.width, 32);
  EXPECT_EQ(smallOut, std::vector<uint8_t>(small.size(), 244));
  // Only the height changes: the masks are resized too. 200 + 144 clamps.
  std::vector<uint8_t> flat(32 * 16 * 3, 200), flatOut(flat.size());
  // The width stays at 32 while the height drops from 32 to 16, so a size check on width alone
  // would keep the old mask.
  gx_image_t e = Bgr(flat, 32, 16), f = Bgr(flatOut, 32, 16);
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &e, &f, 2, 1.0f), 0);
  EXPECT_EQ(style.record->resizedPositive.height, 16);
  EXPECT_EQ(flatOut, std::vector<uint8_t>(flat.size(), 255));
}

// The picture through a colour kernel and back, with nothing between.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& bgr, bool hsv) {
  // The mats below are fixed at 256 x 256 with three channels, so bgr must hold exactly 196608
  // bytes.
  std::vector<uint8_t> mid(bgr.size()), back(bgr.size());
  // The mat takes a mutable pointer, hence the const_cast; this one serves only as the source of
  // the first conversion.
  const FastImageMat a = velrix_mat_u8(3, 256, 256, 0, const_cast<uint8_t*>(bgr.data()));
  const FastImageMat m = velrix_mat_u8(3, 256, 256, 0, mid.data());
  const FastImageMat b = velrix_mat_u8(3, 256, 256, 0, back.data());
  EXPECT_EQ((hsv ? velrix_bgr24_to_hsv : velrix_bgr24_to_lab)(&a, &m), 0);
  EXPECT_EQ((hsv ? velrix_hsv_to_bgr24 : velrix_lab_to_bgr24)(&m, &b), 0);
  return back;
}

TEST(ToneMap, IdentityCurvesAndSquaresKeepThePicture) {
  std::string curves;
  // Writes 256 rows of three raw 4-byte floats, 3072 bytes in all, with each curve returning its
  // own input scaled to 0..1.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      const float v = i / 255.0f;
      curves.append(reinterpret_cast<const char*>(&v), 4);
    }
  std::vector<uint8_t> in0 = tone_kit::ToBgr(tone_kit::Photo256());
  // Black and white: the square tables' first and last entries, read where
  // no neighbouring level lies beyond them.
  std::fill(in0.begin(), in0.begin() + 3, 0);
  std::fill(in0.end() - 3, in0.end(), 255);
  // The curve cases are compared with the bare conversion there and back, because that alone may
  // alter bytes, and they allow no further difference. The square cases are compared with the
  // picture itself, within a few byte levels.
  const struct {
    const char* name;
    std::string style;
    std::vector<uint8_t> expected;
    int tolerance;
  } cases[] = {
      // Identity curves change nothing beyond the kernels' own round trip.
      {"hsv curves", StylePackage({{"Lookuptable", {LookupFile(256, 2, curves)}}}), RoundTrip(in0, true), 0},
      {"lab curves", StylePackage({{"Lookuptable", {LookupFile(256, 3, curves)}}}), RoundTrip(in0, false), 0},
      {"square 8", tone_kit::StyleSquare(8, false), in0, 2},  // the smallest: 2 x 2 tiles
      {"square 64", tone_kit::StyleSquare(64, false), in0, 4},
      {"square 512", tone_kit::StyleSquare(512, false), in0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Style style(c.style);
    std::vector<uint8_t> in = in0, out(in.size());
    gx_image_t a = Bgr(in, 256, 256), b = Bgr(out, 256, 256);
    ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 3, 1.0f), 0);
    int worst = 0;
    // Keeps the largest difference over all bytes, so a bad case reports one number instead of
    // thousands of failures.
    for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(out[i] - c.expected[i]));
    EXPECT_LE(worst, c.tolerance);
  }
}

// Curves map every channel of the converted picture: constant curves give
// every pixel the one colour whose converted bytes are the curves' values
// (0.2, 0.4, 0.6 of 255 = 51, 102, 153).
TEST(ToneMap, ConstantCurvesPaintTheirOneColour) {
  // Two identical rows are enough: any value interpolated between them is the same constant, so
  // the input picture cannot influence the result.
  std::string curves;
  for (int i = 0; i < 2; ++i)
    for (const float v : {0.2f, 0.4f, 0.6f}) curves.append(reinterpret_cast<const char*>(&v), 4);
  for (const bool hsv : {true, false}) {
    SCOPED_TRACE(hsv ? "hsv" : "lab");
    Style style(StylePackage({{"Lookuptable", {LookupFile(2, hsv ? 2 : 3, curves)}}}));
    // The expected colour comes from running the library's own conversion on a single pixel, so
    // the test holds no hand-computed HSV or Lab values.
    uint8_t converted[3] = {51, 102, 153}, colour[3];
    const FastImageMat from = velrix_mat_u8(3, 1, 1, 0, converted);
    const FastImageMat to = velrix_mat_u8(3, 1, 1, 0, colour);
    ASSERT_EQ((hsv ? velrix_hsv_to_bgr24 : velrix_lab_to_bgr24)(&from, &to), 0);
    std::vector<uint8_t> in = tone_kit::ToBgr(tone_kit::Photo256()), out(in.size());
    gx_image_t a = Bgr(in, 256, 256), b = Bgr(out, 256, 256);
    ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 3, 1.0f), 0);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], colour[i % 3]) << i;
  }
}

// An alpha table and picture: each pixel whose mean level's entry is 0 takes
// the alpha picture's colour, one whose entry is 1 keeps the filtered colour.
// The rows' channels differ, so only their mean decides: 130 is past the
// table's step at 128 though its blue is not, 120 is short of it though its
// red is past.
TEST(ToneMap, AlphaTableChoosesBetweenThePictureAndTheAlphaImage) {
  // An identity table at full strength makes the filtered colour equal to the input, so a kept
  // pixel can be compared with its source directly.
  std::vector<uint8_t> identity(256 * 3);
  for (int v = 0; v < 256; ++v)
    for (int c = 0; c < 3; ++c) identity[v * 3 + c] = static_cast<uint8_t>(v);
  // The entries are the byte values 0 and 1, not the digits: levels 0 to 127 hold 0 and levels 128
  // to 255 hold 1.
  std::string alphaTable(256, '\0');
  for (int v = 128; v < 256; ++v) alphaTable[v] = '\1';
  std::vector<uint8_t> rgb(4 * 4 * 3);
  // One solid colour, so fitting the 4 x 4 picture to the 8 x 6 output cannot change its values.
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 10, rgb[i + 1] = 20, rgb[i + 2] = 30;
  Style style(StylePackage({{"Lookuptable", {LookupFile(256, 0, tone_kit::AsString(identity))}},
                            {"AlphaLookuptable", {alphaTable}},
                            {"Alpha", {tone_kit::Png(4, 4, rgb)}}}));
  // Rows alternate dark (B, G, R 110, 120, 130) and light (90, 130, 170).
  const int width = 8, height = 6;
  // The means are (110 + 120 + 130) / 3 = 120 and (90 + 130 + 170) / 3 = 130, one on each side of
  // the step.
  const uint8_t dark[3] = {110, 120, 130}, light[3] = {90, 130, 170};
  std::vector<uint8_t> in(width * height * 3), out(in.size());
  // A row is 24 bytes, so i / 24 is the row number: even rows are dark, odd rows light.
  for (size_t i = 0; i < in.size(); ++i) in[i] = ((i / (width * 3)) % 2 ? light : dark)[i % 3];
  gx_image_t a = Bgr(in, width, height), b = Bgr(out, width, height);
  ASSERT_EQ(dovoradad::tone_map_process(style.record, &a, &b, 2, 1.0f), 0);
  // The alpha PNG was written as R, G, B (10, 20, 30), so it appears reversed in the B, G, R
  // output.
  const uint8_t alphaBgr[3] = {30, 20, 10};
  for (size_t i = 0; i < out.size(); ++i) {
    const bool lit = (i / (width * 3)) % 2 == 1;
    ASSERT_EQ(out[i], lit ? light[i % 3] : alphaBgr[i % 3]) << i;
  }
}

TEST(ToneMap, RefusalsLeaveTheOutputAlone) {
  Style style(tone_kit::Style1d(0, true));
  // This package and the next one load successfully; it is processing that must refuse them. Here
  // 48 bytes match the 16 declared entries, so the file is consistent and only the entry count is
  // unsuitable.
  Style short1d(StylePackage({{"Lookuptable", {LookupFile(16, 0, std::string(48, 'a'))}}}));
  // 100 lies between 4^3 = 64 and 5^3 = 125, so no whole number of tiles fits. The PNG does match
  // the declared side, with 100 x 100 x 3 = 30000 bytes.
  Style oddSquare(StylePackage({{"Lookuptable", {LookupFile(100, 6)}},
                                {"LookuptablePNG", {tone_kit::Png(100, 100, std::vector<uint8_t>(30000, 5))}}}));
  // The outputs start filled with 7, a value unlike the input's 90, so any write before a refusal
  // is noticed.
  std::vector<uint8_t> in(8 * 8 * 3, 90), out(8 * 8 * 3, 7), wide(9 * 8 * 3, 7);
  gx_image_t a = Bgr(in, 8, 8), b = Bgr(out, 8, 8);
  // The copies of b share the pixels of out, so a write through rgb or shortRows would show in the
  // check on out.
  gx_image_t other = Bgr(wide, 9, 8), rgb = b, shortRows = Bgr(out, 8, 8, 23), nullPixels = b;
  rgb.pixel_format = GX_PIX_FMT_RGB888;
  nullPixels.data = nullptr;
  // NaN has its own case because it compares false with both limits, so a check that only rejects
  // values below 0 or above 1 would let it through.
  const struct {
    const char* name;
    ToneMapStyle* style;
    gx_image_t* output;
    float strength;
  } cases[] = {{"null style", nullptr, &b, 1.0f},      {"null output", style.record, nullptr, 1.0f},
               {"null pixels", style.record, &nullPixels, 1.0f},
               {"sizes differ", style.record, &other, 1.0f},
               {"format", style.record, &rgb, 1.0f},  {"short rows", style.record, &shortRows, 1.0f},
               {"NaN strength", style.record, &b, NAN}, {"strength 1.5", style.record, &b, 1.5f},
               {"16 entries", short1d.record, &b, 1.0f},
               {"side no cube", oddSquare.record, &b, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dovoradad::tone_map_process(c.style, &a, c.output, 2, c.strength), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 7));
  }
  // An input whose rows are a byte short of its width is refused as well.
  gx_image_t shortInput = Bgr(in, 8, 8, 23);
  EXPECT_EQ(dovoradad::tone_map_process(style.record, &shortInput, &b, 2, 1.0f), -1);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 7));
  // The raw-byte entry refuses the same arguments.
  for (const float strength : {NAN, 1.5f, -0.5f})
    EXPECT_EQ(dovoradad::tone_map_process_table(style.record, out.data(), 8, 8, 2, strength), -1) << strength;
  EXPECT_EQ(dovoradad::tone_map_process_table(style.record, nullptr, 8, 8, 2, 1.0f), -1);
  EXPECT_EQ(dovoradad::tone_map_process_table(style.record, out.data(), 0, 8, 2, 1.0f), -1);
  EXPECT_EQ(dovoradad::tone_map_process_table(nullptr, out.data(), 8, 8, 2, 1.0f), -1);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 7));
  // A record whose table failed to read keeps its colour space but holds no
  // entries: both entries refuse it.
  for (const int space : {2, 3, 5}) {
    SCOPED_TRACE(space);
    // A header with N = 0 and no data: the colour space can be read, but there is no table.
    const std::string package = StylePackage({{"Lookuptable", {LookupFile(0, space)}}});
    ToneMapStyle* empty = nullptr;
    EXPECT_FALSE(dovoradad::tone_map_create_from_buffer(
        &empty, reinterpret_cast<const uint8_t*>(package.data()), package.size()));
    // A failed load still leaves a record here, which is why the loop destroys it. ASSERT stops
    // the test before the calls below would get a null record and return -1 for a different
    // reason.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(dovoradad::tone_map_process(empty, &a, &b, 2, 1.0f), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 7));
    // The raw-byte call returns -1 for space 5 but 0 for spaces 2 and 3. Its buffer is out itself,
    // so the next check shows that the bytes stay as they were in either case.
    EXPECT_EQ(dovoradad::tone_map_process_table(empty, out.data(), 8, 8, 2, 1.0f), space == 5 ? -1 : 0);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 7));
    dovoradad::tone_map_destroy(&empty);
  }
  // Without a place for the record or bytes to read, nothing loads.
  const std::string package = tone_kit::Style1d(0, true);
  const auto* bytes = reinterpret_cast<const uint8_t*>(package.data());
  EXPECT_FALSE(dovoradad::tone_map_create_from_buffer(nullptr, bytes, package.size()));
  EXPECT_FALSE(dovoradad::tone_map_create_from_file(nullptr, "style"));
  // One pointer serves three failed loads, with a destroy after each to release whatever the
  // loader may have left in it.
  ToneMapStyle* record = nullptr;
  EXPECT_FALSE(dovoradad::tone_map_create_from_buffer(&record, nullptr, package.size()));
  dovoradad::tone_map_destroy(&record);
  EXPECT_FALSE(dovoradad::tone_map_create_from_buffer(&record, bytes, 0));
  dovoradad::tone_map_destroy(&record);
  EXPECT_FALSE(dovoradad::tone_map_create_from_file(&record, nullptr));
  dovoradad::tone_map_destroy(&record);
}

}  // namespace
