// Face matting sequence: the quads for frame and sequence sizes, windows and
// roll; the playback clock and transitions; and the drawing pass with a
// sequence from a package.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "face_effects/face_matting_module.h"
#include "face_effects/face_matting_renderer.h"
#include "face_effects_kit.h"
#include "gl_test_fixture.h"
#include "log_capture.h"
#include "package_writer.h"

namespace {

using namespace dovoradad::ar::effect;

// An RGBA PNG of the pixels (filter 0 rows, zlib-compressed).
std::string RgbaPng(int w, int h, const std::vector<uint8_t>& rgba) {
  auto be32 = [](std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * w * 4]), w * 4);
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  std::string header;
  be32(header, static_cast<uint32_t>(w));
  be32(header, static_cast<uint32_t>(h));
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

void ExpectQuad(const FaceMattingQuad& q, std::vector<float> want, float tolerance = 1e-4f) {
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(q.v[i], want[i], tolerance) << i;
}

TEST(FaceMattingGeometry, Quads) {
  FaceMattingQuad seq;
  ASSERT_TRUE(FaceMattingSequenceQuad(720, 1280, 720, 1280, seq));
  ExpectQuad(seq, {-1, 1, 1, 1, -1, -1, 1, -1});
  // A landscape frame: the sequence is 2276 pixels high from the first row.
  ASSERT_TRUE(FaceMattingSequenceQuad(1280, 720, 720, 1280, seq));
  const float c = 1280.0f / 720.0f;
  ExpectQuad(seq, {-1, 2 * 1280 * c / 720 - 1, 1, 2 * 1280 * c / 720 - 1, -1, -1, 1, -1});
  EXPECT_FALSE(FaceMattingSequenceQuad(720, 0, 720, 1280, seq));
  EXPECT_FALSE(FaceMattingSequenceQuad(720, 1280, 0, 1280, seq));

  du_zadero_face_t face = face_effects_kit::PlacedFace(360, 700, 300, 1);
  du_zadero_106_t& f = face.face106;
  const gx_pointf_t* P = f.points_array;
  const gx_pointf_t top = FaceMattingTopPoint(f);
  EXPECT_FLOAT_EQ(top.x, P[43].x + 1.3f * (P[43].x - P[49].x));
  EXPECT_FLOAT_EQ(top.y, P[43].y + 1.3f * (P[43].y - P[49].y));
  {
    // A leaning nose: the top lies 1.3 times the bridge beyond point 43,
    // across as well as up.
    du_zadero_106_t leaning = f;
    leaning.points_array[43] = {10.0f, 20.0f};
    leaning.points_array[49] = {14.0f, 30.0f};
    const gx_pointf_t t = FaceMattingTopPoint(leaning);
    EXPECT_FLOAT_EQ(t.x, 10.0f - 1.3f * 4.0f);
    EXPECT_FLOAT_EQ(t.y, 20.0f - 1.3f * 10.0f);
  }
  const float h = std::hypot(top.x - P[16].x, top.y - P[16].y), F = 0.5f * h * 1.2f;
  const float Sx = (P[4].x + P[28].x) / 2, Sy = (P[16].y + (P[35].y + P[40].y) / 2) / 2;
  FaceMattingQuad source, target;
  // No window: the frame's centre, half-size min(W, H) / 4 = 180.
  ASSERT_TRUE(FaceMattingFaceQuads(f, top, 720, 1280, 720, 1280, 1.2f, nullptr, source, target));
  ExpectQuad(target, {-0.5f, 180.0f / 640, 0.5f, 180.0f / 640, -0.5f, -180.0f / 640, 0.5f, -180.0f / 640});
  ExpectQuad(source, {(Sx - F) / 720, (Sy + F) / 1280, (Sx + F) / 720, (Sy + F) / 1280,
                      (Sx - F) / 720, (Sy - F) / 1280, (Sx + F) / 720, (Sy - F) / 1280});
  // Roll 90: (x, y) -> (y, -x) before the move.
  f.roll = 90.0f;
  ASSERT_TRUE(FaceMattingFaceQuads(f, top, 720, 1280, 720, 1280, 1.2f, nullptr, source, target));
  ExpectQuad(source, {(Sx + F) / 720, (Sy + F) / 1280, (Sx + F) / 720, (Sy - F) / 1280,
                      (Sx - F) / 720, (Sy + F) / 1280, (Sx - F) / 720, (Sy - F) / 1280});
  f.roll = 0.0f;
  // A window in a sequence that is scaled by c = 2 and cropped at the sides.
  const FaceMattingWindow window{400, 300, 2.0f, 0.0f};
  ASSERT_TRUE(FaceMattingFaceQuads(f, top, 720, 1280, 720, 640, 1.2f, &window, source, target));
  const float cc = 2.0f, width = std::hypot(P[32].x - P[0].x, P[32].y - P[0].y);
  const float Dx = cc * 400 - (720 * cc - 720) / 2, Dy = cc * 300, d = h / width * cc * 2.0f;
  EXPECT_NEAR(target.v[0], (Dx - d - 360) / 360, 1e-4);
  EXPECT_NEAR(target.v[1], (Dy + d - 640) / 640, 1e-4);
  // A turned window turns its corners as the roll does: (x, y) -> (y, -x).
  const FaceMattingWindow turned{400, 300, 2.0f, 90.0f};
  ASSERT_TRUE(FaceMattingFaceQuads(f, top, 720, 1280, 720, 640, 1.2f, &turned, source, target));
  EXPECT_NEAR(target.v[0], (Dx + d - 360) / 360, 1e-4);
  EXPECT_NEAR(target.v[1], (Dy + d - 640) / 640, 1e-4);
  EXPECT_NEAR(target.v[2], (Dx + d - 360) / 360, 1e-4);
  EXPECT_NEAR(target.v[3], (Dy - d - 640) / 640, 1e-4);
  // A face without width keeps the quads.
  const FaceMattingQuad kept = target;
  f.points_array[32] = f.points_array[0];
  EXPECT_FALSE(FaceMattingFaceQuads(f, top, 720, 1280, 720, 640, 1.2f, &window, source, target));
  ExpectQuad(target, std::vector<float>(kept.v, kept.v + 8));
  // Nor does a face point or a window value that is not a number.
  f.points_array[32].x += 100;
  const FaceMattingWindow lost{std::nanf(""), 300, 2.0f, 0.0f};
  EXPECT_FALSE(FaceMattingFaceQuads(f, top, 720, 1280, 720, 640, 1.2f, &lost, source, target));
  f.points_array[4].x = std::nanf("");
  EXPECT_FALSE(FaceMattingFaceQuads(f, top, 720, 1280, 720, 1280, 1.2f, nullptr, source, target));
  ExpectQuad(target, std::vector<float>(kept.v, kept.v + 8));
}

