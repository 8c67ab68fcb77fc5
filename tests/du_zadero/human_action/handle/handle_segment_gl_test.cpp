// GL post-processing of segment masks through the handle's exports, on a
// real context with pixels read back: the post-processor keeps its per-kind
// histories across calls until the GL resources are released, the kind
// decides the inversion, a mask without thresholds is copied in place, the
// refine reads the caller's colour texture upright and as it was made, and
// the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "beautify/mask/segment_post_processor.h"
#include "du_zadero_beautify.h"
#include "du_zadero_human_action.h"
#include "gl_test_fixture.h"
#include "human_action/segment/segment_refine_param.h"
#include "log_capture.h"

namespace {

constexpr int W = 8, H = 6;
constexpr uint32_t kSegmentCalling = 1u << 16;

// A W x H single-byte mask of one level, with its thresholds.
struct UniformMask {
  std::vector<uint8_t> bytes;
  gx_image_t image{};
  gx_segment_entry_t entry{};
  UniformMask(uint8_t level, float low, float high) : bytes(W * H, level) {
    image = {bytes.data(), GX_PIX_FMT_GRAY8, W, H, W, 0.0};
    entry.p_segment = &image;
    entry.min_thres = low;
    entry.max_thres = high;
    entry.scale = {1.0f, 1.0f};
  }
};

float Mapped(float r, float low, float high, bool inverse) {
  const float s = (std::min(std::max(r, low), high) - low) / (high - low);
  return inverse ? 1.0f - s : s;
}

// Red of every texel within 2 of `value` (0-1), alpha opaque.
void ExpectLevel(const std::vector<uint8_t>& rgba, float value, const std::string& what) {
  const int want = static_cast<int>(std::lround(value * 255.0f));
  for (size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_NEAR(rgba[i], want, 2) << what << " texel " << i / 4;
    ASSERT_EQ(rgba[i + 3], 255) << what;
  }
}

class HandleSegmentGL : public dz_test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_EQ(du_zadero_human_action_create(nullptr, kSegmentCalling, &handle), 0);
    texture = dz_test::RawTexture(W, H, nullptr);
  }
  void TearDown() override {
    du_zadero_human_action_destroy(handle);
    glDeleteTextures(1, &texture);
    GLTest::TearDown();
  }
  du_zadero_texture_t Target(int format = 6) const { return {texture, W, H, format}; }
  std::vector<uint8_t> Out() const { return dz_test::ReadTexture(texture, W, H); }
  int Post(const UniformMask& m, uint64_t kind) {
    const du_zadero_texture_t target = Target();
    return du_zadero_human_action_post_process_segment(handle, &m.entry, kind, &target);
  }

  du_zadero_handle_t handle = nullptr;
  GLuint texture = 0;
};

TEST_F(HandleSegmentGL, ThresholdMasksBlendAcrossCallsUntilReleased) {
  // First frame of a kind: the thresholds alone, inverted but for sky.
  for (uint64_t kind : {DU_ZADERO_SEG_HAIR, DU_ZADERO_SEG_SKY}) {
    ASSERT_EQ(Post(UniformMask(102, 0.2f, 0.6f), kind), 0);
    ExpectLevel(Out(), Mapped(102 / 255.0f, 0.2f, 0.6f, kind != DU_ZADERO_SEG_SKY), "first");
  }
  // Second hair frame at 0.5 after 0.4: the history is the handle's, so the
  // new value is blended with the kept one (neither value is confident: the
  // mean).
  const float pre = 102 / 255.0f, cur = 128 / 255.0f;
  ASSERT_EQ(Post(UniformMask(128, 0.2f, 0.6f), DU_ZADERO_SEG_HAIR), 0);
  const float blended = pre + (cur - pre) * 0.5f;
  ExpectLevel(Out(), Mapped(blended, 0.2f, 0.6f, true), "blended");

  // Released: the next frame starts a new history.
  EXPECT_EQ(du_zadero_human_action_release_gl_resource(handle), 0);
  EXPECT_EQ(du_zadero_human_action_release_gl_resource(handle), 0);
  ASSERT_EQ(Post(UniformMask(128, 0.2f, 0.6f), DU_ZADERO_SEG_HAIR), 0);
  ExpectLevel(Out(), Mapped(cur, 0.2f, 0.6f, true), "after release");

  // Without thresholds the mask is copied as it is.
  ASSERT_EQ(Post(UniformMask(77, 0.0f, 1.0f), DU_ZADERO_SEG_HAIR), 0);
  ExpectLevel(Out(), 77 / 255.0f, "copy");
}

