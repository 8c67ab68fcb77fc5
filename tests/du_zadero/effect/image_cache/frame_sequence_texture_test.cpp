// The frame-sequence texture on a surfaceless GL context: frame stepping by
// time and frame rate, RGBA and ETC2 uploads read back, short compressed
// frames refused.
#include "effect/image_cache/frame_sequence_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"

namespace {

using dovoradad::ZipManager;
using dovoradad::ar::GXFrameSequenceTexture;

// A 4 x 4 block takes 8 bytes in the first format and 16 in the second, and the expected sizes
// below rest on that.
constexpr uint32_t kEtc2Rgb = 0x9274, kEtc2RgbaEac = 0x9278;

// Solid blocks: every channel 138, alpha 255.
using dz_test::SolidEtc2RgbBlock;
using dz_test::SolidEtc2RgbaBlock;

// Loads three in-memory packages, which the tests pick by passing "bg", "etc" or "rgb" to
// setSequenceName. A fatal failure in SetUp makes gtest skip the test body.
class FrameSequenceTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    zip_.reset(new ZipManager());
    dz_test::Members members = {{"bg/bg.json", "{}"}};
    // Each frame has its own width, 1, 2 or 3 pixels, so a picture read back also tells which
    // frame was uploaded.
    for (int i = 0; i < 3; ++i)
      members.push_back({"bg/bg/bg_00" + std::to_string(i) + ".png", dz_test::PatternPng(i + 1, 2)});
    std::string block;
    // Four 16-byte blocks, 64 bytes, cover 2 x 2 blocks.
    for (int i = 0; i < 4; ++i) block += SolidEtc2RgbaBlock();  // 8 x 8
    dz_test::Members etc = {{"etc/etc.json", "{}"},
                                  {"etc/etc/etc_000.pvr", block},
                                  {"etc/etc/etc_001.pvr", SolidEtc2RgbaBlock()}};  // short for 8 x 8
    dz_test::Members rgb = {{"rgb/rgb.json", "{}"}, {"rgb/rgb/rgb_000.pvr", SolidEtc2RgbBlock()}};
    for (dz_test::Members* package : {&members, &etc, &rgb}) {
      std::string name;
      ASSERT_EQ(zip_->LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(*package)), name, 1,
                                            -1.0f),
                0);
    }
  }
  std::unique_ptr<ZipManager> zip_;
};

TEST_F(FrameSequenceTest, StepsByTimeAndUploadsTheFrame) {
  struct Case {
    uint32_t fps;
    float dt;
    std::vector<int> indexes;
  } cases[] = {
      {0, 16.0f, {1, 2, 0, 1}},     // no frame rate: a frame per call
      {25, 0.0f, {1, 2, 0}},        // no time: the same
      {25, 16.0f, {0, 0, 1, 1, 1, 2}},  // 48 > 40 on the third call, then from 0
      {25, -5.0f, {1, 2}},          // negative time counts as none
  };
  for (const Case& c : cases) {
    // The label is fps * 1000 + dt, so the rows read 16, 25000, 25016 and 24995.
    SCOPED_TRACE(c.fps * 1000 + c.dt);
    // A new object for each row, so that neither the index nor the gathered time carries over.
    GXFrameSequenceTexture sequence(zip_.get());
    sequence.setSequenceName("bg");
    sequence.setFrameCount(3);
    sequence.setFPS(c.fps);
    sequence.setFormat(GL_RGBA);
    for (const int expected : c.indexes) {
      const uint32_t texture = sequence.getTexture(zip_.get(), c.dt);
      // Stepping comes before the upload: with no wait the first call already gives frame 1, and
      // frame 0 shows only after the wrap. At 25 fps a frame lasts 1000 / 25 = 40 ms, so the first
      // two calls stay on frame 0 and must still return a texture.
      ASSERT_EQ(sequence.getCurrentIndex(), expected);
      ASSERT_NE(texture, 0u);
      // bg_00i.png is (i + 1) x 2.
      const std::vector<unsigned char> want = dz_test::PatternPixels(expected + 1, 2);
      EXPECT_EQ(dz_test::ReadTexture(texture, expected + 1, 2),
                std::vector<uint8_t>(want.begin(), want.end()));
    }
  }
}

