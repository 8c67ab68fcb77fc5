// Person clone: reading parts, the per-frame counters of the three kinds,
// delayed and looped state changes, reset; the shadow-master copies by
// pixel against their quads, and the video ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effect/module/package_manager.h"
#include "gl_test_fixture.h"
#include "log_capture.h"
#include "mask_effects/person_clone_module.h"
#include "mask_effects/person_clone_renderer.h"

namespace {

using namespace dovoradad::ar::effect;

int Parse(GXDoubleGangerModule& m, const char* part) {
  return m.parseBaseJson(Json::parse(part), "3.0", false);
}

TEST(PersonCloneModule, PartTable) {
  struct Case {
    const char* part;
    int result;
    const char* message;
  } cases[] = {
      {R"({"VideoLength":10,"VideoInterval":3})", 0, nullptr},
      {R"({})", -1, "invalid video params, video length: 0, interval: 0"},
      {R"({"VideoLength":121,"VideoInterval":3})", -1, "invalid video params, video length: 121"},
      {R"({"type":3})", -8, "unsupported type 3"},
      {R"({"type":-1})", -8, "this doubleganger type is not supported. -1"},
      {R"({"type":1,"DoublegangerCount":3,"ImgInterval":10})", 0, nullptr},
      {R"({"type":1,"DoublegangerCount":3})", -1, "invalid image params, shadow count: 3, interval: 0"},
      {R"({"type":1,"DoublegangerCount":65,"ImgInterval":1})", -1, "invalid image params, shadow count: 65"},
      {R"({"type":2,"DoublegangerCount":3,"Scale":0.8})", 0, nullptr},
      {R"({"type":2,"DoublegangerCount":3,"Scale":0})", -1, "invalid shadow master params, shadow count: 3, scale : 0.0"},
      {R"({"type":2,"DoublegangerCount":65,"Scale":1})", -1, "invalid shadow master params, shadow count: 65"},
      // The limits themselves are allowed.
      {R"({"VideoLength":120,"VideoInterval":1})", 0, nullptr},
      {R"({"type":1,"DoublegangerCount":64,"ImgInterval":1})", 0, nullptr},
      {R"({"type":2,"DoublegangerCount":64,"Scale":1})", 0, nullptr},
  };
  for (const Case& c : cases) {
    GXDoubleGangerModule m(nullptr, nullptr);
    int result = 0;
    const std::string log = dz_test::CapturedLog([&] { result = Parse(m, c.part); });
    EXPECT_EQ(result, c.result) << c.part;
    if (c.message) {
      EXPECT_NE(log.find(c.message), std::string::npos) << c.part << "\n" << log;
    }
  }
  GXDoubleGangerModule negative(nullptr, nullptr);
  Parse(negative, R"({"type":-1})");
  EXPECT_EQ(negative.kind(), 3);
  // A rate of 0 (or below) runs the clock at 30 frames a second.
  GXDoubleGangerModule rate(nullptr, nullptr);
  ASSERT_EQ(Parse(rate, R"({"targetFPS":0,"VideoLength":2,"VideoInterval":1})"), 0);
  EXPECT_FLOAT_EQ(rate.frameInterval(), 1000.0f / 30.0f);
  // A slow positive rate keeps its own interval; the last-frame state is
  // kept as asked.
  GXDoubleGangerModule slow(nullptr, nullptr);
  ASSERT_EQ(Parse(slow, R"({"targetFPS":0.5,"VideoLength":2,"VideoInterval":1})"), 0);
  EXPECT_FLOAT_EQ(slow.frameInterval(), 2000.0f);
  GXEventList events;
  GXLastFrameParam last;
  slow.setInstanceState(GX_STATE_LAST_FRAME, &last, events, -1);
  EXPECT_EQ(slow.state(), GX_STATE_LAST_FRAME);
  GXDoubleGangerModule top(nullptr, nullptr);
  ASSERT_EQ(Parse(top, R"({"type":2,"DoublegangerCount":2,"Scale":1,"HorizontalAlign":"top"})"), 0);
  EXPECT_EQ(top.alignment(), 0);
  EXPECT_EQ(top.getInstanceStates().at(0).targetId, 0x10000);
  EXPECT_EQ(top.detectConfig(), 0x10000u);
  EXPECT_EQ(top.moduleType(), 15);
}

void Play(GXDoubleGangerModule& m, GXEventList& events, int loop = 0) {
  GXPlayingParam playing;
  playing.loopCount = loop;
  m.setInstanceState(GX_STATE_PLAYING, &playing, events, -1);
}

TEST(PersonCloneModule, ImageSnapshots) {
  // Frames faster than the target rate (half an interval each) still step
  // the snapshot counter once per update.
  for (const float intervals : {1.0f, 2.5f, 0.5f}) {
    GXDoubleGangerModule m(nullptr, nullptr);
    ASSERT_EQ(Parse(m, R"({"type":1,"DoublegangerCount":3,"ImgInterval":10})"), 0);
    GXEventList events;
    m.update(0, 64, 48, nullptr, events, 0, 0.0f);  // size taken
    Play(m, events);
    ASSERT_EQ(m.state(), GX_STATE_PLAYING);
    std::vector<int> takenAt;
    for (int i = 0; i < 60 && m.remainingSnapshots() > 0; ++i) {
      m.update(i, 64, 48, nullptr, events, 0, m.frameInterval() * intervals);
      if (m.captureNow()) takenAt.push_back(m.frameCounter());
      if (!takenAt.empty()) {
        EXPECT_TRUE(m.showSnapshots());
      }
    }
    EXPECT_EQ(takenAt, (std::vector<int>{10, 20, 30})) << intervals;
    EXPECT_TRUE(m.allTaken());
    // A new frame size starts over.
    m.update(99, 32, 32, nullptr, events, 0, 0.0f);
    EXPECT_EQ(m.remainingSnapshots(), 3);
    EXPECT_FALSE(m.allTaken());
    EXPECT_TRUE(m.restart());
    // The start over is for that one frame: the next update ends it.
    m.update(100, 32, 32, nullptr, events, 0, m.frameInterval());
    EXPECT_FALSE(m.restart());
  }
}

TEST(PersonCloneModule, VideoRingLoopsDelaysAndReset) {
  GXDoubleGangerModule m(nullptr, nullptr);
  ASSERT_EQ(Parse(m, R"({"VideoLength":4,"VideoInterval":2})"), 0);
  GXEventList events;
  m.update(0, 8, 8, nullptr, events, 0, 0.0f);
  Play(m, events, 2);
  EXPECT_EQ(events.size(), 1u);
  for (int i = 0; i < 6; ++i) m.update(i, 8, 8, nullptr, events, 0, m.frameInterval());
  EXPECT_EQ(m.updateCount(), 6);
  EXPECT_EQ(m.ringPhase(), (5 - 4 + 1) % 4);
  EXPECT_EQ(m.cycles(), 6 / 4);
  // Cycles above the loop limit of 2 hide the module: the third pass of the
  // four-frame ring begins on the twelfth frame.
  for (int i = 6; i < 11; ++i) {
    m.update(i, 8, 8, nullptr, events, 0, m.frameInterval());
    EXPECT_EQ(m.state(), GX_STATE_PLAYING) << i;
  }
  m.update(11, 8, 8, nullptr, events, 0, m.frameInterval());
  EXPECT_EQ(m.state(), GX_STATE_INVISIBLE);
  EXPECT_EQ(m.frameCounter(), 0);

  // A change delayed by two frames fires on the third update.
  GXFirstFrameParam delayed;
  delayed.delayFrames = 2;
  m.setInstanceState(GX_STATE_FIRST_FRAME, &delayed, events, -1);
  EXPECT_TRUE(m.hasPendingChange());
  m.update(0, 8, 8, nullptr, events, 0, 0.0f);
  m.update(0, 8, 8, nullptr, events, 0, 0.0f);
  EXPECT_EQ(m.state(), GX_STATE_INVISIBLE);
  m.update(0, 8, 8, nullptr, events, 0, 0.0f);
  EXPECT_EQ(m.state(), GX_STATE_FIRST_FRAME);
  EXPECT_FALSE(m.hasPendingChange());

  // A reset makes it invisible with its counters at 0.
  Play(m, events);
  m.update(0, 8, 8, nullptr, events, 0, m.frameInterval() * 3);
  m.setInstanceState(GX_STATE_PAUSED, &delayed, events, -1);
  m.resetStates();
  EXPECT_EQ(m.state(), GX_STATE_INVISIBLE);
  EXPECT_EQ(m.updateCount(), 0);
  EXPECT_EQ(m.frameCounter(), 0);
  EXPECT_EQ(m.cycles(), 0);
  EXPECT_FALSE(m.hasPendingChange());
  // Odd elapsed times count nothing.
  Play(m, events);
  m.update(0, 8, 8, nullptr, events, 0, NAN);
  m.update(0, 8, 8, nullptr, events, 0, -5.0f);
  EXPECT_EQ(m.frameCounter(), 0);
}

// A change delayed by 100 ms fires on the first update more than 100 ms
// after it was asked for, as the engine's clock tells.
TEST(PersonCloneModule, DelayByTimeCountsFromTheRequest) {
  GXPackageManager clock(nullptr, nullptr, nullptr);
  GXDoubleGangerModule m(nullptr, &clock);
  ASSERT_EQ(Parse(m, R"({"VideoLength":4,"VideoInterval":2})"), 0);
  GXEventList events;
  // The clock at the request, then at each update up to the one that fires.
  // A restart at 0 on the way counts from there.
  const std::vector<double> runs[] = {
      {0, 40, 100, 101}, {1000, 1040, 1100, 1101}, {1000, 1040, 0, 60, 100, 101}};
  for (const std::vector<double>& times : runs) {
    clock.setCurrentTimeMs(times[0]);
    m.update(0, 8, 8, nullptr, events, 0, 0.0f);
    GXPlayingParam delayed(0, 100.0f, true);
    m.setInstanceState(GX_STATE_PLAYING, &delayed, events, -1);
    for (size_t i = 1; i < times.size(); ++i) {
      clock.setCurrentTimeMs(times[i]);
      m.update(0, 8, 8, nullptr, events, 0, 0.0f);
      EXPECT_EQ(m.state(), i + 1 < times.size() ? GX_STATE_INVISIBLE : GX_STATE_PLAYING)
          << "request at " << times[0] << ", update at " << times[i];
    }
    m.resetStates();
  }
}

// A delay of frames counted on the clock: 3 frames of 1000 / 30 ms are up
// once 2.8 frame times (93.3 ms) have passed, a frame counting from 0.8 of
// its time.
TEST(PersonCloneModule, DelayInFramesByTimeCountsFrameTimes) {
  GXPackageManager clock(nullptr, nullptr, nullptr);
  GXDoubleGangerModule m(nullptr, &clock);
  ASSERT_EQ(Parse(m, R"({"VideoLength":4,"VideoInterval":2})"), 0);
  GXEventList events;
  clock.setCurrentTimeMs(0.0);
  m.update(0, 8, 8, nullptr, events, 0, 0.0f);
  GXPlayingParam delayed(3, 0.0f, true);
  m.setInstanceState(GX_STATE_PLAYING, &delayed, events, -1);
  for (const double now : {60.0, 90.0, 94.0}) {
    clock.setCurrentTimeMs(now);
    m.update(0, 8, 8, nullptr, events, 0, 0.0f);
    EXPECT_EQ(m.state(), now < 93.0 ? GX_STATE_INVISIBLE : GX_STATE_PLAYING) << now;
  }
}

constexpr int kCloneSide = 32;

class PersonCloneDraw : public dz_test::GLTest {};

// A video-kind module of the given part that has seen its first frame and
// plays.
void StartVideo(GXDoubleGangerModule& video, const char* part, GXEventList& events) {
  ASSERT_EQ(Parse(video, part), 0);
  video.update(0, kCloneSide, kCloneSide, nullptr, events, 0, 0.0f);
  Play(video, events);
}

// A frame of side x side from `source` into `target`, turned `rotate`
// quarter turns.
GXRenderFrameContext CloneFrame(GLuint source, GLuint target, int side = kCloneSide, int rotate = 0) {
  GXRenderFrameContext context;
  context.inputTexture = source;
  context.outputTexture = target;
  context.width = context.height = side;
  context.rotate = rotate;
  return context;
}

double CloneTexel(const std::vector<uint8_t>& img, int x, int y, int c) {
  x = std::min(std::max(x, 0), kCloneSide - 1);
  y = std::min(std::max(y, 0), kCloneSide - 1);
  return img[(y * kCloneSide + x) * 4 + c] / 255.0;
}

TEST_F(PersonCloneDraw, ShadowMasterCopiesByPixel) {
  std::vector<uint8_t> frame = dz_test::Pattern(kCloneSide, kCloneSide, 11);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  std::vector<uint8_t> mask(kCloneSide * kCloneSide * 4, 0);
  for (int y = 4; y < 28; ++y)
    for (int x = 10; x < 22; ++x) mask[(y * kCloneSide + x) * 4] = 255;
  const GLuint source = dz_test::RawTexture(kCloneSide, kCloneSide, frame.data());
  const GLuint target = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  const GLuint maskTexture = dz_test::RawTexture(kCloneSide, kCloneSide, mask.data());

  GXDoubleGangerModule module(nullptr, nullptr);
  ASSERT_EQ(Parse(module, R"({"type":2,"DoublegangerCount":3,"Scale":0.8,"RatioOffset":0.5,"HorizontalAlign":"bottom"})"), 0);
  DoubleGangerRenderer renderer;
  GXFrameMasks masks;
  masks.kinds[kMaskFigure].id = maskTexture;
  renderer.setMasks(masks);
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, -1));
  GXRenderFrameContext context;
  instance->update(context);
  context = CloneFrame(source, target);
  ASSERT_EQ(instance->render(context), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(target, kCloneSide, kCloneSide);

  const auto* records = renderer.cutOuts(module.getModuleId());
  ASSERT_NE(records, nullptr);
  ASSERT_EQ(records->size(), 3u);
  const float copy1[8] = {-1.3f, 1.0f, -1.3f, -0.6f, 0.3f, 1.0f, 0.3f, -0.6f};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR((*records)[1].positions[i], copy1[i], 1e-6) << i;
  EXPECT_NEAR((*records)[2].positions[0], -0.3f, 1e-6);
  EXPECT_NEAR((*records)[2].positions[4], 1.3f, 1e-6);

  // The expected picture: the frame, then copies 2, 1, 0, each the cut-out
  // (frame times mask, alpha mask) drawn premultiplied over its quad.
  std::vector<double> expected(kCloneSide * kCloneSide * 4);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = frame[i] / 255.0;
  for (int j = 2; j >= 0; --j) {
    const float* q = (*records)[static_cast<size_t>(j)].positions;
    const double left = q[0], bottom = q[1], top = q[3], right = q[4];
    for (int py = 0; py < kCloneSide; ++py)
      for (int px = 0; px < kCloneSide; ++px) {
        const double X = (px + 0.5) / kCloneSide * 2 - 1, Y = (py + 0.5) / kCloneSide * 2 - 1;
        if (X < left || X > right || Y < top || Y > bottom) continue;
        const double u = (X - left) / (right - left), v = (Y - top) / (bottom - top);
        const double fx = u * kCloneSide - 0.5, fy = v * kCloneSide - 0.5;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const double wx = fx - x0, wy = fy - y0;
        double c[4];
        for (int ch = 0; ch < 4; ++ch) {
          auto cut = [&](int x, int y) {
            const double m = CloneTexel(mask, x, y, 0);
            return ch == 3 ? m : CloneTexel(frame, x, y, ch) * m;
          };
          c[ch] = (cut(x0, y0) * (1 - wx) + cut(x0 + 1, y0) * wx) * (1 - wy) +
                  (cut(x0, y0 + 1) * (1 - wx) + cut(x0 + 1, y0 + 1) * wx) * wy;
        }
        double* e = &expected[(py * kCloneSide + px) * 4];
        for (int ch = 0; ch < 4; ++ch) e[ch] = c[ch] + e[ch] * (1 - c[3]);
      }
  }
  int worst = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    worst = std::max(worst, static_cast<int>(std::lround(std::abs(expected[i] * 255 - out[i]))));
  EXPECT_LE(worst, 3);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // A removed module drops its textures.
  renderer.releaseRemoved({}, {module.getModuleId()});
  EXPECT_EQ(renderer.cutOuts(module.getModuleId()), nullptr);
  GLuint textures[] = {source, target, maskTexture};
  glDeleteTextures(3, textures);
}