struct MattingRun {
  GXFaceMattingModule module{nullptr, nullptr};
  du_zadero_face_t face = face_effects_kit::PlacedFace(40, 60, 30, 9);
  du_zadero_human_action_t withFace = face_effects_kit::FacesOf(&face, 1);
  du_zadero_human_action_t noFace{};
  GXEventList events;
  int frameNumber = 0;

  MattingRun(const std::string& part, const std::string& version, int images,
             GXPackageManager* packages = nullptr)
      : module(nullptr, packages) {
    EXPECT_EQ(module.parseJson(Json::parse(part), version), 0);
    module.setImageCount(images);
    module.updateInstances(&withFace);
  }
  void step(float ms, bool face = true) {
    du_zadero_human_action_t* d = face ? &withFace : &noFace;
    module.updateInstances(d);
    EXPECT_EQ(module.update(++frameNumber, 80, 120, d, events, 0, ms), 0);
  }
  int endEvents() const {
    int n = 0;
    for (const auto& e : events)
      if (const auto* a = dynamic_cast<const GXAnimeEvent*>(e.get()))
        n += a->state == GX_STATE_INVISIBLE && a->targetId == 9;
    return n;
  }
};

TEST(FaceMattingModule, ClockAndTransitions) {
  // 25 frames per second at 30 updates per second: a tick every second
  // update, 15 sequence frames per second.
  {
    MattingRun run(R"({"width":80,"height":120})", "2.0", 100);
    EXPECT_EQ(run.module.state(), GX_STATE_PLAYING);
    // The first update meets the face; the second starts at frame 0.
    run.step(1000.0f / 30);
    run.step(1000.0f / 30);
    const int first = run.module.frameIndex();
    for (int i = 0; i < 30; ++i) run.step(1000.0f / 30);
    EXPECT_EQ(run.module.frameIndex() - first, 15);
  }
  struct Case {
    const char* name;
    int state;
    int lasting;  // first_frame / paused / last_frame duration, playing loops
    std::vector<int> frames;  // frame index after each 40 ms update
    std::vector<int> states;
  } cases[] = {
      {"loops 2", GX_STATE_PLAYING, 2, {0, 1, 2, 3, 0, 1, 2, 3, 0}, {2, 2, 2, 2, 2, 2, 2, 2, 5}},
      {"first frame 3", GX_STATE_FIRST_FRAME, 3, {0, 0, 0, 1, 2}, {1, 1, 2, 2, 2}},
      {"paused 2", GX_STATE_PAUSED, 2, {-1, -1, 0, 1}, {3, 2, 2, 2}},
      {"last frame 2", GX_STATE_LAST_FRAME, 2, {3, 0}, {4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MattingRun run(R"({"width":80,"height":120})", "3.0", 4);
    EXPECT_EQ(run.module.state(), GX_STATE_INVISIBLE);
    std::unique_ptr<GXBaseParam> param;
    if (c.state == GX_STATE_PLAYING) {
      auto p = std::make_unique<GXPlayingParam>();
      p->loopCount = c.lasting;
      param = std::move(p);
    } else if (c.state == GX_STATE_FIRST_FRAME) {
      auto p = std::make_unique<GXFirstFrameParam>();
      p->lastingFrame = c.lasting;
      param = std::move(p);
    } else if (c.state == GX_STATE_PAUSED) {
      auto p = std::make_unique<GXPauseParam>();
      p->lastingFrame = c.lasting;
      param = std::move(p);
    } else {
      auto p = std::make_unique<GXLastFrameParam>();
      p->lastingFrame = c.lasting;
      param = std::move(p);
    }
    EXPECT_EQ(run.module.setInstanceState(c.state, param.get(), run.events, -1), 0);
    EXPECT_EQ(run.module.stateTarget(), 9);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      run.step(40.0f);
      EXPECT_EQ(run.module.state(), c.states[i]) << i;
      if (run.module.state() != GX_STATE_INVISIBLE) {
        EXPECT_EQ(run.module.frameIndex(), c.frames[i]) << i;
      }
    }
    if (c.state == GX_STATE_PLAYING) {
      EXPECT_EQ(run.endEvents(), 2);  // the announcement, then the change
    }
  }
  // A transition for another face is ignored; a delayed one waits its frames.
  {
    MattingRun run(R"({})", "3.0", 4);
    GXPlayingParam other;
    run.module.setInstanceState(GX_STATE_PLAYING, &other, run.events, 12);
    EXPECT_EQ(run.module.state(), GX_STATE_INVISIBLE);
    GXPlayingParam delayed;
    delayed.delayFrames = 2;
    run.module.setInstanceState(GX_STATE_PLAYING, &delayed, run.events, 9);
    EXPECT_EQ(run.module.state(), GX_STATE_INVISIBLE);
    for (int i = 0; i < 2; ++i) run.step(40.0f);
    EXPECT_EQ(run.module.state(), GX_STATE_INVISIBLE);
    run.step(40.0f);
    EXPECT_EQ(run.module.state(), GX_STATE_PLAYING);
    // One record: the module, its face, its state, following a face.
    const std::vector<GXModuleStateInfo> states = run.module.getInstanceStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].moduleId, run.module.getModuleId());
    EXPECT_EQ(states[0].targetId, 9);
    EXPECT_EQ(states[0].state, GX_STATE_PLAYING);
    EXPECT_EQ(states[0].positionType, 1u);
  }
  // The same state again for the same face: nothing new happens.
  {
    MattingRun run(R"({})", "3.0", 4);
    GXPlayingParam playing;
    run.module.setInstanceState(GX_STATE_PLAYING, &playing, run.events, 9);
    const size_t events = run.events.size();
    run.step(40.0f);
    const int frame = run.module.frameIndex();
    run.module.setInstanceState(GX_STATE_PLAYING, &playing, run.events, 9);
    EXPECT_EQ(run.events.size(), events);
    EXPECT_EQ(run.module.frameIndex(), frame);
  }
  // A slow update moves the sequence one frame on, or as many frames as
  // are due when the part allows frames to be dropped.
  for (const auto& [part, moved] : {std::pair<const char*, int>{R"({"allowDiscardFrame":false})", 1},
                                    {R"({"allowDiscardFrame":true})", 3}}) {
    SCOPED_TRACE(part);
    MattingRun run(part, "3.0", 10);
    GXPlayingParam playing;
    run.module.setInstanceState(GX_STATE_PLAYING, &playing, run.events, 9);
    run.step(40.0f);
    const int first = run.module.frameIndex();
    run.step(120.0f);
    EXPECT_EQ(run.module.frameIndex() - first, moved);
  }
  // A reset takes the sequence back to its start, as hiding it does: played
  // again, both go on from the same frame.
  {
    MattingRun hidden(R"({})", "3.0", 4), reset(R"({})", "3.0", 4);
    GXPlayingParam playing;
    const GXInvisibleParam invisible;
    for (MattingRun* run : {&hidden, &reset}) {
      run->module.setInstanceState(GX_STATE_PLAYING, &playing, run->events, 9);
      for (int i = 0; i < 3; ++i) run->step(40.0f);
      ASSERT_EQ(run->module.frameIndex(), 2);
    }
    hidden.module.setInstanceState(GX_STATE_INVISIBLE, &invisible, hidden.events, 9);
    reset.module.resetStates();
    for (MattingRun* run : {&hidden, &reset}) {
      run->module.setInstanceState(GX_STATE_PLAYING, &playing, run->events, 9);
      run->step(40.0f);
    }
    EXPECT_EQ(reset.module.frameIndex(), hidden.module.frameIndex());
  }
  // A sequence without images plays on without a frame to show.
  {
    MattingRun run(R"({"width":80,"height":120})", "2.0", 0);
    for (int i = 0; i < 3; ++i) run.step(40.0f);
    EXPECT_EQ(run.module.state(), GX_STATE_PLAYING);
  }
  // A delay of one frame waits for one tick too.
  {
    MattingRun run(R"({})", "3.0", 4);
    GXPlayingParam delayed;
    delayed.delayFrames = 1;
    run.module.setInstanceState(GX_STATE_PLAYING, &delayed, run.events, 9);
    EXPECT_EQ(run.module.state(), GX_STATE_INVISIBLE);
    run.step(40.0f);
    EXPECT_EQ(run.module.state(), GX_STATE_INVISIBLE);
    run.step(40.0f);
    EXPECT_EQ(run.module.state(), GX_STATE_PLAYING);
  }
  // No face: invisible; a package of version 2 starts again at frame 0.
  {
    MattingRun run(R"({"width":80,"height":120})", "2.0", 10);
    for (int i = 0; i < 5; ++i) run.step(40.0f);
    EXPECT_GT(run.module.frameIndex(), 2);
    run.step(40.0f, false);
    EXPECT_EQ(run.module.state(), GX_STATE_INVISIBLE);
    run.step(0.0f);
    EXPECT_EQ(run.module.state(), GX_STATE_PLAYING);
    EXPECT_EQ(run.module.frameIndex(), 0);
  }
}

