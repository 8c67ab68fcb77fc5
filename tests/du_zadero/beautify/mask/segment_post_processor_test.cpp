// The segmentation post-processor against CPU models: raw copies, decay,
// blur and threshold mapping, histories per kind and face, and the sky
// refine from a refine blob.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "beautify/mask/segment_post_processor.h"
#include "beautify_kit.h"
#include "gl_test_fixture.h"
#include "human_action/segment/segment_refine_param.h"
#include "log_capture.h"

namespace segment_post_processor_test {
namespace {

using namespace beautify_test;
using dovoradad::beautify::SegmentPostProcessor;
// The tests expect the thresholds to invert hair and leave sky as it is, and a refine blob to be
// taken for sky but not for hair, so these two kinds reach both branches.
constexpr uint64_t kHair = 0x20000000ULL, kSky = 0x1000000000000000ULL;
// The sides differ, so code that swaps width and height, or forgets to on a quarter turn, gives a
// visibly different picture.
constexpr int W = 12, H = 8;

class SegmentPostProcessorTest : public dz_test::GLTest {
 protected:
  // The base is set up first and torn down last, so the texture is created and deleted between the
  // two.
  void SetUp() override {
    GLTest::SetUp();
    texture = MakeEmptyTexture(W, H);
  }
  void TearDown() override {
    DeleteTexture(texture);
    GLTest::TearDown();
  }
  // Format 6 is the one process accepts; RefusedInputs passes 5 and expects -1. Each target wraps
  // the same texture, so a result has to be read with Out() before the next call draws over it.
  du_zadero_texture_t Target(int format = 6) { return {texture, W, H, format}; }
  Pixels Out() { return Read(texture, W, H); }
  GLuint texture = 0;
  SegmentPostProcessor processor;
};

// Uniform images: the blur leaves them as they are.
uint8_t g_level = 0;
// The lambda captures nothing, so the level reaches it through g_level, which the next call
// overwrites. The tests therefore need SegmentImage to fill its pixels on construction: the
// history test makes an image at 60, then one at 200, and still expects 60 from the first.
SegmentImage Uniform(uint8_t level, float low, float high, int faceId = 0) {
  g_level = level;
  SegmentImage image(W, H, W + 3, [](int, int) { return g_level; });
  image.entry.min_thres = low;
  image.entry.max_thres = high;
  image.entry.face_id = faceId;
  return image;
}

// Clamps, then stretches low..high to 0..1. For level 128 with 0.3 and 0.7: (0.502 - 0.3) / 0.4 =
// 0.505, or 0.495 inverted. It needs high > low, or the division has no meaning.
float Threshold(float r, float low, float high, bool inverse) {
  const float s = (std::min(std::max(r, low), high) - low) / (high - low);
  return inverse ? 1.0f - s : s;
}

// A logistic curve centred on 0.5 and folded there: a mask value of 0.5 gives the lowest
// confidence, 0.5, while 0 and 1 both give about 0.993.
float Confidence(float v) { return std::fabs(1.0f / (1.0f + std::exp(5.0f - 10.0f * v)) - 0.5f) + 0.5f; }

// The current frame's confidence is tested first, so a sure new value wins even over a sure
// history. From 230 to 128: c1 = 0.505 is unsure and c2 = 0.982 is sure, so c = 1 - 0.8 * 0.982 =
// 0.214 and the history moves only from 0.902 to 0.816. When neither is sure, they are averaged.
float Decay(float pre, float cur) {
  const float c1 = Confidence(cur), c2 = Confidence(pre);
  const float c = c1 >= 0.85f ? 0.8f * c1 : (c2 >= 0.85f ? 1.0f - 0.8f * c2 : 0.5f);
  return pre + (cur - pre) * c;
}

// Compares red with the model, allowing 2 levels for rounding on the GPU, and wants alpha opaque.
// A failed ASSERT here leaves this helper only; the calling test goes on.
void ExpectUniform(const Pixels& out, float value, const char* what) {
  const int expected = static_cast<int>(std::lround(value * 255.0f));
  for (size_t i = 0; i < out.size(); i += 4) {
    ASSERT_NEAR(out[i], expected, 2) << what << " at " << i / 4;
    ASSERT_EQ(out[i + 3], 255) << what;
  }
}

TEST_F(SegmentPostProcessorTest, RefusedInputs) {
  // The thresholds are valid, so the refusals below come from the target or the entry and not from
  // the bounds.
  SegmentImage image = Uniform(100, 0.3f, 0.7f);
  const du_zadero_texture_t bgr = Target(5);
  const std::string log =
      dz_test::CapturedLog([&] { EXPECT_EQ(processor.process(&image.entry, kHair, &bgr), -1); });
  EXPECT_NE(log.find("only RGBA supported for segment post process target texture."), std::string::npos);
  const du_zadero_texture_t target = Target();
  EXPECT_EQ(processor.process(nullptr, kHair, &target), -1);
  EXPECT_EQ(processor.process(&image.entry, kHair, nullptr), -1);
  gx_segment_entry_t empty{};
  EXPECT_EQ(processor.process(&empty, kHair, &target), -1);
  // Images that cannot be uploaded are absent: stride below the width, sizes.
  for (auto change : {+[](gx_image_t& i) { i.stride = i.width - 1; }, +[](gx_image_t& i) { i.width = 0; },
                      +[](gx_image_t& i) { i.height = -2; }, +[](gx_image_t& i) { i.width = 1 << 20; },
                      +[](gx_image_t& i) { i.data = nullptr; }}) {
    // A new image for each change keeps a single field wrong at a time.
    SegmentImage bad = Uniform(100, 0.0f, 1.0f);
    change(bad.image);
    EXPECT_EQ(processor.process(&bad.entry, kHair, &target), -1);
  }
  // A mask wider or taller than the context's textures is refused with its
  // line, raw or thresholded, as any other mask that cannot be read.
  GLint limit = 0;
  // The limit depends on the context, so it is asked for at run time. The masks below are one
  // pixel thick to stay small at any limit.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  ASSERT_GT(limit, 0);
  SegmentImage wide(limit + 1, 1, limit + 1, [](int, int) { return uint8_t{100}; });
  SegmentImage tall(1, limit + 1, 1, [](int, int) { return uint8_t{100}; });
  for (SegmentImage* big : {&wide, &tall})
    for (const float low : {0.0f, 0.3f}) {
      big->entry.min_thres = low;
      big->entry.max_thres = 0.7f;
      // Starts at 0 so that the -1 can only come from process; the loop for masks at the limit
      // starts at -1 for the same reason.
      int code = 0;
      const std::string line =
          dz_test::CapturedLog([&] { code = processor.process(&big->entry, kHair, &target); });
      EXPECT_EQ(code, -1);
      EXPECT_NE(line.find("above the texture limit"), std::string::npos) << line;
    }
  // A side at the limit itself is one the textures take.
  SegmentImage wideAtLimit(limit, 1, limit, [](int, int) { return uint8_t{100}; });
  SegmentImage tallAtLimit(1, limit, 1, [](int, int) { return uint8_t{100}; });
  for (SegmentImage* edge : {&wideAtLimit, &tallAtLimit}) {
    int code = -1;
    const std::string line =
        dz_test::CapturedLog([&] { code = processor.process(&edge->entry, kHair, &target); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(line.find("above the texture limit"), std::string::npos) << line;
  }
}

TEST_F(SegmentPostProcessorTest, RawCopyWithoutThresholdMode) {
  // Low 0, or high <= low: no thresholds (1/(high - low) would divide by 0).
  const float bounds[3][2] = {{0.0f, 0.7f}, {0.5f, 0.5f}, {0.6f, 0.4f}};
  for (const auto& b : bounds) {
    // The largest value is 11 * 20 + 7 = 227, which fits a byte, and no two pixels are alike
    // because y stays below 20. A reader that ignored the 5 bytes of row padding would shift the
    // rows and fail.
    SegmentImage image(W, H, W + 5, [](int x, int y) { return static_cast<uint8_t>(x * 20 + y); });
    image.entry.min_thres = b[0];
    image.entry.max_thres = b[1];
    const du_zadero_texture_t target = Target();
    ASSERT_EQ(processor.process(&image.entry, kHair, &target), 0);
    // Equality is exact here: a raw copy neither rounds nor inverts, even for hair.
    const Pixels out = Out();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) EXPECT_EQ(out[(y * W + x) * 4], x * 20 + y) << x << "," << y;
  }
}

TEST_F(SegmentPostProcessorTest, FirstFrameThresholdsInvertedButSky) {
  const du_zadero_texture_t target = Target();
  // One level below the low bound, one between and one above: 40 / 255 = 0.157 gives hair 1 and
  // sky 0, and 204 / 255 = 0.8 gives the reverse.
  for (uint8_t level : {40, 128, 204}) {
    for (uint64_t kind : {kHair, kSky}) {
      // A processor without history, so no level is blended with the one before it.
      SegmentPostProcessor fresh;
      SegmentImage image = Uniform(level, 0.3f, 0.7f);
      ASSERT_EQ(fresh.process(&image.entry, kind, &target), 0);
      ExpectUniform(Out(), Threshold(level / 255.0f, 0.3f, 0.7f, kind != kSky), "first frame");
    }
  }
}

TEST_F(SegmentPostProcessorTest, DecayOverThreeFramesPerFace) {
  const du_zadero_texture_t target = Target();
  const uint8_t levels[3] = {230, 128, 25};
  // The first frame is stored unblended. The model then goes 0.902, 0.816, 0.252.
  float history = levels[0] / 255.0f;
  for (int frame = 0; frame < 3; ++frame) {
    // The wide bounds keep all these values inside 0.05..0.95; narrower ones would clamp them and
    // hide errors in the decay.
    SegmentImage image = Uniform(levels[frame], 0.05f, 0.95f, 3);
    ASSERT_EQ(processor.process(&image.entry, kHair, &target), 0);
    if (frame > 0) history = Decay(history, levels[frame] / 255.0f);
    ExpectUniform(Out(), Threshold(history, 0.05f, 0.95f, true), "decay");
    // Another face of the same kind keeps its own history: its first frame.
    SegmentImage other = Uniform(25, 0.05f, 0.95f, 4 + frame);
    // The id is new on each pass (4, 5, 6), so the result must be the plain 25, and face 3 must
    // carry on from its own history in the next pass.
    ASSERT_EQ(processor.process(&other.entry, kHair, &target), 0);
    ExpectUniform(Out(), Threshold(25 / 255.0f, 0.05f, 0.95f, true), "other face");
  }
  // A mask turned the same way every frame decays as an upright one.
  SegmentPostProcessor turned;
  for (int frame = 0; frame < 2; ++frame) {
    SegmentImage image = Uniform(levels[frame], 0.05f, 0.95f, 3);
    image.entry.rotate = 2;
    ASSERT_EQ(turned.process(&image.entry, kHair, &target), 0);
  }
  ExpectUniform(Out(), Threshold(Decay(levels[0] / 255.0f, levels[1] / 255.0f), 0.05f, 0.95f, true),
                "turned");
}

TEST_F(SegmentPostProcessorTest, HistoriesAreBoundedLeastRecentFirst) {
  const du_zadero_texture_t target = Target();
  // The dropped check below holds only while 40 is above kMaxSegmentHistories; a larger limit
  // needs more faces here.
  for (int face = 0; face < 40; ++face) {
    SegmentImage image = Uniform(200, 0.2f, 0.8f, face);
    ASSERT_EQ(processor.process(&image.entry, kHair, &target), 0);
  }
  EXPECT_EQ(processor.historyCount(), dovoradad::beautify::kMaxSegmentHistories);
  // Face 39 was kept: its second frame blends with the first.
  SegmentImage again = Uniform(60, 0.2f, 0.8f, 39);
  ASSERT_EQ(processor.process(&again.entry, kHair, &target), 0);
  ExpectUniform(Out(), Threshold(Decay(200 / 255.0f, 60 / 255.0f), 0.2f, 0.8f, true), "kept");
  // Face 0 was dropped: its next frame starts a new history.
  SegmentImage dropped = Uniform(60, 0.2f, 0.8f, 0);
  ASSERT_EQ(processor.process(&dropped.entry, kHair, &target), 0);
  ExpectUniform(Out(), Threshold(60 / 255.0f, 0.2f, 0.8f, true), "dropped");

  // A history used again counts as the most recent: the next new face
  // drops the least recently used one, not the first made.
  SegmentPostProcessor lru;
  const int full = static_cast<int>(dovoradad::beautify::kMaxSegmentHistories);
  for (int face = 0; face < full; ++face) {
    SegmentImage image = Uniform(200, 0.2f, 0.8f, face);
    ASSERT_EQ(lru.process(&image.entry, kHair, &target), 0);
  }
  SegmentImage first = Uniform(60, 0.2f, 0.8f, 0);
  ASSERT_EQ(lru.process(&first.entry, kHair, &target), 0);
  // The id full has not been used yet, so it needs a new slot. Face 0 has just been refreshed,
  // which leaves face 1 as the oldest.
  SegmentImage newcomer = Uniform(200, 0.2f, 0.8f, full);
  ASSERT_EQ(lru.process(&newcomer.entry, kHair, &target), 0);
  ASSERT_EQ(lru.process(&first.entry, kHair, &target), 0);
  // Had face 0 been dropped, its last frame would start afresh and read 240; blended twice it is
  // 0.270, which reads 225, well beyond the tolerance of 2.
  const float twice = Decay(Decay(200 / 255.0f, 60 / 255.0f), 60 / 255.0f);
  ExpectUniform(Out(), Threshold(twice, 0.2f, 0.8f, true), "used again");
}

// The entry gets only a raw pointer into holder, so the blob must outlive the refineOnGpu call.
// The map is kept as input for the CPU model.
struct RefineBlob {
  std::shared_ptr<unsigned char> holder;
  int length = 0;
  std::vector<float> map;
};

RefineBlob MakeBlob(int w, int h, float low, float high, float ratio, bool zeroHistograms) {
  RefineBlob blob;
  blob.map.resize(static_cast<size_t>(w) * h);
  // Every fifth value lies under the 0.01 cut-off and must pass through unchanged; the others run
  // from 0.2 to 0.9, past both the 0.3 and 0.8 bounds.
  for (int i = 0; i < w * h; ++i) blob.map[i] = i % 5 == 0 ? 0.005f : 0.2f + 0.7f * (i % 7) / 6.0f;
  // Four histograms of 256 bins, of which only the first and the fourth are filled. Left at zero,
  // they give the model bounds of 0.
  std::vector<float> statistics(1024, 0.0f);
  if (!zeroHistograms) {
    for (int i = 0; i < 256; ++i) {
      statistics[i] = i >= 40 ? 10.0f : 1.0f;        // first: lb = 40
      statistics[768 + i] = i >= 100 ? 5.0f : 0.5f;  // fourth: lv = 100
    }
  }
  cv_image_t image{};
  image.data = reinterpret_cast<unsigned char*>(blob.map.data());
  image.pixel_format = CV_PIX_FMT_GRAYF32;
  image.width = w;
  image.height = h;
  // The stride counts bytes, four to each float.
  image.stride = w * 4;
  // The serializer takes ratio before low and high, unlike MakeBlob; all three are floats, so a
  // swap would compile.
  EXPECT_EQ(dovoradad::SerializeSegmentRefineParam(statistics.data(), &image, &blob.holder,
                                                   &blob.length, ratio, low, high),
            1);
  return blob;
}

TEST_F(SegmentPostProcessorTest, SkyRefineMatchesItsModel) {
  const Pixels colours = Frame(W, H);
  const GLuint source = MakeTexture(W, H, colours);
  const du_zadero_texture_t frame{source, W, H, 6};
  const du_zadero_texture_t target = Target();
  for (bool zero : {false, true}) {
    RefineBlob blob = MakeBlob(W, H, 0.3f, 0.8f, 0.9f, zero);
    gx_segment_entry_t entry{};
    // The entry carries the blob and no mask image, which is enough for the sky refine.
    entry.p_extra_info = blob.holder.get();
    entry.extra_info_length = blob.length;
    ASSERT_EQ(processor.refineOnGpu(&entry, &frame, 0, kSky, &target), 0);
    const Pixels out = Out();
    const float bx = zero ? 0.0f : 40 / 255.0f, by = zero ? 0.0f : 100 / 255.0f;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float p = blob.map[y * W + x];
        const uint8_t* c = &colours[(y * W + x) * 4];
        float w = p;
        if (p >= 0.01f) {
          // 0.5 is high - low. As low is not subtracted, q runs from 0.6 to 1.6: a p of 0.9 gives
          // 0.8 / 0.5 = 1.6, and times 0.9 that is 1.44, hence the clamp to 1 in the comparison.
          const float q = std::min(std::max(p, 0.3f), 0.8f) / 0.5f;
          const float v = (c[0] * 114.0f + c[1] * 587.0f + c[2] * 299.0f + 500.0f) * 0.001f;
          // With zero histograms the divisors are 0. A positive value over 0 is infinite and
          // capped at 1; 0 / 0 is NaN, and std::min(1.0f, NaN) returns its first argument, so the
          // order of the arguments matters.
          w = 0.9f * q * std::min(1.0f, c[2] / 255.0f / bx) * std::min(1.0f, v / by);
        }
        EXPECT_NEAR(out[(y * W + x) * 4], std::lround(std::min(std::max(w, 0.0f), 1.0f) * 255), 2)
            << zero << " " << x << "," << y;
      }
  }
  DeleteTexture(source);
}

// On a turned frame the refine map and its target are upright (the frame
// turned clockwise by the rotation, its sides swapped on odd turns); each
// upright pixel weighs the frame colour it came from: (X, Y) shows frame
// pixel (Y, H - 1 - X) a quarter turn round, (W - 1 - X, H - 1 - Y) half
// round and (W - 1 - Y, X) three quarters round.
TEST_F(SegmentPostProcessorTest, SkyRefineReadsTheFrameTurnedUpright) {
  const Pixels colours = Frame(W, H);
  const GLuint source = MakeTexture(W, H, colours);
  const du_zadero_texture_t frame{source, W, H, 6};
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    const bool odd = rotation % 2 == 1;
    const int uw = odd ? H : W, uh = odd ? W : H;
    RefineBlob blob = MakeBlob(uw, uh, 0.3f, 0.8f, 0.9f, false);
    gx_segment_entry_t entry{};
    entry.p_extra_info = blob.holder.get();
    entry.extra_info_length = blob.length;
    // The fixture's texture is W by H, so each rotation gets a target with the upright sides.
    const GLuint upright = MakeEmptyTexture(uw, uh);
    const du_zadero_texture_t target{upright, uw, uh, 6};
    ASSERT_EQ(processor.refineOnGpu(&entry, &frame, rotation, kSky, &target), 0);
    const Pixels out = Read(upright, uw, uh);
    for (int Y = 0; Y < uh; ++Y)
      for (int X = 0; X < uw; ++X) {
        // Only the row for the current rotation is in range and used; on odd turns row 0 would run
        // past the frame's height. For rotation 1, upright (0, 0) comes from frame pixel (0, 7).
        const int from[4][2] = {{X, Y}, {Y, H - 1 - X}, {W - 1 - X, H - 1 - Y}, {W - 1 - Y, X}};
        const uint8_t* c = &colours[(from[rotation][1] * W + from[rotation][0]) * 4];
        // The map is indexed in upright coordinates with uw, the colours in frame coordinates with
        // W.
        const float p = blob.map[Y * uw + X];
        float w = p;
        if (p >= 0.01f) {
          const float q = std::min(std::max(p, 0.3f), 0.8f) / 0.5f;
          const float v = (c[0] * 114.0f + c[1] * 587.0f + c[2] * 299.0f + 500.0f) * 0.001f;
          w = 0.9f * q * std::min(1.0f, c[2] / 255.0f / (40 / 255.0f)) * std::min(1.0f, v / (100 / 255.0f));
        }
        ASSERT_NEAR(out[(Y * uw + X) * 4], std::lround(std::min(std::max(w, 0.0f), 1.0f) * 255), 2)
            << X << "," << Y;
      }
    DeleteTexture(upright);
  }
  DeleteTexture(source);
}

TEST_F(SegmentPostProcessorTest, MalformedRefineBlobs) {
  // Each call here is expected to return -1 and nothing is read back, so one texture can serve as
  // both frame and target.
  const du_zadero_texture_t frame{texture, W, H, 6};
  const du_zadero_texture_t target = Target();
  RefineBlob good = MakeBlob(4, 4, 0.3f, 0.8f, 1.0f, false);
  RefineBlob flat = MakeBlob(4, 4, 0.5f, 0.5f, 1.0f, false);    // high <= low
  RefineBlob upside = MakeBlob(4, 4, 0.8f, 0.3f, 1.0f, false);
  // MakeBlob expects the serializer to accept these thresholds too, so refusing them is up to
  // refineOnGpu.
  RefineBlob nan = MakeBlob(4, 4, 0.3f, NAN, 1.0f, false);
  struct Row {
    const char* name;
    unsigned char* data;
    int length;
  };
  const Row rows[] = {{"no blob", nullptr, 0},
                      {"short", good.holder.get(), 4140},
                      {"truncated", good.holder.get(), good.length - 1},
                      {"flat thresholds", flat.holder.get(), flat.length},
                      {"reversed thresholds", upside.holder.get(), upside.length},
                      {"non-finite threshold", nan.holder.get(), nan.length}};
  for (const Row& row : rows) {
    gx_segment_entry_t entry{};
    entry.p_extra_info = row.data;
    entry.extra_info_length = row.length;
    EXPECT_EQ(processor.refineOnGpu(&entry, &frame, 0, kSky, &target), -1) << row.name;
  }
  // The intact blob again, so the refusals below are due to the null frame and to the kind.
  gx_segment_entry_t entry{};
  entry.p_extra_info = good.holder.get();
  entry.extra_info_length = good.length;
  EXPECT_EQ(processor.refineOnGpu(&entry, nullptr, 0, kSky, &target), -1);
  // Another kind goes to process, which needs an image.
  EXPECT_EQ(processor.refineOnGpu(&entry, &frame, 0, kHair, &target), -1);
}

}  // namespace
}  // namespace segment_post_processor_test