TEST_F(PersonCloneDraw, VideoRingAndImageSnapshots) {
  std::vector<uint8_t> frame = dz_test::Pattern(kCloneSide, kCloneSide, 4);
  std::vector<uint8_t> mask(kCloneSide * kCloneSide * 4, 255);
  const GLuint source = dz_test::RawTexture(kCloneSide, kCloneSide, frame.data());
  const GLuint target = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  const GLuint maskTexture = dz_test::RawTexture(kCloneSide, kCloneSide, mask.data());
  DoubleGangerRenderer renderer;
  renderer.setMaskTexture(maskTexture);

  GXDoubleGangerModule video(nullptr, nullptr);
  GXEventList events;
  ASSERT_NO_FATAL_FAILURE(StartVideo(video, R"({"VideoLength":3,"VideoInterval":2})", events));
  GXRenderFrameContext context = CloneFrame(source, target);
  // One frame of a module: its update a frame interval on, then a render.
  auto renderFrame = [&](GXDoubleGangerModule& module, int frame) {
    module.update(frame, kCloneSide, kCloneSide, nullptr, events, 0, module.frameInterval());
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, -1));
    instance->update(context);
    return instance->render(context);
  };
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(renderFrame(video, i), 0);
    EXPECT_EQ(renderer.cutOuts(video.getModuleId())->size(), static_cast<size_t>(std::min(i + 1, 3)));
  }
  // A full mask: every copy is the frame itself.
  std::vector<uint8_t> out = dz_test::ReadTexture(target, kCloneSide, kCloneSide);
  int worst = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(out[i]) - int(frame[i])));
  EXPECT_LE(worst, 1);

  // The shortest ring, one frame long, holds one cut-out.
  GXDoubleGangerModule single(nullptr, nullptr);
  ASSERT_EQ(Parse(single, R"({"VideoLength":1,"VideoInterval":1})"), 0);
  single.update(0, kCloneSide, kCloneSide, nullptr, events, 0, 0.0f);
  Play(single, events);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(renderFrame(single, i), 0) << i;
    EXPECT_EQ(renderer.cutOuts(single.getModuleId())->size(), 1u);
  }

  GXDoubleGangerModule image(nullptr, nullptr);
  ASSERT_EQ(Parse(image, R"({"type":1,"DoublegangerCount":1,"ImgInterval":1})"), 0);
  image.update(0, kCloneSide, kCloneSide, nullptr, events, 0, 0.0f);
  Play(image, events);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(renderFrame(image, i), 0) << i;
  EXPECT_TRUE(image.allTaken());
  GLuint textures[] = {source, target, maskTexture};
  glDeleteTextures(3, textures);
}