// A reset handle smooths as a fresh one: the first frame after the reset
// is not blended with the histories of the frames before it, for the
// post-process and the refine route alike.
TEST_F(HandleSegmentGL, AResetStartsNewHistoriesAsAFreshHandle) {
  du_zadero_handle_t fresh = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kSegmentCalling, &fresh), 0);
  const du_zadero_texture_t target = Target();
  const du_zadero_texture_t source{dz_test::RawTexture(W, H, nullptr), W, H, 6};
  for (const bool refine : {false, true}) {
    SCOPED_TRACE(refine ? "refine" : "post-process");
    // Without refine parameters the refine route post-processes.
    auto post = [&](du_zadero_handle_t h, const UniformMask& m) {
      return refine ? du_zadero_human_action_gpu_segment_refine(h, &m.entry, &source,
                                                                DU_ZADERO_SEG_HAIR, &target)
                    : du_zadero_human_action_post_process_segment(h, &m.entry, DU_ZADERO_SEG_HAIR,
                                                                  &target);
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(post(handle, UniformMask(40, 0.1f, 0.7f)), 0);
    ASSERT_EQ(du_zadero_human_action_reset(handle), 0);
    ASSERT_EQ(post(handle, UniformMask(170, 0.1f, 0.7f)), 0);
    const std::vector<uint8_t> after_reset = Out();
    ASSERT_EQ(post(fresh, UniformMask(170, 0.1f, 0.7f)), 0);
    EXPECT_EQ(after_reset, Out());
    ASSERT_EQ(du_zadero_human_action_release_gl_resource(fresh), 0);
  }
  glDeleteTextures(1, &source.id);
  du_zadero_human_action_destroy(fresh);
}

// A mask that comes back turned with its frame (the kinds' turn-back
// switches) lies the other way round once the frame's rotation changes: a
// half turn keeps its sides, and so do quarter turns one way and the
// other. Its pixels are not where the history's are, so the first frame in
// the new turn starts a new history, for every kind and both routes: the
// figure of the old turn must not be blended in upside down (the texels of
// each half read the new mask's own level, as a first frame does).
TEST_F(HandleSegmentGL, AMaskOfAnotherTurnStartsANewHistory) {
  struct Turn {
    int from, to;
  };
  const du_zadero_texture_t target = Target();
  const du_zadero_texture_t source{dz_test::RawTexture(W, H, nullptr), W, H, 6};
  constexpr float kLow = 0.1f, kHigh = 0.9f;
  constexpr uint8_t kFigure = 200, kBackground = 40;
  for (const bool refine : {false, true})
    for (uint64_t kind : {DU_ZADERO_SEG_BACKGROUND, DU_ZADERO_SEG_HAIR, DU_ZADERO_SEG_HEAD})
      for (const Turn turn : {Turn{0, 2}, Turn{2, 0}, Turn{1, 3}, Turn{3, 1}}) {
        SCOPED_TRACE((refine ? "refine, kind " : "post-process, kind ") + std::to_string(kind) +
                     ", turn " + std::to_string(turn.from) + " to " + std::to_string(turn.to));
        ASSERT_EQ(du_zadero_human_action_release_gl_resource(handle), 0);
        // The figure in the left half of the frame, then the frame turned
        // by a half turn more: the figure in the right half of the mask.
        auto post = [&](bool figure_left, int rotate) {
          UniformMask m(0, kLow, kHigh);
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
              m.bytes[y * W + x] = (x < W / 2) == figure_left ? kFigure : kBackground;
          m.entry.rotate = rotate;
          return refine ? du_zadero_human_action_gpu_segment_refine(handle, &m.entry, &source,
                                                                    kind, &target)
                        : du_zadero_human_action_post_process_segment(handle, &m.entry, kind,
                                                                      &target);
        };
        for (int i = 0; i < 3; ++i) ASSERT_EQ(post(true, turn.from), 0);
        ASSERT_EQ(post(false, turn.to), 0);
        const std::vector<uint8_t> out = Out();
        // Clear of the blur's reach across the middle.
        for (int y = 0; y < H; ++y)
          for (int x : {0, 1, W - 2, W - 1}) {
            const float level = (x < W / 2 ? kBackground : kFigure) / 255.0f;
            const int want =
                static_cast<int>(std::lround(Mapped(level, kLow, kHigh, true) * 255.0f));
            ASSERT_NEAR(out[(y * W + x) * 4], want, 2) << x << "," << y;
          }
      }
  glDeleteTextures(1, &source.id);
}