// A change delayed by 100 ms is due on the first tick more than 100 ms
// after it was asked for, as the engine's clock tells.
TEST(FaceMattingModule, DelayByTimeCountsFromTheRequest) {
  const int hidden = GX_STATE_INVISIBLE, playing = GX_STATE_PLAYING;
  const struct {
    const char* name;
    double requested;
    std::vector<std::pair<double, int>> ticks;  // clock, state after the tick
  } cases[] = {
      {"a clock starting at 0", 0, {{40, hidden}, {80, hidden}, {120, playing}}},
      {"a clock in the thousands", 1000, {{1040, hidden}, {1080, hidden}, {1120, playing}}},
      {"a clock restarting at 0 on the way", 1000,
       {{1040, hidden}, {0, hidden}, {40, hidden}, {80, hidden}, {120, playing}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GXPackageManager clock(nullptr, nullptr, nullptr);
    clock.setCurrentTimeMs(c.requested);
    MattingRun run(R"({})", "3.0", 4, &clock);
    GXPlayingParam delayed(0, 100.0f, true);
    run.module.setInstanceState(GX_STATE_PLAYING, &delayed, run.events, 9);
    for (const auto& tick : c.ticks) {
      clock.setCurrentTimeMs(tick.first);
      run.step(40.0f);
      EXPECT_EQ(run.module.state(), tick.second) << tick.first;
    }
  }
}

TEST(FaceMattingModule, EveryFrameShowsForItsTickAfterARestart) {
  // 30 updates per second at 25 frames per second: a tick every second
  // update. The first update meets the face; from the second, frame 0 and
  // the last frame each show for a tick like the others, and a version-2
  // sequence starting again after the face was lost shows frame 0 first.
  MattingRun run(R"({"width":80,"height":120})", "2.0", 4);
  const std::vector<int> frames = {0, 0, 0, 1, 1, 2, 2, 3, 3, 0};
  for (size_t i = 0; i < frames.size(); ++i) {
    run.step(1000.0f / 30);
    EXPECT_EQ(run.module.frameIndex(), frames[i]) << i;
  }
  run.step(40.0f, false);
  ASSERT_EQ(run.module.state(), GX_STATE_INVISIBLE);
  run.step(40.0f);  // a ticking update
  EXPECT_EQ(run.module.state(), GX_STATE_PLAYING);
  EXPECT_EQ(run.module.frameIndex(), 0);
  run.step(40.0f);
  EXPECT_EQ(run.module.frameIndex(), 1);
}

TEST(FaceMattingModule, PartKeysAndMendedValues) {
  for (const char* fps : {R"({"targetFPS":0})", R"({"targetFPS":-3})", R"({"targetFPS":"x"})"}) {
    GXFaceMattingModule m(nullptr, nullptr);
    ASSERT_EQ(m.parseJson(Json::parse(fps), "3.0"), 0);
    EXPECT_EQ(m.targetFPS(), 25.0f) << fps;
  }
  GXFaceMattingModule fast(nullptr, nullptr);
  ASSERT_EQ(fast.parseJson(Json::parse(R"({"targetFPS":50})"), "3.0"), 0);
  EXPECT_EQ(fast.targetFPS(), 50.0f);
  GXFaceMattingModule m(nullptr, nullptr);
  const std::string log = dz_test::CapturedLog([&] {
    ASSERT_EQ(m.parseJson(Json::parse(R"({"frameCount":2,"windows":[[1,2,3,4],[1,2],"x"],"width":8,"height":4})"), "3.0"), 0);
  });
  EXPECT_NE(log.find("Window frame un match sticker frame."), std::string::npos);
  ASSERT_EQ(m.windowLists().size(), 1u);
  ASSERT_EQ(m.windowLists()[0].size(), 3u);
  EXPECT_EQ(m.windowLists()[0][0].rotation, 4.0f);
  EXPECT_EQ(m.windowLists()[0][1].scale, 0.0f);
  EXPECT_NEAR(m.getMemoryMB(), 8.0 * 4 * 4 * 2 / 1024 / 1024, 1e-9);
  EXPECT_EQ(m.moduleType(), 11);
  // Outside the compatibility mode the part draws 50000 places later (held
  // at the largest position).
  for (const bool compat : {false, true})
    for (const int z : {10, 2147483647 - 49999}) {
      GXFaceMattingModule placed(nullptr, nullptr);
      Json part = {{"zPosition", z}};
      ASSERT_EQ(placed.parseBaseJson(part, "3.0", compat), 0);
      EXPECT_EQ(placed.getZPosition(), compat ? z : z == 10 ? 50010 : 2147483647) << compat << " " << z;
    }

  // A window list shorter than the frame shown: the default window. A
  // sequence without a size: the size error, no face quads.
  MattingRun run(R"({"width":80,"height":120,"windows":[[40,60,1,0]],"frameCount":1})", "2.0", 6);
  for (int i = 0; i < 3; ++i) run.step(40.0f);
  ASSERT_GT(run.module.frameIndex(), 0);
  ASSERT_TRUE(run.module.hasFaceQuads());
  ExpectQuad(run.module.windowQuad(), {-0.5f, 20.0f / 60, 0.5f, 20.0f / 60, -0.5f, -20.0f / 60, 0.5f, -20.0f / 60});
  MattingRun sizeless(R"({})", "2.0", 6);
  const std::string sizeLog = dz_test::CapturedLog([&] {
    sizeless.step(40.0f);
    sizeless.step(40.0f);
  });
  EXPECT_NE(sizeLog.find("face matting size error."), std::string::npos);
  EXPECT_FALSE(sizeless.module.hasFaceQuads());
}

class FaceMattingDraw : public dz_test::GLTest {};

// The face shows through the sequence's transparent window; the rest of the
// output is the sequence.
TEST_F(FaceMattingDraw, FaceThroughTheWindow) {
  constexpr int kW = 64, kH = 128, kSw = 32, kSh = 64;
  // Grey, with a transparent disc of radius 6 around (16, 32).
  std::vector<uint8_t> seq(kSw * kSh * 4, 128);
  for (int y = 0; y < kSh; ++y)
    for (int x = 0; x < kSw; ++x) {
      uint8_t* p = &seq[(y * kSw + x) * 4];
      p[3] = 255;
      if ((x - 16) * (x - 16) + (y - 32) * (y - 32) <= 36) p[0] = p[1] = p[2] = p[3] = 0;
    }
  const std::string zip =
      dz_test::WriteZip({{"fx/fx.json", "{}"},
                         {"fx/matting/matting_000.png", RgbaPng(kSw, kSh, seq)},
                         {"fx/other/other_000.png", RgbaPng(kSw, kSh, std::vector<uint8_t>(kSw * kSh * 4, 60))}});
  dovoradad::ZipManager zipManager;
  std::string name;
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(zip.size());
  std::copy(zip.begin(), zip.end(), buffer->data);
  ASSERT_EQ(zipManager.LoadPackageFromBuffer(buffer, name, 1, -1.0f), 0);

  GXFaceMattingModule module(&zipManager, nullptr);
  module.setPackageName(name);
  module.setName("matting");
  ASSERT_EQ(module.parseJson(Json::parse(R"({"width":32,"height":64,"frameCount":1,"windows":[[16,32,8,0]]})"), "2.0"), 0);
  ASSERT_EQ(module.imageCount(), 1);
  du_zadero_face_t face = face_effects_kit::PlacedFace(32, 70, 30, 4);
  du_zadero_human_action_t detection = face_effects_kit::FacesOf(&face, 1);
  GXEventList events;
  module.updateInstances(&detection);
  // The first update with a face enters its state for that face.
  for (int frame = 1; frame <= 2; ++frame) module.update(frame, kW, kH, &detection, events, 0, 40.0f);
  ASSERT_EQ(module.state(), GX_STATE_PLAYING);
  ASSERT_TRUE(module.hasFaceQuads());

  std::vector<uint8_t> frame(kW * kH * 4, 255);
  for (size_t i = 0; i < frame.size(); i += 4) frame[i + 1] = frame[i + 2] = 0;  // red
  const GLuint input = dz_test::RawTexture(kW, kH, frame.data());
  const GLuint output = dz_test::RawTexture(kW, kH, nullptr);
  GXFaceMattingRenderer renderer;
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 0));
  GXRenderFrameContext context = face_effects_kit::Context(input, output, kW, kH, &detection);
  ASSERT_EQ(instance->update(context), 0);
  ASSERT_EQ(instance->render(context), 0);
  const std::vector<uint8_t> out = dz_test::ReadTexture(output, kW, kH);
  auto px = [&](int x, int y) { return &out[(y * kW + x) * 4]; };
  EXPECT_EQ(px(32, 64)[0], 255);  // the window's centre: the face (red)
  EXPECT_EQ(px(32, 64)[1], 0);
  EXPECT_NEAR(px(3, 3)[0], 128, 1);  // the sequence
  EXPECT_NEAR(px(60, 120)[1], 128, 1);
  // The disc (radius 6 sequence pixels, 12 frame pixels) where it stands:
  // 9 pixels from its centre the face, 15 pixels out the sequence.
  for (const int d : {-1, 1}) {
    EXPECT_EQ(px(32 + 9 * d, 64)[0], 255) << d;
    EXPECT_EQ(px(32, 64 + 9 * d)[0], 255) << d;
    EXPECT_NEAR(px(32 + 15 * d, 64)[0], 128, 1) << d;
    EXPECT_NEAR(px(32, 64 + 15 * d)[0], 128, 1) << d;
  }
  // The window's centre shows the face's centre: with a frame whose red
  // and green count columns and rows, the colour of frame pixel
  // ((P4 + P28) / 2, (P16 + (P35 + P40) / 2) / 2).
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &frame[(y * kW + x) * 4];
      p[0] = static_cast<uint8_t>(4 * x), p[1] = static_cast<uint8_t>(2 * y), p[2] = 0, p[3] = 255;
    }
  glBindTexture(GL_TEXTURE_2D, input);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_EQ(instance->render(context), 0);
  const std::vector<uint8_t> face_out = dz_test::ReadTexture(output, kW, kH);
  const gx_pointf_t* P = face.face106.points_array;
  const float sx = (P[4].x + P[28].x) / 2, sy = (P[16].y + (P[35].y + P[40].y) / 2) / 2;
  EXPECT_NEAR(face_out[(64 * kW + 32) * 4], 4 * sx, 12);
  EXPECT_NEAR(face_out[(64 * kW + 32) * 4 + 1], 2 * sy, 6);
  // One renderer for two modules in turn: each shows its own sequence.
  GXFaceMattingModule otherModule(&zipManager, nullptr);
  otherModule.setPackageName(name);
  otherModule.setName("other");
  ASSERT_EQ(otherModule.parseJson(Json::parse(R"({"width":32,"height":64,"frameCount":1})"), "2.0"), 0);
  otherModule.updateInstances(&detection);
  for (int frame = 1; frame <= 2; ++frame) otherModule.update(frame, kW, kH, &detection, events, 0, 40.0f);
  std::unique_ptr<GXRenderInstance> second(renderer.createInstance(&otherModule, 0));
  ASSERT_EQ(second->update(context), 0);
  for (GXRenderInstance* each : {second.get(), instance.get()}) {
    ASSERT_EQ(each->render(context), 0);
    EXPECT_NEAR(dz_test::ReadTexture(output, kW, kH)[(3 * kW + 3) * 4 + 1], each == instance.get() ? 128 : 60, 1);
  }
  // Without the module's sequence the render refuses.
  renderer.releaseRemoved({}, {module.getModuleId()});
  GXFaceMattingModule empty(nullptr, nullptr);
  std::unique_ptr<GXRenderInstance> other(renderer.createInstance(&empty, 0));
  EXPECT_EQ(other->render(context), -4);
  glDeleteTextures(1, &input);
  glDeleteTextures(1, &output);
}

}  // namespace