// Frames of one colour each with the figure on a stripe of its own: the
// video ring shows the figures of every interval-th frame of the last
// `length` frames, oldest first, the current one on top; the image kind
// keeps each captured figure on its snapshot and shows them all. The ring's
// first turn too: the newest frame takes the oldest one's slot.
TEST_F(PersonCloneDraw, EarlierFiguresShowWhereTheyStood) {
  constexpr int kStripe = 2;
  auto colorOf = [](int u) {
    return std::vector<uint8_t>{static_cast<uint8_t>(20 + 20 * u), static_cast<uint8_t>(230 - 15 * u), 90, 255};
  };
  const GLuint source = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  const GLuint target = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  const GLuint maskTexture = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  // Frame u: its colour everywhere, its figure on stripes u to u + 2 (two
  // columns each, so a figure overlaps the two after it) and across the top
  // four rows.
  auto covers = [](int f, int x, int y) { return y < 4 || (x / kStripe >= f && x / kStripe <= f + 2); };
  auto upload = [&](int u) {
    std::vector<uint8_t> frame, mask(kCloneSide * kCloneSide * 4, 0);
    for (int i = 0; i < kCloneSide * kCloneSide; ++i) {
      const std::vector<uint8_t> c = colorOf(u);
      frame.insert(frame.end(), c.begin(), c.end());
      if (covers(u, i % kCloneSide, i / kCloneSide)) mask[static_cast<size_t>(i) * 4] = 255;
    }
    glBindTexture(GL_TEXTURE_2D, source);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCloneSide, kCloneSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    glBindTexture(GL_TEXTURE_2D, maskTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCloneSide, kCloneSide, GL_RGBA, GL_UNSIGNED_BYTE, mask.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  };
  // Frame u with the figures of `drawn` over it in turn: each pixel the
  // colour of the last figure covering it.
  auto expectFigures = [&](const std::vector<int>& drawn, int u) {
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, kCloneSide, kCloneSide);
    for (int x = 0; x < kCloneSide; ++x)
      for (int y : {0, 17, kCloneSide - 1}) {
        int shown = u;
        for (int f : drawn)
          if (covers(f, x, y)) shown = f;
        const std::vector<uint8_t> want = colorOf(shown);
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_NEAR(out[(y * kCloneSide + x) * 4 + ch], want[ch], 1) << "frame " << u << " column " << x << " row " << y;
      }
  };
  DoubleGangerRenderer renderer;
  renderer.setMaskTexture(maskTexture);
  GXEventList events;
  GXRenderFrameContext context = CloneFrame(source, target);
  auto renderFrame = [&](GXDoubleGangerModule& module, int u) {
    upload(u);
    module.update(u, kCloneSide, kCloneSide, nullptr, events, 0, module.frameInterval());
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, -1));
    instance->update(context);
    return instance->render(context);
  };

  GXDoubleGangerModule video(nullptr, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartVideo(video, R"({"VideoLength":4,"VideoInterval":2})", events));
  for (int u = 0; u < 11; ++u) {
    ASSERT_EQ(renderFrame(video, u), 0);
    // Once the ring is full: frames u - 3 and u - 1 (every second of the
    // last four), then u itself.
    expectFigures(u >= 3 ? std::vector<int>{u - 3, u - 1, u} : std::vector<int>{u}, u);
  }

  GXDoubleGangerModule image(nullptr, nullptr);
  ASSERT_EQ(Parse(image, R"({"type":1,"DoublegangerCount":2,"ImgInterval":2})"), 0);
  image.update(0, kCloneSide, kCloneSide, nullptr, events, 0, 0.0f);
  Play(image, events);
  std::vector<int> snapshot;  // the captured frames, in turn
  for (int u = 0; u < 7; ++u) {
    ASSERT_EQ(renderFrame(image, u), 0);
    if (image.restart()) snapshot.clear();
    if (image.captureNow()) snapshot.push_back(u);
    // The snapshot's figures, then (once all are taken) the live one.
    std::vector<int> drawn = image.showSnapshots() ? snapshot : std::vector<int>{};
    if (image.allTaken()) drawn.push_back(u);
    expectFigures(drawn, u);
  }
  EXPECT_EQ(snapshot.size(), 2u);
  EXPECT_TRUE(image.allTaken());
  ASSERT_NE(renderer.cutOuts(image.getModuleId()), nullptr);
  EXPECT_EQ(renderer.cutOuts(image.getModuleId())->size(), 1u);  // the live cut-out only
  GLuint textures[] = {source, target, maskTexture};
  glDeleteTextures(3, textures);
}

