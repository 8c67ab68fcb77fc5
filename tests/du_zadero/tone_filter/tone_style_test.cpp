// Style reads: style model packages (version 1 tables, version 2 PNG
// tables), square PNG colour tables, zip styles, and malformed packages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_test_fixture.h"
#include "package_writer.h"
#include "tone_filter/tone_filter.h"
#include "tone_filter/tone_map.h"
#include "tone_filter/tone_style.h"
#include "tone_kit.h"
#include "velrix_colorspace.h"
#include "velrix_image.h"

namespace {

using dovoradad::ar::dynamic_ToneStyle;
using dovoradad::ar::ToneFilter;
using tone_kit::LookupFile;
using tone_kit::Png;
using tone_kit::StylePackage;

// The package is held in a std::string because its bytes may include zeros; the explicit size, not
// a terminator, marks the end.
bool Load(dynamic_ToneStyle& style, const std::string& bytes) {
  return style.loadFromPackageBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ToneStyle, VersionTwoReadsThePngTableElseFallsBack) {
  const std::string square = Png(512, 512, tone_kit::SquareTable(512, true));
  const std::string table = LookupFile(256, 0, tone_kit::AsString(tone_kit::Table1d(0, true)));
  {
    dynamic_ToneStyle style;
    // The last two arguments are the package version. Versions 2.3, 12.1 and 2.0 may use the PNG
    // entry while 10.0 below may not, so the choice is no plain "2 or above" comparison.
    ASSERT_TRUE(Load(style, StylePackage({{"LookuptablePNG", {square}}}, 2, 3)));
    EXPECT_TRUE(style.isPngTable());
    EXPECT_EQ(style.pngSide(), 512);
    EXPECT_EQ(style.tableImage().width, 512);
  }
  {
    // The capture must exist before the load, since the messages checked below are written while
    // the package is read.
    dz_test::LogCapture log;
    dynamic_ToneStyle style;
    // The width is the accepted 512 and only the height is off, so this case turns on squareness
    // alone.
    const std::string wide = Png(512, 256, std::vector<uint8_t>(512 * 256 * 3, 9));
    // The refused PNG does not fail the load: the Lookuptable entry beside it is read instead,
    // which is why the colour space comes out as that table's 0.
    ASSERT_TRUE(Load(style, StylePackage({{"LookuptablePNG", {wide}}, {"Lookuptable", {table}}}, 12, 1)));
    EXPECT_FALSE(style.isPngTable());
    EXPECT_EQ(style.colourSpace(), 0);
    EXPECT_EQ(style.styleName(), "style_test");
    const std::string text = log.text();
    EXPECT_NE(text.find("filter color table is non-square."), std::string::npos);
    EXPECT_NE(text.find("failed to read filter style png image."), std::string::npos);
  }
  {
    // A square PNG of another side than the program's 512 is refused too.
    dynamic_ToneStyle style;
    const std::string small = Png(64, 64, tone_kit::SquareTable(64, false));
    ASSERT_TRUE(Load(style, StylePackage({{"LookuptablePNG", {small}}, {"Lookuptable", {table}}}, 2, 0)));
    EXPECT_FALSE(style.isPngTable());
    // The direct call shows that the PNG read itself refuses the picture. It returns false even
    // though this style already holds the fallback table.
    EXPECT_FALSE(style.loadColorTablePng(reinterpret_cast<const uint8_t*>(small.data()), small.size()));
  }
  {
    dynamic_ToneStyle style;  // 10.0.0 is a version-1 style
    // Both entries are well formed and the picture has the accepted side, so only the version can
    // keep the PNG from being used.
    ASSERT_TRUE(Load(style, StylePackage({{"LookuptablePNG", {square}}, {"Lookuptable", {table}}}, 10, 0)));
    EXPECT_FALSE(style.isPngTable());
    // Loading into a style that holds a table reads nothing.
    EXPECT_TRUE(Load(style, "not a package"));
    // A true result here says that the style has a table, not that the path was opened or valid. A
    // caller who wants another style needs a fresh object.
    EXPECT_TRUE(style.loadFromPackageFile("/nonexistent/style.model"));
  }
}

TEST(ToneStyle, SliceIndexConversionAndMaskSplit) {
  // Slice 0 of N = 2: the pixel at column 1, row 0 is entry 2.
  std::vector<uint8_t> slice0(2 * 2 * 3, 0), slice1(2 * 2 * 3, 0);
  // In the picture's own row order this pixel would be entry 1. Landing at entry 2 (byte 6 of the
  // table) shows that a column steps by N = 2 entries.
  const uint8_t marked[3] = {10, 200, 30};  // R, G, B in the file
  std::memcpy(&slice0[3], marked, 3);
  dynamic_ToneStyle style;
  // The Lookuptable file is a bare header here: it gives N = 2 and space 5, and the colours come
  // from the numbered slices, one N x N picture for each.
  ASSERT_TRUE(Load(style, StylePackage({{"Lookuptable", {LookupFile(2, 5)}},
                                        {"Lookuptable0", {Png(2, 2, slice0)}},
                                        {"Lookuptable1", {Png(2, 2, slice1)}}})));
  uint8_t expected[3];
  // The same colour as `marked` with red and blue exchanged, because the conversion takes BGR. If
  // the reader skipped that exchange, the memcmp below would fail.
  const uint8_t bgr[3] = {30, 200, 10};
  dovoradad::tone::ToneBgrToYcrcb(bgr, expected);
  const auto& table = style.data().table;
  ASSERT_EQ(table.size(), 8u * 3);
  EXPECT_EQ(0, std::memcmp(&table[2 * 3], expected, 3));
  EXPECT_EQ(style.tableImage().height, 4);  // N x N^2

  const uint8_t red[3] = {0, 0, 255};
  uint8_t ycc[3];
  dovoradad::tone::ToneBgrToYcrcb(red, ycc);
  // With the usual weights, Y is 0.299 * 255 = 76.2 and Cb is 128 - 0.564 * 76.2 = 85.0. The high
  // second value and low third fix the output order as Y, Cr, Cb.
  EXPECT_EQ(ycc[0], 76);
  EXPECT_EQ(ycc[1], 255);
  EXPECT_EQ(ycc[2], 85);

  dovoradad::tone::ToneImage mask, pos, neg;
  mask.width = 4;
  mask.height = 1;
  // Each byte is split around 128 and doubled: 200 gives 2 * 72 = 144 in the positive half, 100
  // gives 2 * 28 = 56 in the negative half, and 128 gives 0 in both. The 0 is also expected as 0
  // in both, since 2 * 128 = 256 does not fit a byte.
  mask.pixels = {200, 100, 128, 0, 255, 127, 1, 2, 3, 4, 5, 6};
  dovoradad::tone::SplitToneMask(mask, pos, neg);
  const std::vector<uint8_t> p = {144, 0, 0, 0, 254, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> n = {0, 56, 0, 0, 0, 2, 254, 252, 250, 248, 246, 244};
  EXPECT_EQ(pos.pixels, p);
  EXPECT_EQ(neg.pixels, n);
}

// The slices' conversion is the colour kernel's own, for every colour.
TEST(ToneStyle, SliceConversionIsTheYcrcbKernel) {
  // One 256 x 256 picture holds every blue and green pair for a single red, so 256 rounds cover
  // all 16,777,216 colours while the two buffers are reused.
  std::vector<uint8_t> bgr(256 * 256 * 3), kernel(bgr.size());
  for (int r = 0; r < 256; ++r) {
    for (size_t i = 0; i < bgr.size(); i += 3) {
      // `i` counts bytes, so i / 3 is the pixel: pixel 258 has blue 258 % 256 = 2 and green 258 /
      // 256 = 1.
      bgr[i] = static_cast<uint8_t>(i / 3 % 256);
      bgr[i + 1] = static_cast<uint8_t>(i / 3 / 256);
      bgr[i + 2] = static_cast<uint8_t>(r);
    }
    const FastImageMat from = velrix_mat_u8(3, 256, 256, 0, bgr.data());
    const FastImageMat to = velrix_mat_u8(3, 256, 256, 0, kernel.data());
    ASSERT_EQ(velrix_bgr24_to_ycrcb(&from, &to), 0);
    for (size_t i = 0; i < bgr.size(); i += 3) {
      uint8_t ycc[3];
      dovoradad::tone::ToneBgrToYcrcb(&bgr[i], ycc);
      // The assertion stops at the first differing colour instead of printing millions; its
      // message gives the red value and the pixel number.
      ASSERT_EQ(std::memcmp(ycc, &kernel[i], 3), 0) << r << " " << i / 3;
    }
  }
}

TEST(ToneStyle, OptionalEntriesAndSeveralFiles) {
  const std::string first = LookupFile(256, 0, tone_kit::AsString(tone_kit::Table1d(0, true)));
  // 900 bytes are exactly 300 * 3, so this table is well formed and is passed over only because it
  // comes second.
  const std::string second = LookupFile(300, 0, std::string(900, '\x7f'));
  dynamic_ToneStyle style;
  // The alpha table is too short and the mask cannot be decoded, yet the load succeeds: an
  // unusable optional entry is left empty and does not refuse the style.
  ASSERT_TRUE(Load(style, StylePackage({{"Lookuptable", {first, second}},
                                        {"AlphaLookuptable", {std::string(100, '\1')}},
                                        {"Mask", {"not an image"}}})));
  EXPECT_EQ(style.tableSize(), 256);  // the first file only
  // substr(8) drops the file's header, N and the colour space, leaving the table bytes.
  EXPECT_EQ(tone_kit::AsString(style.data().table), first.substr(8));
  // So too when the first is of a space no program draws and fills no table.
  dynamic_ToneStyle unknownFirst;
  // The usable second file is not tried as a replacement, so the style reports space 9 with an
  // empty table.
  ASSERT_TRUE(Load(unknownFirst, StylePackage({{"Lookuptable", {LookupFile(4, 9), first}}})));
  EXPECT_EQ(unknownFirst.data().colourSpace, 9);
  EXPECT_TRUE(unknownFirst.data().table.empty());
  EXPECT_TRUE(style.data().alphaTable.empty());  // shorter than 256 bytes
  EXPECT_TRUE(style.data().positiveMask.empty());
  dynamic_ToneStyle withAlpha;
  // The alpha entry is longer than needed and only its first 256 bytes are kept. Of the two masks
  // the 8 x 4 one is used, and both halves take its size.
  ASSERT_TRUE(Load(withAlpha, StylePackage({{"Lookuptable", {first}},
                                            {"AlphaLookuptable", {std::string(300, '\1')}},
                                            {"Mask", {tone_kit::MaskPng(8, 4), tone_kit::MaskPng(2, 2)}}})));
  EXPECT_EQ(withAlpha.data().alphaTable.size(), 256u);
  EXPECT_EQ(withAlpha.maskPosImage().width, 8);
  EXPECT_EQ(withAlpha.maskNegImage().height, 4);
  // 23 bytes that read as a headerless picture of 6168 x 6168 (found by the
  // style fuzzer): refused from the header, not decoded; the style keeps no
  // mask.
  const std::string bomb("\x11\x00\x02\x00\x00\x18\x18\x18\x18\x18\x18\x18\x18\x18"
                         "\x18\x18\x18\x18\x18\x18\x01\x00\x00",
                         23);
  // Each entry gets its own package, so a picture accepted through one path cannot hide behind a
  // refusal in the other.
  for (const char* entry : {"Mask", "Alpha"}) {
    const std::string package = StylePackage({{"Lookuptable", {first}}, {entry, {bomb}}});
    dynamic_ToneStyle huge;
    ASSERT_TRUE(Load(huge, package));
    EXPECT_TRUE(huge.data().positiveMask.empty());
    EXPECT_TRUE(huge.data().alphaImage.pixels.empty());
    // The tone map reader parses the same bytes separately and must agree with the style that the
    // package is usable.
    dovoradad::ToneMapStyle* record = nullptr;
    EXPECT_TRUE(dovoradad::tone_map_create_from_buffer(
        &record, reinterpret_cast<const uint8_t*>(package.data()), package.size()));
    dovoradad::tone_map_destroy(&record);
  }
}

TEST(ToneStyle, MalformedPackagesAreRefusedByBothReaders) {
  // 27 bytes of pixels, short of the 4 * 4 * 3 = 48 that a slice needs when N is 4.
  const std::string tiny = Png(3, 3, std::vector<uint8_t>(27, 1));
  // Paired with N = 32 below, while the 32-sided picture is paired with N = 64, so a side mismatch
  // is tried in both directions.
  const std::string png64 = Png(64, 64, tone_kit::SquareTable(64, false));
  const std::string png32 = Png(32, 32, std::vector<uint8_t>(32 * 32 * 3, 1));
  // Several cases sit one byte under a limit: N = 256 in space 1 takes 768 bytes and gets 767, and
  // 1199 is one under 100 * 12. With N = 2^30, N * 3 already exceeds a signed 32-bit integer and N
  // cubed exceeds 64 bits, so a size check must not wrap round to a small number.
  const struct Case {
    const char* name;
    std::string package;
  } cases[] = {
      {"short header", StylePackage({{"Lookuptable", {"\x01\x00\x00"}}})},
      {"N -1", StylePackage({{"Lookuptable", {LookupFile(-1, 0, std::string(30, 'a'))}}})},
      {"N 2^30 space 0", StylePackage({{"Lookuptable", {LookupFile(1 << 30, 0, "abc")}}})},
      {"N past the file", StylePackage({{"Lookuptable", {LookupFile(256, 1, std::string(767, 'a'))}}})},
      {"curves past the file", StylePackage({{"Lookuptable", {LookupFile(100, 2, std::string(1199, 'a'))}}})},
      {"N 2^30 space 5", StylePackage({{"Lookuptable", {LookupFile(1 << 30, 5)}}})},
      {"N 300 space 5", StylePackage({{"Lookuptable", {LookupFile(300, 5)}}})},
      {"short slice", StylePackage({{"Lookuptable", {LookupFile(4, 5)}},
                                    {"Lookuptable0", {tiny}}, {"Lookuptable1", {tiny}},
                                    {"Lookuptable2", {tiny}}, {"Lookuptable3", {tiny}}})},
      {"slice a row short", StylePackage({{"Lookuptable", {LookupFile(2, 5)}},
                                          {"Lookuptable0", {Png(2, 1, std::vector<uint8_t>(6, 1))}},
                                          {"Lookuptable1", {Png(2, 1, std::vector<uint8_t>(6, 1))}}})},
      {"missing slice", StylePackage({{"Lookuptable", {LookupFile(2, 5)}}, {"Lookuptable0", {tiny}}})},
      {"space 6 side differs", StylePackage({{"Lookuptable", {LookupFile(64, 6)}}, {"LookuptablePNG", {png32}}})},
      {"space 6 taller than the picture", StylePackage({{"Lookuptable", {LookupFile(32, 6)}}, {"LookuptablePNG", {png64}}})},
      {"space 6 no picture", StylePackage({{"Lookuptable", {LookupFile(64, 6)}}})},
      {"no table", StylePackage({{"Mask", {tiny}}})},
      {"not a package", "GXEF but nothing else"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dynamic_ToneStyle style;
    EXPECT_FALSE(Load(style, c.package));
    // Nothing half-read is held: a later load would take it for a table.
    EXPECT_FALSE(style.hasTable());
    dovoradad::ToneMapStyle* record = nullptr;
    EXPECT_FALSE(dovoradad::tone_map_create_from_buffer(
        &record, reinterpret_cast<const uint8_t*>(c.package.data()), c.package.size()));
    // Destroy runs after a failed create as well, and takes the pointer's address so that it can
    // leave it null. The check after it therefore covers the pair of calls, not create alone.
    dovoradad::tone_map_destroy(&record);
    EXPECT_EQ(record, nullptr);
  }
  // A colour space no program draws still reads; drawing refuses it.
  dynamic_ToneStyle unknown;
  // The file is a bare header with no table bytes, and unlike space 5 it needs no slices beside
  // it.
  EXPECT_TRUE(Load(unknown, StylePackage({{"Lookuptable", {LookupFile(1, 4)}}})));
  EXPECT_EQ(unknown.colourSpace(), 4);
}

TEST(ToneStyle, ZipStylesPickTheFirstPartAndFallBackToTheModel) {
  const std::string square = Png(512, 512, tone_kit::SquareTable(512, true));
  const std::string model = tone_kit::Style1d(0, true);
  auto load = [](ToneFilter& f, const std::string& zip) {
    return f.loadStyleBuffer(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  };
  {
    ToneFilter f;
    // "b" is written first but "a" must win, so parts are taken in key order. Choosing "b" would
    // show up twice: its picture is not in the archive, and its strength is 0.7.
    ASSERT_TRUE(load(f, tone_kit::ZipStyle(
                            R"({"b":{"colorTable":"missing.png","strength":0.7},"a":{"colorTable":"t.png","strength":0.3}})",
                            {{"t.png", square}})));
    EXPECT_TRUE(f.style()->isPngTable());
    EXPECT_FLOAT_EQ(f.strength(), 0.3f);
  }
  {
    dz_test::LogCapture log;
    ToneFilter f;
    const std::string wide = Png(512, 256, std::vector<uint8_t>(512 * 256 * 3, 1));
    // The part names both a table and a model; the table is tried first, and its refusal leads to
    // the model instead of failing the load.
    ASSERT_TRUE(load(f, tone_kit::ZipStyle(R"({"a":{"colorTable":"t.png","modelName":"m.model"}})",
                                           {{"t.png", wide}, {"m.model", model}})));
    EXPECT_FALSE(f.style()->isPngTable());
    EXPECT_EQ(f.style()->colourSpace(), 0);
    EXPECT_NE(log.text().find("filter color table is non-square."), std::string::npos);
  }
  // In turn: a part naming neither table nor model, no parts, an array in place of an object, and
  // a model the archive does not hold. The archive contains m.model each time, so a model that no
  // part names must not be picked up.
  for (const char* parts : {R"({"a":{"strength":0.5}})", R"({})", R"([1])",
                            R"({"a":{"modelName":"absent.model"}})"}) {
    SCOPED_TRACE(parts);
    ToneFilter f;
    EXPECT_FALSE(load(f, tone_kit::ZipStyle(parts, {{"m.model", model}})));
  }
  // A file named .ZIP is a zip style.
  dz_test::TempFile file(tone_kit::ZipStyle(R"({"a":{"modelName":"m.model"}})", {{"m.model", model}}),
                         ".ZIP");
  ToneFilter f;
  EXPECT_TRUE(f.loadStyleFile(file.path().c_str()));
  // 256 entries show that the table came from the model inside the archive.
  EXPECT_EQ(f.style()->tableSize(), 256);
  ToneFilter missing;
  EXPECT_FALSE(missing.loadStyleFile("/nonexistent/x.zip"));
  // No bytes are no style: an empty file, an empty range, a null pointer
  // with a length.
  dz_test::TempFile empty("", ".model");
  EXPECT_FALSE(missing.loadStyleFile(empty.path().c_str()));
  const uint8_t byte = 0;
  // Pointer and length are each tried as the only thing lacking, then both together. `missing` can
  // be reused throughout because none of its earlier loads succeeded.
  const std::pair<const uint8_t*, uint64_t> ranges[] = {{nullptr, 0}, {nullptr, 4}, {&byte, 0}};
  for (const auto& [data, length] : ranges) EXPECT_FALSE(missing.loadStyleBuffer(data, length)) << length;
}

}  // namespace