// A mask without thresholds is copied texel for texel, each where its mask
// pixel is (no flip, no turn), read at its own stride, grey or float; a
// uniform mask would not show a misplaced one.
TEST_F(HandleSegmentGL, CopiedMaskKeepsEveryTexelInPlace) {
  constexpr int kGreyStride = W + 5, kFloatStride = W + 3;
  std::vector<uint8_t> grey(kGreyStride * H, 255);
  std::vector<float> floats(kFloatStride * H, 1.0f);
  auto level = [](int x, int y) { return 5 * x + 40 * y; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      grey[y * kGreyStride + x] = static_cast<uint8_t>(level(x, y));
      floats[y * kFloatStride + x] = level(x, y) / 255.0f;
    }
  gx_image_t masks[] = {
      {grey.data(), GX_PIX_FMT_GRAY8, W, H, kGreyStride, 0.0},
      {reinterpret_cast<unsigned char*>(floats.data()), GX_PIX_FMT_FLOAT, W, H,
       kFloatStride * 4, 0.0}};
  const du_zadero_texture_t target = Target();
  for (gx_image_t& mask : masks) {
    SCOPED_TRACE(mask.pixel_format);
    gx_segment_entry_t entry{};
    entry.p_segment = &mask;
    entry.max_thres = 1.0f;
    entry.scale = {1.0f, 1.0f};
    ASSERT_EQ(du_zadero_human_action_post_process_segment(handle, &entry, DU_ZADERO_SEG_HAIR,
                                                          &target),
              0);
    const std::vector<uint8_t> out = Out();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        EXPECT_NEAR(out[(y * W + x) * 4], level(x, y), 2) << x << "," << y;
      }
  }
}

TEST_F(HandleSegmentGL, DestroyOffTheGLThreadLeavesTheContextAlone) {
  ASSERT_EQ(Post(UniformMask(102, 0.2f, 0.6f), DU_ZADERO_SEG_HAIR), 0);
  // Another thread, no context current: the GL objects are left, nothing
  // is deleted in a context that is not there.
  std::thread([h = handle] { du_zadero_human_action_destroy(h); }).join();
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kSegmentCalling, &handle), 0);
  ASSERT_EQ(Post(UniformMask(102, 0.2f, 0.6f), DU_ZADERO_SEG_HAIR), 0);
  ExpectLevel(Out(), Mapped(102 / 255.0f, 0.2f, 0.6f, true), "new handle");
}