// The copies' quads for each alignment, frame upright or upside down: copy
// j has scale b = Scale^e and offset s = RatioOffset * e (left for odd j,
// right for even), e = (j + 1) / 2; across, the copy spans s -+ b; along,
// it keeps its top row on the frame's top (-1 to 2b - 1), its bottom row on
// the frame's bottom (1 - 2b to 1) or its middle on the frame's (-b to b).
TEST_F(PersonCloneDraw, CopyQuadsByAlignment) {
  const GLuint source = dz_test::RawTexture(8, 8, nullptr);
  const GLuint target = dz_test::RawTexture(8, 8, nullptr);
  const GLuint maskTexture = dz_test::RawTexture(8, 8, nullptr);
  // The five copies' quads of an alignment on a frame turned `rotate`.
  const auto copyQuads = [&](const char* align, int rotate) {
    std::vector<std::vector<float>> quads;
    GXDoubleGangerModule module(nullptr, nullptr);
    const std::string part = std::string(R"({"type":2,"DoublegangerCount":5,"Scale":0.5,"RatioOffset":0.4,"HorizontalAlign":")") + align + "\"}";
    EXPECT_EQ(Parse(module, part.c_str()), 0);
    DoubleGangerRenderer renderer;
    renderer.setMaskTexture(maskTexture);
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, -1));
    GXRenderFrameContext context;
    EXPECT_EQ(instance->update(context), 0);
    context = CloneFrame(source, target, 8, rotate);
    EXPECT_EQ(instance->render(context), 0);
    if (const auto* records = renderer.cutOuts(module.getModuleId()))
      for (const auto& record : *records) quads.emplace_back(record.positions, record.positions + 8);
    return quads;
  };
  // Copy j's scale b and across offset s.
  const auto copyShape = [](int j) {
    const int e = (j + 1) / 2;
    return std::make_pair(std::pow(0.5f, static_cast<float>(e)), 0.4f * e * (j % 2 == 1 ? -1 : 1));
  };
  for (const char* align : {"top", "bottom", "middle"})
    for (const int rotate : {0, 2}) {
      SCOPED_TRACE(testing::Message() << align << " " << rotate);
      const auto quads = copyQuads(align, rotate);
      ASSERT_EQ(quads.size(), 5u);
      for (int j = 0; j < 5; ++j) {
        const auto [b, s] = copyShape(j);
        const float top = align[0] == 't' ? -1 : align[0] == 'b' ? 1 - 2 * b : -b;
        const float bottom = align[0] == 't' ? 2 * b - 1 : align[0] == 'b' ? 1 : b;
        const float want[8] = {s - b, bottom, s - b, top, s + b, bottom, s + b, top};
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(quads[static_cast<size_t>(j)][i], want[i], 1e-6) << j << " " << i;
      }
    }
  // A quarter-turned frame swaps the axes: across (now y) the copy spans
  // s -+ b; along (now x) it spans 2b, from one side of the frame for "top",
  // from the other for "bottom", about the middle for "middle".
  for (const int rotate : {1, 3}) {
    float alongEnds[2] = {0, 0};  // the frame side of copy 1 for top, bottom
    for (const char* align : {"top", "bottom", "middle"}) {
      SCOPED_TRACE(testing::Message() << align << " " << rotate);
      const auto quads = copyQuads(align, rotate);
      ASSERT_EQ(quads.size(), 5u);
      for (int j = 0; j < 5; ++j) {
        const auto [b, s] = copyShape(j);
        const std::vector<float>& q = quads[static_cast<size_t>(j)];
        // Corners (left, bottom), (left, top), (right, bottom), (right, top).
        EXPECT_NEAR(q[0], q[2], 1e-6);
        EXPECT_NEAR(q[4], q[6], 1e-6);
        EXPECT_NEAR(q[1], q[5], 1e-6);
        EXPECT_NEAR(q[3], q[7], 1e-6);
        EXPECT_NEAR(q[3], s - b, 1e-6) << j;
        EXPECT_NEAR(q[1], s + b, 1e-6) << j;
        EXPECT_NEAR(q[4] - q[0], 2 * b, 1e-6) << j;
        if (align[0] == 'm') {
          EXPECT_NEAR(q[0] + q[4], 0.0f, 1e-6) << j;
        } else {
          const float edge = std::fabs(q[0] + 1) < 1e-6f ? -1.0f : 1.0f;
          EXPECT_NEAR(edge < 0 ? q[0] : q[4], edge, 1e-6) << j;
          if (j == 1) alongEnds[align[0] == 'b'] = edge;
        }
      }
    }
    EXPECT_EQ(alongEnds[0], -alongEnds[1]) << rotate;  // top and bottom on opposite sides
  }
  GLuint textures[] = {source, target, maskTexture};
  glDeleteTextures(3, textures);
}

