// Head-animation key frames: reading, evaluation at a time (looping, equal
// and falling times) and the group matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "mask_effects/head_key_frames.h"

namespace {

using namespace dovoradad::ar::effect;

Json Frame(double time, double x, bool visible = true, double rotate = 0, double scale = 1,
           double y = 0) {
  return Json{{"time", time},
              {"transform",
               {{"visible", visible},
                {"position", {{"x", x}, {"y", y}}},
                {"scale", scale},
                {"rotate", rotate}}}};
}

GXHeadAnimation Animation(int loop, std::vector<Json> frames) {
  GXHeadAnimation a;
  EXPECT_EQ(a.parse(Json{{"loop", loop}, {"key_frames", frames}}), 0);
  return a;
}

TEST(HeadKeyFrames, LoopTable) {
  struct Case {
    int loop;
    float t;
    float x;
  } cases[] = {
      {1, 500, 0.5f},  {1, 1500, 1.0f}, {0, 1500, 0.5f}, {2, 1500, 0.5f},
      {2, 2500, 1.0f}, {1, 0, 0.0f},    {1, 1000, 1.0f}, {3, 1e9f, 1.0f},
      {0, 1e9f + 250, std::fmod(1e9f + 250, 1000.0f) / 1000.0f},
  };
  for (const Case& c : cases) {
    const GXHeadAnimation a = Animation(c.loop, {Frame(0, 0), Frame(1000, 1)});
    const HeadTransform t = a.transformAt(c.t);
    EXPECT_NEAR(t.x, c.x, 1e-4) << c.loop << " " << c.t;
    EXPECT_TRUE(t.visible);
  }
  // Before the first key frame: neutral and hidden.
  const GXHeadAnimation late = Animation(1, {Frame(100, 5), Frame(200, 6)});
  const HeadTransform before = late.transformAt(50);
  EXPECT_FALSE(before.visible);
  EXPECT_EQ(before.x, 0.0f);
  EXPECT_EQ(before.scale, 1.0f);
  // A late first key frame: the loop runs over the span between the first
  // and last times (1000 ms), 1250 ms in is 250 ms into the second loop.
  const GXHeadAnimation lateLoop = Animation(0, {Frame(100, 0), Frame(1100, 1)});
  EXPECT_NEAR(lateLoop.transformAt(1350).x, 0.25f, 1e-4);
}

TEST(HeadKeyFrames, VisibilityAndInterpolatedFields) {
  const GXHeadAnimation a =
      Animation(1, {Frame(0, 0, true, 0, 1), Frame(100, 2, false, 90, 3), Frame(200, 4, true, 0, 1)});
  const HeadTransform mid = a.transformAt(50);
  EXPECT_TRUE(mid.visible);
  EXPECT_NEAR(mid.x, 1.0f, 1e-6);
  EXPECT_NEAR(mid.rotate, 45.0f, 1e-5);
  EXPECT_NEAR(mid.scale, 2.0f, 1e-6);
  // The hidden key frame hides from its own time until the next key frame's,
  // whether its time is met first or inside the segment that ends on it.
  EXPECT_FALSE(Animation(1, {Frame(0, 0, true), Frame(100, 2, false), Frame(200, 4, true)}).transformAt(100).visible);
  const HeadTransform atKey = a.transformAt(100);
  EXPECT_FALSE(atKey.visible);
  EXPECT_EQ(atKey.x, 2.0f);
  EXPECT_FALSE(a.transformAt(150).visible);
  EXPECT_NEAR(a.transformAt(150).x, 3.0f, 1e-6);
  // Going back in time leaves the cached segment.
  EXPECT_NEAR(a.transformAt(25).x, 0.5f, 1e-6);
  EXPECT_NEAR(a.transformAt(25).rotate, 22.5f, 1e-5);  // a quarter of the way from 0 to 90
}

TEST(HeadKeyFrames, EqualAndFallingTimes) {
  // All key frames at one time: no loop (no division by zero), the last one.
  const GXHeadAnimation same = Animation(0, {Frame(100, 1), Frame(100, 2), Frame(100, 3)});
  EXPECT_EQ(same.transformAt(100).x, 3.0f);
  EXPECT_EQ(same.transformAt(5000).x, 3.0f);
  // Two key frames sharing a time inside: the later one holds from it on.
  const GXHeadAnimation step = Animation(1, {Frame(0, 0), Frame(100, 1), Frame(100, 5), Frame(200, 7)});
  EXPECT_NEAR(step.transformAt(50).x, 0.5f, 1e-6);
  EXPECT_NEAR(step.transformAt(150).x, 6.0f, 1e-6);
  EXPECT_NEAR(step.interpolate(100).x, 5.0f, 1e-6);
  // The same time asked first, before any segment is kept.
  EXPECT_NEAR(Animation(1, {Frame(0, 0), Frame(100, 1), Frame(100, 5), Frame(200, 7)}).interpolate(100).x, 5.0f, 1e-6);
  // Falling times: finite values, the search stays inside the list.
  const GXHeadAnimation falling = Animation(1, {Frame(0, 0), Frame(500, 1), Frame(200, 2), Frame(300, 3)});
  for (float t = -10; t < 1000; t += 37) {
    const HeadTransform v = falling.transformAt(t);
    EXPECT_TRUE(std::isfinite(v.x)) << t;
  }
  // No key frames: neutral; first/last hidden.
  GXHeadAnimation none;
  EXPECT_TRUE(none.transformAt(3).visible);
  EXPECT_FALSE(none.firstTransform().visible);
  EXPECT_FALSE(none.lastTransform().visible);
}

TEST(HeadKeyFrames, MalformedDocuments) {
  const Json good = Frame(0, 1);
  struct Case {
    const char* what;
    Json doc;
  } cases[] = {
      {"no loop", Json{{"key_frames", Json::array()}}},
      {"loop text", Json{{"loop", "1"}, {"key_frames", Json::array()}}},
      {"no key_frames", Json{{"loop", 1}}},
      {"no time", Json{{"loop", 1}, {"key_frames", {good, Json{{"transform", good["transform"]}}}}}},
      {"no transform", Json{{"loop", 1}, {"key_frames", {good, Json{{"time", 3}}}}}},
      {"no visible", Json{{"loop", 1}, {"key_frames", {Json{{"time", 1}, {"transform", {{"position", {{"x", 1}, {"y", 1}}}}}}}}}},
      {"no y", Json{{"loop", 1}, {"key_frames", {Json{{"time", 1}, {"transform", {{"visible", true}, {"position", {{"x", 1}}}}}}}}}},
      {"no rotate", Json{{"loop", 1}, {"key_frames", {Json{{"time", 1}, {"transform", {{"visible", true}, {"position", {{"x", 1}, {"y", 1}}}, {"scale", 1}}}}}}}},
  };
  for (const Case& c : cases) {
    GXHeadAnimation a;
    EXPECT_EQ(a.parse(c.doc), -8) << c.what;
    EXPECT_LE(a.keyFrames().size(), 1u) << c.what;  // those read before the fault stay
  }
  GXHeadAnimation empty;
  EXPECT_EQ(empty.parse(Json{{"loop", 1}, {"key_frames", Json::array()}}), 0);
}

TEST(HeadKeyFrames, GroupMatrices) {
  std::map<int, std::shared_ptr<GXHeadAnimation>> table;
  auto child = std::make_shared<GXHeadAnimation>();
  ASSERT_EQ(child->parse(Json{{"loop", 1}, {"key_frames", {Frame(0, 1, true, 90, 1)}}}), 0);
  table[7] = child;
  auto hidden = std::make_shared<GXHeadAnimation>();
  ASSERT_EQ(hidden->parse(Json{{"loop", 1}, {"key_frames", {Frame(0, 1, false)}}}), 0);
  table[8] = hidden;
  auto lookup = [&](int id) { return table.count(id) ? table[id] : nullptr; };

  GXGroupHeadAnimation group(lookup);
  ASSERT_EQ(group.parse(Json{{"delay", 0}, {"child_id", {7, 99, 8}}, {"loop", 1},
                             {"key_frames", {Frame(0, 0)}}}), 0);
  EXPECT_EQ(group.children().size(), 2u);  // the unknown id is skipped
  const auto m = group.getPlayingHeadTransformMatrices(0, 100);
  ASSERT_EQ(m.size(), 1u);  // the hidden child gives none
  const float expected[9] = {0, 1, 0, -1, 0, 0, 100, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[0][i], expected[i], 1e-5) << i;

  // The group's own motion lags by its delay; an invisible group hides all.
  GXGroupHeadAnimation delayed(lookup);
  ASSERT_EQ(delayed.parse(Json{{"delay", 200}, {"child_id", {7}}, {"loop", 1},
                               {"key_frames", {Frame(0, 0), Frame(1000, 1, true, 0, 2)}}}), 0);
  EXPECT_TRUE(delayed.getPlayingHeadTransformMatrices(100, 10).empty());  // group at -100
  const auto d = delayed.getPlayingHeadTransformMatrices(700, 10);
  ASSERT_EQ(d.size(), 1u);
  // Group at 500 ms: x 0.5, scale 1.5; child rotates 90 and sits at x 1.
  float g[9], c[9], gc[9];
  HeadTransform gt{true, 0.5f, 0, 0, 1.5f}, ct{true, 1, 0, 90, 1};
  HeadTransformMatrix(gt, 10, g);
  HeadTransformMatrix(ct, 10, c);
  MultiplyMat3(g, c, gc);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(d[0][i], gc[i], 1e-5) << i;
  EXPECT_NEAR(d[0][6], 5.0f + 1.5f * 10.0f, 1e-4);
  EXPECT_EQ(delayed.getLastFrameHeadTransformMatrices(10).size(), 1u);
  EXPECT_EQ(delayed.getFirstFrameHeadTransformMatrices(10).size(), 1u);

  GXGroupHeadAnimation broken(lookup);
  EXPECT_EQ(broken.parse(Json{{"child_id", {7}}}), -8);
  EXPECT_EQ(broken.parse(Json{{"delay", 1}}), -8);
  EXPECT_EQ(broken.parse(Json{{"delay", 1}, {"child_id", {7}}}), -8);  // no loop
}

}  // namespace