// Each bad value follows a good one, so the checks show that the earlier value is kept.
TEST_F(FrameSequenceTest, SettersRefuseBadValues) {
  GXFrameSequenceTexture sequence(zip_.get());
  sequence.setFrameCount(4);
  sequence.setFrameCount(0);
  sequence.setOriginSize(64.0f, 32.0f);
  // The pair is refused as a whole: the valid 5 must not replace the height of 32.
  sequence.setOriginSize(-1.0f, 5.0f);
  // NAN compares false with everything, so a plain "less than zero" test would let it through.
  sequence.setOriginSize(NAN, 5.0f);
  EXPECT_EQ(sequence.getOriginWidth(), 64);
  EXPECT_EQ(sequence.getOriginHeight(), 32);
  sequence.setSequenceName("bg");
  sequence.setFormat(GL_RGBA);
  // The package has no picture for index 3, yet the index must still pass through it, so the
  // returned textures are not checked.
  for (int i = 1; i <= 5; ++i) sequence.getTexture(zip_.get(), 0.0f);
  EXPECT_EQ(sequence.getCurrentIndex(), 1);  // frame count 4 kept: 1, 2, 3, 0, 1
  // Partial blocks round up: 5 x 4 needs 2 x 1 blocks of 8 bytes.
  EXPECT_EQ(GXFrameSequenceTexture::CompressedSize(kEtc2Rgb, 5, 4), 16u);
  EXPECT_EQ(GXFrameSequenceTexture::CompressedSize(kEtc2RgbaEac, 8, 8), 64u);
  // A format that is not block-compressed gives 0.
  EXPECT_EQ(GXFrameSequenceTexture::CompressedSize(GL_RGBA, 8, 8), 0u);
}

TEST_F(FrameSequenceTest, CompressedFramesUploadAndShortOnesAreSkipped) {
  struct Case {
    const char* name;
    uint32_t format;
    int side;
    bool uploads;
  } cases[] = {{"etc", kEtc2RgbaEac, 8, true}, {"rgb", kEtc2Rgb, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GXFrameSequenceTexture sequence(zip_.get());
    sequence.setSequenceName(c.name);
    sequence.setFormat(c.format);
    // With one frame the step wraps back to 0, so the complete frame 000 is the one uploaded.
    sequence.setFrameCount(1);
    sequence.setCurrentSize(static_cast<float>(c.side), static_cast<float>(c.side));
    const uint32_t texture = sequence.getTexture(zip_.get(), 0.0f);
    ASSERT_NE(texture, 0u);
    // ETC2 textures are not colour-renderable, so they cannot be read back through a framebuffer
    // of their own.
    const std::vector<uint8_t> pixels = dz_test::SampleTexture(texture, c.side, c.side);
    for (size_t i = 0; i < pixels.size(); ++i)
      EXPECT_NEAR(pixels[i], i % 4 == 3 ? 255 : 138, 1) << i;
  }
  // Frame 1 of "etc" holds one block where 8 x 8 needs four: never uploaded.
  GXFrameSequenceTexture sequence(zip_.get());
  sequence.setSequenceName("etc");
  sequence.setFormat(kEtc2RgbaEac);
  sequence.setCurrentSize(8.0f, 8.0f);
  // Must be in place before getTexture, which writes the message checked below.
  dz_test::LogCapture log;
  EXPECT_EQ(sequence.getTexture(zip_.get(), 0.0f), 0u);  // frame 1 first
  EXPECT_EQ(sequence.getCurrentIndex(), 1);
  EXPECT_NE(log.text().find("needs 64"), std::string::npos);
}

}  // namespace
