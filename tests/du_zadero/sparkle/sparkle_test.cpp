// The sparkle module on synthetic light masks (placement, spacing, refresh,
// animation, quads, draw lists) and its renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/module/package_manager.h"
#include "effect/playback_params.h"
#include "gl_test_fixture.h"
#include "sparkle/sparkle_module.h"
#include "sparkle/sparkle_renderer.h"

namespace {

using namespace dovoradad::ar::effect;

double g_now = 0.0;
double TestClock() { return g_now; }

// A W x H RGBA light mask, all dark; spots set with Light().
struct LightMask {
  std::shared_ptr<gx_image_t> image = std::make_shared<gx_image_t>();
  std::vector<uint8_t> pixels;
  LightMask(int w, int h) : pixels(static_cast<size_t>(w) * h * 4, 0) {
    image->data = pixels.data();
    image->pixel_format = GX_PIX_FMT_RGBA8888;
    image->width = w;
    image->height = h;
    image->stride = w * 4;
  }
  void Light(int row, int column, uint8_t value, uint8_t r = 255, uint8_t g = 128, uint8_t b = 0) {
    uint8_t* p = &pixels[(static_cast<size_t>(row) * image->width + column) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = value;
  }
};

const char* kSheet =
    R"({"sheetWidth":64,"sheetHeight":48,"spriteWidth":8,"spriteHeight":4,"rowNum":4,"colNum":3,)"
    R"("sheetImage":"s.png","sparkleNum":9,"sparkleFPS":25})";

// A module with one sheet, playing, on the mask.
std::unique_ptr<GXSparkleFilterModule> Playing(const std::string& part, LightMask& mask) {
  auto m = std::make_unique<GXSparkleFilterModule>(nullptr, nullptr);
  m->setClock(&TestClock);
  EXPECT_EQ(m->parseJson(Json::parse(part), "3.0"), 0);
  m->setLightMask(mask.image);
  m->updateInstances(nullptr);
  GXEventList events;
  GXPlayingParam play;
  EXPECT_EQ(m->setInstanceState(GX_STATE_PLAYING, &play, events, 0), 0);
  EXPECT_EQ(events.size(), 1u);
  if (!events.empty()) {
    EXPECT_EQ(static_cast<const GXAnimeEvent&>(*events[0]).targetId, 0);  // the module's one instance
  }
  return m;
}

// A part of one 8 x 8 sheet of one sprite, with one more sheet key.
std::string OneSpriteSheet(const std::string& key, const char* value) {
  return std::string(R"({"sparkleSheets":[{"sheetWidth":8,"sheetHeight":8,"spriteWidth":8,"spriteHeight":8,)") +
         R"("rowNum":1,"colNum":1,"sheetImage":"s.png","sparkleNum":1,")" + key + "\":" + value + "}]}";
}

int Update(GXSparkleFilterModule& m) {
  GXEventList events;
  return m.update(1, 64, 64, nullptr, events, 0, 40.0f);
}

TEST(SparkleModule, ParsingAndStates) {
  auto m = std::make_unique<GXSparkleFilterModule>(nullptr, nullptr);
  const std::string bad = std::string(R"({"coreRadius":3,"sparkleSheets":[)") + kSheet + "," +
                          R"({"sheetWidth":8,"sheetHeight":8,"spriteWidth":8,"spriteHeight":8,"rowNum":1,"colNum":0}]})";
  dz_test::LogCapture log;
  EXPECT_EQ(m->parseJson(Json::parse(bad), "3.0"), -4);
  EXPECT_NE(log.text().find("sheet col num error"), std::string::npos);
  EXPECT_EQ(m->sheetCount(), 1);  // the sheet before the failing one stays
  EXPECT_EQ(m->coreRadius(), 3);
  EXPECT_FLOAT_EQ(m->sheets()[0].frameInterval, 40.0f);
  EXPECT_FLOAT_EQ(m->sheets()[0].densityFactor, 1.0f);
  SparkleDrawData data;
  EXPECT_EQ(m->getSheetDrawData(1, data), -4);
  EXPECT_EQ(m->getSheetThreshold(4), 0.0f);
  EXPECT_FLOAT_EQ(m->getSheetThreshold(0), 0.12f);
  // No light mask: no state, and updates refuse.
  m->updateInstances(nullptr);
  EXPECT_TRUE(m->instanceStates().empty());
  EXPECT_EQ(Update(*m), 0);  // nothing to play yet: no error
  GXEventList events;
  EXPECT_EQ(m->setInstanceState(GX_STATE_PLAYING, nullptr, events, 7), -4);
  LightMask mask(4, 4);
  mask.Light(1, 1, 200);  // a lit spot an invisible module must still leave alone
  m->setLightMask(mask.image);
  m->updateInstances(nullptr);
  ASSERT_NE(m->findInstanceState(0), nullptr);
  EXPECT_EQ(m->findInstanceState(0)->getState(), GX_STATE_INVISIBLE);
  EXPECT_FLOAT_EQ(m->findInstanceState(0)->getFrameInterval(), 1000.0f / 25.0f);  // the default 25 fps
  EXPECT_EQ(Update(*m), 0);  // invisible: nothing placed
  EXPECT_TRUE(m->sheets()[0].sparkles.empty());
  // A mask without pixels refuses the update before anything is read.
  mask.image->data = nullptr;
  EXPECT_EQ(Update(*m), -4);
  EXPECT_NE(log.text().find("no light mask"), std::string::npos);
  mask.image->data = mask.pixels.data();
  m->setLightMask(nullptr);
  m->updateInstances(nullptr);
  EXPECT_TRUE(m->instanceStates().empty());
  // Playing without a sheet: nothing to update.
  {
    LightMask lit(4, 4);
    auto empty = Playing("{}", lit);
    EXPECT_EQ(Update(*empty), -4);
    EXPECT_NE(log.text().find("no sparkle to update"), std::string::npos);
  }
  // A sheet of no sprites would step its frames modulo 0.
  const std::string noSprites =
      R"({"sparkleSheets":[{"sheetWidth":8,"sheetHeight":8,"spriteWidth":8,"spriteHeight":8,"rowNum":1,"colNum":1,)"
      R"("sheetImage":"s.png","sparkleNum":0}]})";
  EXPECT_EQ(m->parseJson(Json::parse(noSprites), "3.0"), -4);
  EXPECT_NE(log.text().find("sparkle sprite count must be greater than zero"), std::string::npos);
}

// A sheet's sprite frames step at 1000 / sparkleFPS ms, 40 ms when the rate
// is not positive; a part's targetFPS of 0 steps the instance every frame;
// the light spots' radii default to 1 and 2.
TEST(SparkleModule, SheetAndInstanceClocksAndDefaultRadii) {
  const struct {
    const char* fps;
    float interval;
  } sheets[] = {{"1", 1000.0f}, {"0.5", 2000.0f}, {"50", 20.0f}, {"0", 40.0f}, {"-5", 40.0f}};
  for (const auto& c : sheets) {
    SCOPED_TRACE(c.fps);
    GXSparkleFilterModule m(nullptr, nullptr);
    ASSERT_EQ(m.parseJson(Json::parse(OneSpriteSheet("sparkleFPS", c.fps)), "3.0"), 0);
    ASSERT_EQ(m.sheetCount(), 1);
    EXPECT_FLOAT_EQ(m.sheets()[0].frameInterval, c.interval);
    EXPECT_EQ(m.coreRadius(), 1);
    EXPECT_EQ(m.surroundRadius(), 2);
  }
  GXSparkleFilterModule m(nullptr, nullptr);
  ASSERT_EQ(m.parseBaseJson(Json::parse(R"({"targetFPS":0})"), "3.0", true), 0);
  LightMask mask(4, 4);
  m.setLightMask(mask.image);
  m.updateInstances(nullptr);
  ASSERT_NE(m.findInstanceState(0), nullptr);
  EXPECT_FLOAT_EQ(m.findInstanceState(0)->getFrameInterval(), 0.0f);
}

TEST(SparkleModule, PlacementSpacingRefreshAndAnimation) {
  g_now = 1000.0;
  LightMask mask(64, 64);
  mask.Light(10, 10, 200);
  mask.Light(11, 13, 150);  // within half a sprite of the brightest: skipped
  mask.Light(20, 40, 100);
  mask.Light(30, 50, 100);  // same value, later pixel: the only candidate of 100
  mask.Light(40, 5, 20);    // below 0.12 x 255
  auto m = Playing(std::string(R"({"sparkleSheets":[)") + kSheet + "]}", mask);
  // The engine asks for the instances on every frame: the playing one stays.
  m->updateInstances(nullptr);
  ASSERT_EQ(Update(*m), 0);
  const auto& sparkles = m->sheets()[0].sparkles;
  ASSERT_EQ(sparkles.size(), 2u);
  EXPECT_EQ(sparkles.count(10), 1u);
  EXPECT_EQ(sparkles.at(30).count(50), 1u);
  const Sparkle& first = sparkles.at(10).at(10);
  EXPECT_EQ(first.lightValue, 200.0f);
  EXPECT_FLOAT_EQ(first.positions[0], 2.0f * ((10 - 4) / 64.0f - 0.5f));
  EXPECT_FLOAT_EQ(first.positions[1], 2.0f * ((10 - 2) / 64.0f - 0.5f));
  SparkleDrawData data;
  ASSERT_EQ(m->getSheetDrawData(0, data), 0);
  EXPECT_EQ(data.positions.size(), 16u);
  EXPECT_EQ(data.colours.size(), 24u);
  EXPECT_EQ(data.indices, (std::vector<uint32_t>{0, 2, 3, 3, 1, 0, 4, 6, 7, 7, 5, 4}));
  // 40 ms later a lit sparkle advances once; earlier it does not.
  g_now += 39.0;
  ASSERT_EQ(Update(*m), 0);
  EXPECT_EQ(m->sheets()[0].sparkles.at(10).at(10).frame, 0);
  g_now += 1.0;
  ASSERT_EQ(Update(*m), 0);
  EXPECT_EQ(m->sheets()[0].sparkles.at(10).at(10).frame, 1);
  // The wall clock set back an hour: the next step comes 40 ms later.
  g_now -= 3600000.0;
  ASSERT_EQ(Update(*m), 0);
  EXPECT_EQ(m->sheets()[0].sparkles.at(10).at(10).frame, 1);
  g_now += 40.0;
  ASSERT_EQ(Update(*m), 0);
  EXPECT_EQ(m->sheets()[0].sparkles.at(10).at(10).frame, 2);
  // A dark frame: every sparkle goes, none is placed.
  std::fill(mask.pixels.begin(), mask.pixels.end(), 0);
  ASSERT_EQ(Update(*m), 0);
  EXPECT_TRUE(m->sheets()[0].sparkles.empty());
}

// The sprites step at the sheet's rate whatever the caller's: a sparkle
// counted its interval from the update that stepped it, so at 30 Hz a 40 ms
// sheet stepped on every other caller frame. And without a clock of its
// own the module follows the engine's frame time (the caller's timestamps
// on a handle that takes them), as every timed part does; it read the wall
// clock. Checked at the caller frames in the middle third of an interval.
TEST(SparkleModule, SpritesStepAtTheSheetRateOnTheEngineClock) {
  for (const bool ownClock : {true, false}) {
    SCOPED_TRACE(ownClock);
    LightMask mask(64, 64);
    mask.Light(10, 10, 200);
    GXPackageManager manager(nullptr, nullptr, nullptr);
    auto m = std::make_unique<GXSparkleFilterModule>(nullptr, &manager);
    if (ownClock) m->setClock(&TestClock);
    ASSERT_EQ(m->parseJson(Json::parse(std::string(R"({"sparkleSheets":[)") + kSheet + "]}"), "3.0"),
              0);
    m->setLightMask(mask.image);
    m->updateInstances(nullptr);
    GXEventList events;
    GXPlayingParam play;
    ASSERT_EQ(m->setInstanceState(GX_STATE_PLAYING, &play, events, 0), 0);
    std::string drawn, due;
    for (int k = 0; k < 45; ++k) {
      const double elapsed = k * 1000.0 / 30.0;
      g_now = 5000.0 + elapsed;
      manager.setCurrentTimeMs(g_now);
      ASSERT_EQ(Update(*m), 0);
      const double position = elapsed / 40.0;
      const double within = position - std::floor(position);
      if (within < 1.0 / 3.0 || within > 2.0 / 3.0) continue;
      drawn += static_cast<char>('0' + m->sheets()[0].sparkles.at(10).at(10).frame);
      due += static_cast<char>('0' + static_cast<long long>(position) % 9);
    }
    EXPECT_EQ(drawn, due);
  }
}

// A sparkle stays while its pixel or one of its eight neighbours inside the
// mask is lit; at the right edge the row below's first pixel is no
// neighbour.
TEST(SparkleModule, ASparkleStaysWhileItOrANeighbourIsLit) {
  struct Case {
    int row, column, litRow, litColumn;
    bool stays;
  } cases[] = {{10, 10, 10, 10, true}, {10, 10, 9, 9, true},   {10, 10, 9, 11, true},  {10, 10, 10, 11, true},
               {10, 10, 11, 11, true}, {10, 10, 11, 9, true},  {10, 10, 10, 9, true},  {10, 10, 9, 10, true},
               {10, 10, 11, 10, true}, {10, 10, 10, 12, false}, {10, 10, 12, 10, false}, {10, 63, 10, 62, true},
               {10, 63, 11, 0, false},  {63, 0, 62, 63, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sparkle at " << c.row << ", " << c.column << ", light at " << c.litRow
                                    << ", " << c.litColumn);
    g_now = 1000.0;
    LightMask mask(64, 64);
    mask.Light(c.row, c.column, 200);
    auto m = Playing(std::string(R"({"sparkleSheets":[)") + kSheet + "]}", mask);
    ASSERT_EQ(Update(*m), 0);
    ASSERT_EQ(m->sheets()[0].sparkles.at(c.row).count(c.column), 1u);
    mask.Light(c.row, c.column, 0);
    mask.Light(c.litRow, c.litColumn, 200);
    ASSERT_EQ(Update(*m), 0);
    const auto& sparkles = m->sheets()[0].sparkles;
    const bool stays = sparkles.count(c.row) != 0 && sparkles.at(c.row).count(c.column) != 0;
    EXPECT_EQ(stays, c.stays);
  }
}

TEST(SparkleModule, DensityColourAndQuads) {
  // "dense" is held within 0..1: spacing factor 1 - 0.95 x dense.
  const struct {
    const char* dense;
    float factor;
  } densities[] = {{"-1", 1.0f}, {"0", 1.0f}, {"0.5", 0.525f}, {"1", 0.05f}, {"3", 0.05f}};
  for (const auto& c : densities) {
    SCOPED_TRACE(c.dense);
    GXSparkleFilterModule m(nullptr, nullptr);
    ASSERT_EQ(m.parseJson(Json::parse(OneSpriteSheet("dense", c.dense)), "3.0"), 0);
    EXPECT_FLOAT_EQ(m.sheets()[0].densityFactor, c.factor);
  }
  LightMask mask(64, 64);
  mask.Light(10, 10, 200, 255, 0, 51);
  mask.Light(10, 11, 199);
  auto dense = Playing(std::string(R"({"sparkleSheets":[)") +
                           R"({"sheetWidth":64,"sheetHeight":48,"spriteWidth":32,"spriteHeight":4,"rowNum":4,)"
                           R"("colNum":3,"sheetImage":"s.png","sparkleNum":9,"dense":1,"useImageColor":true}]})",
                       mask);
  ASSERT_EQ(Update(*dense), 0);
  // Dense 1 spaces sparkles by half of 5 % of a sprite, 0.8 columns of this
  // 32-wide one: the spot a column away is far enough.
  ASSERT_EQ(dense->sheets()[0].sparkles.at(10).size(), 2u);
  const Sparkle& tinted = dense->sheets()[0].sparkles.at(10).at(10);
  EXPECT_FLOAT_EQ(tinted.colour[0], 1.0f);
  EXPECT_FLOAT_EQ(tinted.colour[2], 0.2f);
  EXPECT_EQ(tinted.frame, 0);  // the colour takes red, green and blue only
  // useCountForSize 1 sizes the sprites by their light: 200 is past the
  // largest scale, 2.
  auto counted = Playing(std::string(R"({"useCountForSize":1,"sparkleSheets":[)") + kSheet + "]}", mask);
  ASSERT_EQ(Update(*counted), 0);
  EXPECT_FLOAT_EQ(counted->sheets()[0].sparkles.at(10).at(10).positions[0], 2.0f * ((10 - 8.0f) / 64.0f - 0.5f));

  SparkleSheet sheet;
  sheet.sheetWidth = 64, sheet.sheetHeight = 48, sheet.spriteWidth = 8, sheet.spriteHeight = 4;
  sheet.colNum = 3;
  Sparkle s;
  s.frame = 7;  // cell (2, 1)
  s.lightValue = 31.0f;
  GXSparkleFilterModule::ComputeQuad(sheet, true, 32, 32, 64, 64, s);
  // The cell's four corners, in the order of the quad's corners.
  const float u0 = 16.0f / 64.0f, u1 = 24.0f / 64.0f, v0 = 4.0f / 48.0f, v1 = 8.0f / 48.0f;
  const float cell[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(s.texCoords[i], cell[i]) << i;
  const float scale = 31.0f / (0.12f * 255.0f);
  const float x0 = 2.0f * ((32 - scale * 4.0f) / 64.0f - 0.5f), x1 = 2.0f * ((32 + scale * 4.0f) / 64.0f - 0.5f);
  const float y0 = 2.0f * ((32 - scale * 2.0f) / 64.0f - 0.5f), y1 = 2.0f * ((32 + scale * 2.0f) / 64.0f - 0.5f);
  const float corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(s.positions[i], corners[i]) << i;
  s.lightValue = 200.0f;  // clamped to 2
  GXSparkleFilterModule::ComputeQuad(sheet, true, 32, 32, 64, 64, s);
  EXPECT_FLOAT_EQ(s.positions[2], 2.0f * ((32 + 8.0f) / 64.0f - 0.5f));
  s.lightValue = 10.0f;  // clamped to 0.5
  GXSparkleFilterModule::ComputeQuad(sheet, true, 32, 32, 64, 64, s);
  EXPECT_FLOAT_EQ(s.positions[2], 2.0f * ((32 + 2.0f) / 64.0f - 0.5f));
  sheet.grayThreshold = 0.0f;  // no 0/0: the largest scale
  for (float light : {200.0f, 0.0f}) {
    s.lightValue = light;
    GXSparkleFilterModule::ComputeQuad(sheet, true, 32, 32, 64, 64, s);
    EXPECT_FLOAT_EQ(s.positions[2], 2.0f * ((32 + 8.0f) / 64.0f - 0.5f)) << light;
  }
}

// Where a second spot goes next to a placed brighter one: skipped while it is
// closer than half a sprite (4 rows, 8 columns here: 2 and 4) in both
// directions; the light threshold is 0.12 x 255 = 30.6.
TEST(SparkleModule, SpacingAndThresholdOfPlacement) {
  struct Case {
    int row, column, value;
    bool placed;
  } cases[] = {{11, 13, 150, false}, {9, 7, 150, false},  {12, 10, 150, true}, {8, 10, 150, true},
               {10, 14, 150, true},  {10, 6, 150, true},  {11, 10, 150, false}, {30, 30, 31, true},
               {30, 30, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spot at " << c.row << ", " << c.column << " of " << c.value);
    g_now = 1000.0;
    LightMask mask(64, 64);
    mask.Light(10, 10, 200);
    mask.Light(c.row, c.column, static_cast<uint8_t>(c.value));
    auto m = Playing(std::string(R"({"sparkleSheets":[)") + kSheet + "]}", mask);
    ASSERT_EQ(Update(*m), 0);
    const auto& sparkles = m->sheets()[0].sparkles;
    EXPECT_TRUE(sparkles.count(10) != 0 && sparkles.at(10).count(10) != 0);
    const bool placed = sparkles.count(c.row) != 0 && sparkles.at(c.row).count(c.column) != 0;
    EXPECT_EQ(placed, c.placed);
  }
}

// A spot exactly at the light threshold (0.2 x 255 = 51) is lit: it gets a
// sparkle and keeps it, and the sparkle's frames run 0, 1, 0 on a sheet of
// two.
TEST(SparkleModule, ASpotAtTheThresholdIsLitAndItsFramesWrap) {
  g_now = 1000.0;
  LightMask mask(64, 64);
  mask.Light(10, 10, 51);
  auto m = Playing(std::string(R"({"sparkleSheets":[{"sheetWidth":64,"sheetHeight":48,"spriteWidth":8,)") +
                       R"("spriteHeight":4,"rowNum":1,"colNum":2,"sheetImage":"s.png","sparkleNum":2,)"
                       R"("grayThreshold":0.2}]})",
                   mask);
  for (int frame : {0, 1, 0, 1}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(Update(*m), 0);
    const auto& sparkles = m->sheets()[0].sparkles;
    ASSERT_TRUE(sparkles.count(10) != 0 && sparkles.at(10).count(10) != 0);
    EXPECT_EQ(sparkles.at(10).at(10).frame, frame);
    g_now += 40.0;
  }
}

// The draw lists hold each sparkle's quad once, rebuilt on every update, with
// the sheet cell of its frame; a one-row mask and a mask without a stride
// (packed rows) place too.
TEST(SparkleModule, DrawListsFollowTheSparkles) {
  struct Case {
    int width, height, stride, row, column;
  } cases[] = {{64, 64, 64 * 4, 10, 10}, {64, 1, 64 * 4, 0, 10}, {16, 8, 0, 5, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", stride " << c.stride);
    g_now = 1000.0;
    LightMask mask(c.width, c.height);
    mask.image->stride = c.stride;
    mask.Light(c.row, c.column, 200);
    auto m = Playing(std::string(R"({"sparkleSheets":[)") + kSheet + "]}", mask);
    for (int update = 0; update < 3; ++update) {
      g_now += 40.0;
      ASSERT_EQ(Update(*m), 0);
    }
    const auto& sparkles = m->sheets()[0].sparkles;
    ASSERT_EQ(sparkles.size(), 1u);
    ASSERT_EQ(sparkles.at(c.row).count(c.column), 1u);
    const Sparkle& s = sparkles.at(c.row).at(c.column);
    // Placed, then two steps of 40 ms: frame 2, cell (0, 2) of the 3-column sheet.
    EXPECT_EQ(s.frame, 2);
    SparkleDrawData data;
    ASSERT_EQ(m->getSheetDrawData(0, data), 0);
    ASSERT_EQ(data.positions.size(), 8u);
    ASSERT_EQ(data.texCoords.size(), 8u);
    EXPECT_EQ(data.colours, std::vector<float>(12, 1.0f));
    EXPECT_EQ(data.indices, (std::vector<uint32_t>{0, 2, 3, 3, 1, 0}));
    const float u0 = 0.0f, u1 = 8.0f / 64.0f, v0 = 8.0f / 48.0f, v1 = 12.0f / 48.0f;
    const float cell[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
    const float x0 = 2.0f * ((c.column - 4.0f) / c.width - 0.5f), y0 = 2.0f * ((c.row - 2.0f) / c.height - 0.5f);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(data.texCoords[i], cell[i]) << i;
    EXPECT_FLOAT_EQ(data.positions[0], x0);
    EXPECT_FLOAT_EQ(data.positions[1], y0);
  }
}

class SparkleRendererTest : public dz_test::GLTest {};

TEST_F(SparkleRendererTest, CopiesTheFrameThenDrawsEachSheet) {
  constexpr int kW = 32;
  LightMask mask(kW, kW);
  const std::vector<uint8_t> frame = dz_test::Pattern(kW, kW, 5);
  const GLuint source = dz_test::RawTexture(kW, kW, frame.data());
  const GLuint target = dz_test::RawTexture(kW, kW, nullptr);
  const std::string twoSheets =
      R"({"sparkleSheets":[{"sheetWidth":4,"sheetHeight":4,"spriteWidth":4,"spriteHeight":4,"rowNum":1,"colNum":1,"sheetImage":"a.png","sparkleNum":1},)"
      R"({"sheetWidth":4,"sheetHeight":4,"spriteWidth":4,"spriteHeight":4,"rowNum":1,"colNum":1,"sheetImage":"b.png","sparkleNum":1}]})";
  auto m = Playing(twoSheets, mask);
  ASSERT_EQ(Update(*m), 0);
  SparkleRenderer renderer;
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(m.get(), 0));
  ASSERT_NE(instance, nullptr);
  GXRenderFrameContext context;
  context.inputTexture = source;
  context.outputTexture = target;
  context.width = context.height = kW;
  ASSERT_EQ(instance->render(context), 0);
  EXPECT_EQ(dz_test::ReadTexture(target, kW, kW), frame);  // no sparkles: a copy
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(renderer.sheetTextureCount(m->getModuleId()), 2u);

  // One sheet with a white sprite at half cover (straight alpha 128) on a
  // bright spot: laid over the copy as 128/255 of white and the rest of the
  // frame.
  auto* sprite = new gx_image_t{nullptr, GX_PIX_FMT_RGBA8888, 4, 4, 16, 0.0};
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  for (size_t i = 3; i < white.size(); i += 4) white[i] = 128;
  sprite->data = white.data();
  std::shared_ptr<gx_image_t> image(sprite, [](gx_image_t* p) { delete p; });
  auto lit = Playing(std::string(R"({"sparkleSheets":[{"sheetWidth":4,"sheetHeight":4,"spriteWidth":4,)") +
                         R"("spriteHeight":4,"rowNum":1,"colNum":1,"sheetImage":"a.png","sparkleNum":1}]})",
                     mask);
  const_cast<SparkleSheet&>(lit->sheets()[0]).sheetImage = image;
  mask.Light(16, 16, 255);
  ASSERT_EQ(Update(*lit), 0);
  std::unique_ptr<GXRenderInstance> litInstance(renderer.createInstance(lit.get(), 0));
  // Face culling left on by an earlier pass drops no sprite; the pass leaves
  // the framebuffer and the texture unit as it found them.
  GLint framebufferBefore = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferBefore);
  glEnable(GL_CULL_FACE);
  ASSERT_EQ(litInstance->render(context), 0);
  glDisable(GL_CULL_FACE);
  GLint framebufferAfter = -1, textureAfter = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferAfter);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &textureAfter);
  EXPECT_EQ(framebufferAfter, framebufferBefore);
  EXPECT_EQ(textureAfter, 0);
  EXPECT_EQ(renderer.render(nullptr, kW, kW, source, target), -4);
  const std::vector<uint8_t> out = dz_test::ReadTexture(target, kW, kW);
  const size_t centre = (16 * kW + 16) * 4;
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(out[centre + c], 128.0 + frame[centre + c] * (127.0 / 255.0), 1.5) << c;
  EXPECT_EQ(out[0], frame[0]);  // outside the sprite: the frame
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  renderer.releaseRemoved({}, {m->getModuleId()});
  EXPECT_EQ(renderer.sheetTextureCount(m->getModuleId()), 0u);
  GLuint textures[] = {source, target};
  glDeleteTextures(2, textures);
}

}  // namespace