// On a turned frame the cut-out reads the mask turned with it, as the mask
// fill and the background edge read it: frame texel (u, v) takes the mask at
// (1 - v, u) a quarter turn round, (1 - u, 1 - v) half round and (v, 1 - u)
// three quarters round. Frame 0's figure, the mask's top-left 4 x 16 block,
// shows over frame 1 (which has none) where that lookup lands. A frame of
// another height only starts the ring again.
TEST_F(PersonCloneDraw, TurnedCutOutsAndNewHeight) {
  const std::vector<uint8_t> colors[2] = {{200, 40, 30, 255}, {20, 60, 220, 255}};
  const int n = kCloneSide;
  auto figureAt = [](int rotate, int x, int y) {
    switch (rotate) {
      case 1: return y >= n - 4 && x < 16;
      case 2: return x >= n - 4 && y >= n - 16;
      default: return y < 4 && x >= n - 16;
    }
  };
  const GLuint source = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  const GLuint target = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  const GLuint maskTexture = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  for (const int rotate : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "rotate " << rotate);
    std::vector<uint8_t> mask(kCloneSide * kCloneSide * 4, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 4; ++x) mask[(y * kCloneSide + x) * 4] = 255;  // the top-left block
    glBindTexture(GL_TEXTURE_2D, maskTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCloneSide, kCloneSide, GL_RGBA, GL_UNSIGNED_BYTE, mask.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    DoubleGangerRenderer renderer;
    renderer.setMaskTexture(maskTexture);
    GXDoubleGangerModule video(nullptr, nullptr);
    GXEventList events;
    ASSERT_NO_FATAL_FAILURE(StartVideo(video, R"({"VideoLength":2,"VideoInterval":1})", events));
    GXRenderFrameContext context = CloneFrame(source, target, kCloneSide, rotate);
    for (int u = 0; u < 2; ++u) {
      std::vector<uint8_t> frame;
      for (int i = 0; i < kCloneSide * kCloneSide; ++i) frame.insert(frame.end(), colors[u].begin(), colors[u].end());
      glBindTexture(GL_TEXTURE_2D, source);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCloneSide, kCloneSide, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
      if (u == 1) {  // no figure in frame 1
        std::fill(mask.begin(), mask.end(), 0);
        glBindTexture(GL_TEXTURE_2D, maskTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCloneSide, kCloneSide, GL_RGBA, GL_UNSIGNED_BYTE, mask.data());
      }
      glBindTexture(GL_TEXTURE_2D, 0);
      video.update(u, kCloneSide, kCloneSide, nullptr, events, 0, video.frameInterval());
      std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&video, -1));
      instance->update(context);
      ASSERT_EQ(instance->render(context), 0);
    }
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, kCloneSide, kCloneSide);
    for (int y = 0; y < kCloneSide; ++y)
      for (int x = 0; x < kCloneSide; ++x) {
        const std::vector<uint8_t>& want = colors[figureAt(rotate, x, y) ? 0 : 1];
        for (int ch = 0; ch < 3; ++ch) ASSERT_NEAR(out[(y * kCloneSide + x) * 4 + ch], want[ch], 1) << x << "," << y;
      }
    ASSERT_EQ(renderer.cutOuts(video.getModuleId())->size(), 2u);
    // Another height, the same width: a ring of one cut-out of the new size.
    context.height = 16;
    video.update(2, kCloneSide, 16, nullptr, events, 0, video.frameInterval());
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&video, -1));
    instance->update(context);
    ASSERT_EQ(instance->render(context), 0);
    const auto* ring = renderer.cutOuts(video.getModuleId());
    ASSERT_EQ(ring->size(), 1u);
    EXPECT_EQ((*ring)[0].texture->m_height, 16);
  }
  GLuint textures[] = {source, target, maskTexture};
  glDeleteTextures(3, textures);
}