TEST_F(HandleSegmentGL, Refusals) {
  UniformMask m(100, 0.2f, 0.6f);
  const du_zadero_texture_t bgr = Target(5), target = Target();
  int rc = 0;
  const std::string log = dz_test::CapturedLog([&] {
    rc = du_zadero_human_action_post_process_segment(handle, &m.entry, DU_ZADERO_SEG_HAIR, &bgr);
  });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(log.find("only RGBA supported for segment post process target texture."),
            std::string::npos)
      << log;
  EXPECT_EQ(du_zadero_human_action_gpu_segment_refine(handle, &m.entry, &target,
                                                      DU_ZADERO_SEG_HAIR, &bgr),
            -1);
  EXPECT_EQ(du_zadero_human_action_post_process_segment(nullptr, &m.entry, DU_ZADERO_SEG_HAIR,
                                                        &target),
            -2);
  EXPECT_EQ(du_zadero_human_action_gpu_segment_refine(nullptr, &m.entry, &target,
                                                      DU_ZADERO_SEG_SKY, &target),
            -2);
  EXPECT_EQ(du_zadero_human_action_release_gl_resource(nullptr), -2);
  EXPECT_EQ(du_zadero_human_action_post_process_segment(handle, &m.entry, DU_ZADERO_SEG_HAIR,
                                                        nullptr),
            -1);
  // A sky entry without refine parameters, or without the colour texture.
  EXPECT_EQ(du_zadero_human_action_gpu_segment_refine(handle, &m.entry, &target,
                                                      DU_ZADERO_SEG_SKY, &target),
            -1);
}

// Every refusal of the two entries names what it lacks: a mask, a target,
// the colour texture, the refine bytes (none, none behind a length, a
// negative length). They used to answer -1 without a line.
TEST_F(HandleSegmentGL, RefusalsNameWhatIsMissing) {
  UniformMask m(100, 0.2f, 0.6f);
  UniformMask maskless(100, 0.2f, 0.6f);
  maskless.entry.p_segment = nullptr;
  unsigned char bytes[16] = {};
  const du_zadero_texture_t target = Target(), flat{texture, 0, H, 6};
  const struct {
    const char* what;
    bool refine;
    const gx_segment_entry_t* entry;
    unsigned char* extra;
    int extra_length;
    const du_zadero_texture_t* source;
    const du_zadero_texture_t* target;
    const char* logged;
  } rows[] = {
      {"no mask", false, &maskless.entry, nullptr, 0, nullptr, &target, "without a mask"},
      {"no target", false, &m.entry, nullptr, 0, nullptr, nullptr, "no target texture"},
      {"a target of no width", false, &m.entry, nullptr, 0, nullptr, &flat, "of 0 x 6 refused"},
      {"no colours", true, &m.entry, bytes, 16, nullptr, &target, "no source texture"},
      {"no refine bytes", true, &m.entry, nullptr, 0, &target, &target,
       "refine byte count 0 refused (list null)"},
      {"a length with no bytes", true, &m.entry, nullptr, 16, &target, &target,
       "refine byte count 16 refused (list null)"},
      {"a negative length", true, &m.entry, bytes, -1, &target, &target,
       "refine byte count -1 refused (list given)"},
      {"refine without a target", true, &m.entry, bytes, 16, &target, nullptr,
       "no target texture"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    gx_segment_entry_t entry = *row.entry;
    entry.p_extra_info = row.extra;
    entry.extra_info_length = row.extra_length;
    int rc = 0;
    const std::string log = dz_test::CapturedLog([&] {
      rc = row.refine ? du_zadero_human_action_gpu_segment_refine(handle, &entry, row.source,
                                                                  DU_ZADERO_SEG_SKY, row.target)
                      : du_zadero_human_action_post_process_segment(handle, &entry,
                                                                    DU_ZADERO_SEG_HAIR, row.target);
    });
    EXPECT_EQ(rc, -1);
    EXPECT_NE(log.find(row.logged), std::string::npos) << log;
  }
}

TEST_F(HandleSegmentGL, RefineReadsTheColourTextureUpright) {
  // A map and colours without symmetry, so a turned read would show.
  std::vector<float> map(W * H);
  for (int i = 0; i < W * H; ++i) map[i] = 0.15f + 0.8f * static_cast<float>(i) / (W * H);
  std::vector<float> statistics(1024, 1.0f);
  for (int i = 0; i < 256; ++i) statistics[i] = statistics[768 + i] = i >= 30 ? 4.0f : 0.5f;
  cv_image_t image{};
  image.data = reinterpret_cast<unsigned char*>(map.data());
  image.pixel_format = CV_PIX_FMT_GRAYF32;
  image.width = W;
  image.height = H;
  image.stride = W * 4;
  std::shared_ptr<unsigned char> blob;
  int length = 0;
  ASSERT_EQ(dovoradad::SerializeSegmentRefineParam(statistics.data(), &image, &blob, &length,
                                                   0.9f, 0.2f, 0.9f),
            1);
  gx_segment_entry_t sky{};
  sky.p_extra_info = blob.get();
  sky.extra_info_length = length;
  const std::vector<uint8_t> colours = dz_test::Pattern(W, H, 7);
  const GLuint frame = dz_test::RawTexture(W, H, colours.data());
  const du_zadero_texture_t source{frame, W, H, 6}, target = Target();

  EXPECT_EQ(du_zadero_human_action_gpu_segment_refine(handle, &sky, nullptr, DU_ZADERO_SEG_SKY,
                                                      &target),
            -1);
  ASSERT_EQ(du_zadero_human_action_gpu_segment_refine(handle, &sky, &source, DU_ZADERO_SEG_SKY,
                                                      &target),
            0);
  const std::vector<uint8_t> got = Out();

  // The colours as a camera application may hand them: glTexImage2D left at
  // GL's default minification (mipmapped) with no other level, which reads
  // as black unless sampled from level 0.
  GLuint made = 0;
  glGenTextures(1, &made);
  glBindTexture(GL_TEXTURE_2D, made);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, colours.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  const du_zadero_texture_t asMade{made, W, H, 6};
  ASSERT_EQ(du_zadero_human_action_gpu_segment_refine(handle, &sky, &asMade, DU_ZADERO_SEG_SKY,
                                                      &target),
            0);
  EXPECT_EQ(Out(), got);
  GLint minFilter = 0;
  glBindTexture(GL_TEXTURE_2D, made);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_LINEAR);
  glDeleteTextures(1, &made);
  // Colours with nothing to draw from: a name never given storage, one made
  // for another target.
  const struct {
    GLenum target;
    const char* logged;
  } refusals[] = {{GL_TEXTURE_2D, "has no image"}, {GL_TEXTURE_CUBE_MAP, "is no 2D texture"}};
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.logged);
    GLuint bare = 0;
    glGenTextures(1, &bare);
    glBindTexture(refusal.target, bare);
    glBindTexture(refusal.target, 0);
    const du_zadero_texture_t without{bare, W, H, 6};
    int refused = 0;
    const std::string log = dz_test::CapturedLog([&] {
      refused = du_zadero_human_action_gpu_segment_refine(handle, &sky, &without,
                                                          DU_ZADERO_SEG_SKY, &target);
    });
    EXPECT_EQ(refused, -1);
    EXPECT_NE(log.find(refusal.logged), std::string::npos) << log;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &bare);
  }

  // The same refine drawn directly, unturned and half turned.
  const GLuint other = dz_test::RawTexture(W, H, nullptr);
  const du_zadero_texture_t direct{other, W, H, 6};
  dovoradad::beautify::SegmentPostProcessor processor;
  ASSERT_EQ(processor.refineOnGpu(&sky, &source, 0, DU_ZADERO_SEG_SKY, &direct), 0);
  EXPECT_EQ(got, dz_test::ReadTexture(other, W, H));
  ASSERT_EQ(processor.refineOnGpu(&sky, &source, 2, DU_ZADERO_SEG_SKY, &direct), 0);
  EXPECT_NE(got, dz_test::ReadTexture(other, W, H));

  // Another kind is the plain post-processing of the entry.
  UniformMask hair(90, 0.0f, 1.0f);
  ASSERT_EQ(du_zadero_human_action_gpu_segment_refine(handle, &hair.entry, &source,
                                                      DU_ZADERO_SEG_HAIR, &target),
            0);
  ExpectLevel(Out(), 90 / 255.0f, "other kind");
  glDeleteTextures(1, &other);
  glDeleteTextures(1, &frame);
}

}  // namespace