// A figure mask of part of the frame (a 6 x 4 mask at (6, 4) of the upright
// frame, 3 x 3 frame pixels per mask pixel) cuts the figure out inside its
// box only: inside, the cut-out is the one under a whole-frame figure,
// outside the one under a whole-frame empty mask (nothing). Each quarter
// turn is swept.
TEST_F(PersonCloneDraw, PartialFigureMaskCutsInsideItsBoxOnly) {
  constexpr int MW = 6, MH = 4;
  std::vector<uint8_t> frame = dz_test::Pattern(kCloneSide, kCloneSide, 5);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  const GLuint source = dz_test::RawTexture(kCloneSide, kCloneSide, frame.data());
  const GLuint target = dz_test::RawTexture(kCloneSide, kCloneSide, nullptr);
  const GLuint full = dz_test::SolidTexture(MW, MH, 255), none = dz_test::SolidTexture(MW, MH, 0);
  const float box[4] = {6, 4, 6 + 3 * MW, 4 + 3 * MH};
  const float wholeX = static_cast<float>(kCloneSide) / MW, wholeY = static_cast<float>(kCloneSide) / MH;
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(testing::Message() << "rotate " << rotation);
    auto cut = [&](const GXMaskTexture& mask) {
      GXDoubleGangerModule module(nullptr, nullptr);
      EXPECT_EQ(Parse(module, R"({"type":2,"DoublegangerCount":1})"), 0);
      DoubleGangerRenderer renderer;
      GXFrameMasks masks;
      masks.kinds[kMaskFigure] = mask;
      renderer.setMasks(masks);
      std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, -1));
      GXRenderFrameContext context = CloneFrame(source, target, kCloneSide, rotation);
      instance->update(context);
      EXPECT_EQ(instance->render(context), 0);
      const auto* records = renderer.cutOuts(module.getModuleId());
      EXPECT_TRUE(records && !records->empty());
      if (!records || records->empty()) return std::vector<uint8_t>();
      return dz_test::ReadTexture((*records)[0].texture->m_textureId, kCloneSide, kCloneSide);
    };
    const std::vector<uint8_t> inside = cut(GXMaskTexture{full, MW, MH, 0, 0, wholeX, wholeY, 0});
    const std::vector<uint8_t> outside = cut(GXMaskTexture{none, MW, MH, 0, 0, wholeX, wholeY, 0});
    const std::vector<uint8_t> out = cut(GXMaskTexture{full, MW, MH, box[0], box[1], 3, 3, 0});
    dz_test::ExpectInsideBoxOnly(out, inside, outside, kCloneSide, kCloneSide, rotation, box, 100, 500);
  }
  GLuint textures[] = {source, target, full, none};
  glDeleteTextures(4, textures);
}

}  // namespace
