// The skinned entity without GL: play states and their events (including a
// callback that drops every instance), held positions, CPU skinning against
// Eigen, and the bounds of the animated model.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/scene_components.h"
#include "gxrender_test_kit.h"
#include "skeleton_test_kit.h"

namespace gxrender {
namespace {

// Builds a play state key with the instance id in the upper 32 bits and zero below. The cast comes
// before the shift because shifting a 32-bit value by 32 is undefined. The animator,
// RetainInstances and the events take the plain id: Key(1) is reported as instance 1.
uint64_t Key(uint32_t id) { return uint64_t(id) << 32; }

// One callback as it arrived. The name is held as a std::string, so the record does not depend on
// the caller's pointer after the callback returns.
struct Event {
  uint64_t instance;
  int event, clip;
  std::string name;
};

// Collects animation events. Call is static because the entity takes a plain function pointer; the
// recorder itself arrives through user, and the same address is expected as the source's context.
// With retainOnStop set, event 3 drops all instances from inside the callback, after the event has
// been stored.
struct Recorder {
  std::vector<Event> events;
  CAnimatedMeshEntity* retainOnStop = nullptr;
  static void Call(const AnimationEventSource* source, int event, int clip, const char* name, void* user) {
    auto* self = static_cast<Recorder*>(user);
    self->events.push_back({source->instance, event, clip, name});
    EXPECT_EQ(source->context, self);
    if (event == 3 && self->retainOnStop) self->retainOnStop->RetainInstances({});
  }
};

// Each test gets a three-bone chain and an entity on it, with recorder_ passed as both context and
// user data. chain_ is declared before entity_, so the entity is destroyed first.
class AnimatedEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chain_ = gxtest::LoadChain(3);
    entity_ = std::make_unique<CAnimatedMeshEntity>(chain_.mesh, nullptr);
    ASSERT_NE(entity_->animator(), nullptr);
    entity_->SetAnimationCallback(&recorder_, &Recorder::Call, &recorder_);
  }
  gxtest::LoadedChain chain_;
  std::unique_ptr<CAnimatedMeshEntity> entity_;
  Recorder recorder_;
};

TEST_F(AnimatedEntityTest, PlayOnceStopsAtTheEndWithOneEvent) {
  ASSERT_TRUE(entity_->Animate(1, 1, {}, 0.0));
  // The flags after the key are restart and loop, then comes the current time. The clip therefore
  // starts at 10.0 and runs once.
  entity_->Play(Key(1), true, false, 10.0f);
  ASSERT_EQ(recorder_.events.size(), 1u);
  EXPECT_EQ(recorder_.events[0].event, 0);
  EXPECT_EQ(recorder_.events[0].instance, 1u);
  EXPECT_EQ(recorder_.events[0].clip, 1);
  EXPECT_EQ(recorder_.events[0].name, "linear");
  struct Step {
    float time;
    bool playing;
    float x;
  } steps[] = {{10.25f, true, 0.5f}, {10.5f, true, 1.0f}, {10.75f, true, 1.5f}, {11.0f, false, 1.5f}};
  // B0 moves 2 units per second, so 10.25 gives 0.25 s and x = 0.5. Each step calls both clock
  // functions with the same frame number, 41 for the first, and the time must count only once. At
  // 11.0 the clip ends, and the bone keeps its last pose of 1.5 instead of moving on to 2.0.
  for (const Step& s : steps) {
    entity_->AdvanceInstanceClock(Key(1), int(s.time * 4), s.time);
    entity_->UpdateInstance(Key(1), int(s.time * 4), s.time);
    EXPECT_EQ(entity_->IsPlaying(Key(1)), s.playing) << s.time;
    EXPECT_NEAR(entity_->animator()->FindBoneNode("B0", 1)->local[12], s.x, 1e-4f) << s.time;
  }
  ASSERT_EQ(recorder_.events.size(), 2u);
  EXPECT_EQ(recorder_.events[1].event, 3);
  entity_->Stop(Key(1));
  EXPECT_EQ(recorder_.events.size(), 2u) << "a second stop calls nothing";

  // Play twice with the same flag: one event; restart starts the clock again.
  entity_->Play(Key(1), true, true, 20.0f);
  entity_->Play(Key(1), false, true, 20.1f);
  EXPECT_EQ(recorder_.events.size(), 3u);
  entity_->UpdateInstance(Key(1), 90, 20.25f);
  // The clock still runs from 20.0: 0.25 s gives 0.5. Had the second Play restarted it at 20.1, x
  // would be 0.3.
  EXPECT_NEAR(entity_->animator()->FindBoneNode("B0", 1)->local[12], 0.5f, 1e-4f);
  EXPECT_EQ(entity_->FindPlayState(Key(1))->state, 2);
}

TEST_F(AnimatedEntityTest, CallbackDroppingEveryInstanceWhileStopping) {
  recorder_.retainOnStop = entity_.get();
  ASSERT_TRUE(entity_->Animate(1, 2, {}, 0.0));
  entity_->Play(Key(2), true, false, 0.0f);
  // Time 2.0 is past the end of the 1 s clip. The callback erases the play state that this very
  // update is working on, so the update must not touch that state after the callback returns.
  entity_->UpdateInstance(Key(2), 1, 2.0f);  // finished: event 3 drops the state inside the step
  EXPECT_EQ(entity_->FindPlayState(Key(2)), nullptr);
  EXPECT_FALSE(entity_->animator()->HasInstance(2));
  // A finished play-once clip stops inside Play itself; no event 0 follows.
  ASSERT_TRUE(entity_->Animate(1, 3, {}, 0.0));
  entity_->Play(Key(3), true, false, 0.0f);
  entity_->UpdateInstance(Key(3), 1, 0.5f);
  // Clearing the list leaves only what Stop raises. An explicit stop halfway through the clip
  // sends its event and loses its state just like one at the end.
  recorder_.events.clear();
  entity_->Stop(Key(3));
  ASSERT_EQ(recorder_.events.size(), 1u);
  EXPECT_EQ(entity_->FindPlayState(Key(3)), nullptr);
}

TEST_F(AnimatedEntityTest, HeldPositionsAndRetainedInstances) {
  // Instance 0 plays the 1 s clip, instance 4 the 0.5 s one: a percentage is
  // of the key's own clip.
  ASSERT_TRUE(entity_->Animate(1, 0, {}, 0.0));
  ASSERT_TRUE(entity_->Animate(2, 4, {}, 0.0));
  ASSERT_FLOAT_EQ(entity_->animator()->GetClipLength(4), 0.5f);
  // Percentages are clamped to 0..100 and scaled by the clip length: 150 becomes 100 and gives 0.5
  // s, 25 gives 0.5 * 0.25 = 0.125 s, and both -5 and NaN give 0.
  struct Case {
    float percent, time;
  } cases[] = {{150.0f, 0.5f}, {-5.0f, 0.0f}, {25.0f, 0.125f}, {NAN, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(entity_->SetPlayPercent(Key(4), c.percent), 0);
    EXPECT_FLOAT_EQ(entity_->FindPlayState(Key(4))->currentTime, c.time) << c.percent;
    entity_->UpdateInstance(Key(4), 1, 0.0f);
    EXPECT_EQ(entity_->animator()->FindBoneNode("B0", 4)->local[12], 0.0f) << "held states do not advance";
  }
  EXPECT_TRUE(recorder_.events.empty());
  entity_->Play(Key(5), false, true, 0.0f);
  // The list holds plain ids, not keys. Whatever is not listed loses its play state and its bone
  // tree. The empty list further down drops instance 5 as well, but the tree of instance 0
  // survives.
  entity_->RetainInstances({5});
  EXPECT_EQ(entity_->FindPlayState(Key(4)), nullptr);
  EXPECT_FALSE(entity_->animator()->HasInstance(4));
  EXPECT_NE(entity_->FindPlayState(Key(5)), nullptr);
  entity_->Play(Key(0), false, true, 0.0f);
  entity_->RetainInstances({});
  EXPECT_TRUE(entity_->animator()->HasInstance(0)) << "instance 0 keeps its tree";
  EXPECT_FALSE(entity_->animator()->HasInstance(5));
}

TEST_F(AnimatedEntityTest, RendererWeightsReachTheCrossFade) {
  SkinnedMeshRenderer renderer(nullptr);
  renderer.mWeights[1] = {1.0f, 0.25f, 0.5f};  // the base weight is not handed on
  entity_->skinnedRenderer = &renderer;
  ASSERT_TRUE(entity_->Animate(1, 1, {}, 0.0));
  entity_->Play(Key(1), true, true, 0.0f);
  // Moves the clip to 0.25 s before the second animate call, so there is a running pose to fade
  // from.
  entity_->UpdateInstance(Key(1), 1, 0.25f);
  ASSERT_TRUE(entity_->AnimateWithRendererWeights(1, 1, 0.5));
  ASSERT_NE(entity_->animator()->GetCrossFade(1), nullptr);
  // The first weight is left out, so 0.25 moves to index 0 and 0.5 to index 1. If the base weight
  // were passed on, index 1 would hold 0.25.
  EXPECT_EQ(entity_->animator()->GetCrossFade(1)->sourceWeights[1], 0.5f);
}

TEST(SkinVerticesTest, LinearBlendAgainstEigenAndBadIndices) {
  // The fixed seed gives the same palette and vertices on every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<Mat4> palette(60);
  for (Mat4& m : palette)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m(r, c) = u(rng);
  std::vector<Vertex> source(64);
  for (size_t i = 0; i < source.size(); ++i) {
    Vertex& v = source[i];
    std::memset(&v, 0, sizeof(v));
    for (int k = 0; k < 3; ++k) v.position[k] = u(rng), v.normal[k] = u(rng), v.tangent[k] = u(rng);
    v.uv[0] = 0.5f;
    // Two influences per vertex with weights 0.7 and 0.3; vertex 9, for example, uses bones 9 and
    // 63 % 60 = 3. The memset above leaves the other two weights at 0.
    v.bone_indices[0] = float(i % 60);
    v.bone_indices[1] = float((i * 7) % 60);
    v.bone_weights[0] = 0.7f;
    v.bone_weights[1] = 0.3f;
  }
  // Four special cases: above the palette, not a number, negative, and out of range but
  // unweighted. The first three are each reported once, NaN as index 0, and the fourth not at all.
  source[5].bone_indices[1] = 70.0f;
  source[6].bone_indices[0] = NAN;
  source[7].bone_indices[1] = -1.0f;
  source[8].bone_weights[1] = 0.0f;
  source[8].bone_indices[1] = 1e30f;  // weight 0: never looked at
  gxtest::ReportCapture capture;
  std::vector<Vertex> out(100);  // surplus records dropped
  CAnimatedMeshEntity::SkinVertices(source, palette, false, out);
  ASSERT_EQ(out.size(), source.size());
  EXPECT_EQ(capture.Count("==== de3rido error ==== vertex bone index [70] exceeds limit: [60]"), 1);
  EXPECT_EQ(capture.Count("==== de3rido error ==== vertex bone index [0] exceeds limit: [60]"), 1);
  EXPECT_EQ(capture.Count("==== de3rido error ==== vertex bone index [-1] exceeds limit: [60]"), 1);
  EXPECT_EQ(capture.lines().size(), 3u);
  for (size_t i = 0; i < source.size(); ++i) {
    const Vertex& in = source[i];
    Eigen::Matrix4f blend = Eigen::Matrix4f::Zero();
    for (int k = 0; k < 2; ++k) {
      const float idx = in.bone_indices[k];
      // A bad influence is left out and the remaining weights are not rescaled, so vertex 5 is
      // blended with 0.7 of bone 5 alone. The finite and range tests must precede the size_t cast
      // below, which is undefined for NaN or values that do not fit.
      if (!(in.bone_weights[k] > 0) || !std::isfinite(idx) || idx < 0 || idx >= 60) continue;
      blend += in.bone_weights[k] * Eigen::Map<const Eigen::Matrix4f>(palette[size_t(idx)].m);
    }
    const Eigen::Vector4f p = blend * Eigen::Vector4f(in.position[0], in.position[1], in.position[2], 1.0f);
    // Normals use only the 3x3 part, without translation, and are compared as blended, not
    // normalized.
    const Eigen::Vector3f n = blend.topLeftCorner<3, 3>() * Eigen::Vector3f(in.normal);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[i].position[k], p[k], 1e-5f) << i;
      EXPECT_NEAR(out[i].normal[k], n[k], 1e-5f) << i;
    }
    EXPECT_EQ(out[i].uv[0], 0.5f);
  }
  // The output record also has the weight of a rejected influence set to 0, while valid weights,
  // as in vertex 9, are kept.
  EXPECT_EQ(out[5].bone_weights[1], 0.0f);
  EXPECT_EQ(out[6].bone_weights[0], 0.0f);
  EXPECT_EQ(out[9].bone_weights[1], 0.3f);

  // Positions only: the other vectors stay as the destination held them.
  std::vector<Vertex> positions(source.size());
  // A marker that the positions-only mode must not overwrite.
  positions[3].normal[0] = 42.0f;
  CAnimatedMeshEntity::SkinVertices(source, palette, true, positions);
  EXPECT_EQ(positions[3].normal[0], 42.0f);
  EXPECT_EQ(positions[3].position[0], out[3].position[0]);
}

TEST_F(AnimatedEntityTest, BoundsStartFromTheIdentity) {
  entity_->UpdateBoundingBox();
  const BoundingBox bind = entity_->bounding_box();
  EXPECT_NEAR(bind.min.x, 0.0f, 1e-5f);
  EXPECT_NEAR(bind.max.x, 1.0f, 1e-5f);
  EXPECT_NEAR(bind.max.y, 2.5f, 1e-5f);
  // Counted in, this shift would put the box at x 5..6. It has to stay at 0..1, because the
  // entity's own transform is not part of its bounds.
  entity_->instanceTransform[12] = 5.0f;
  entity_->UpdateBoundingBox();
  EXPECT_NEAR(entity_->bounding_box().min.x, bind.min.x, 1e-5f);
  EXPECT_NEAR(entity_->bounding_box().max.x, bind.max.x, 1e-5f);

  // The animated pose of instance 0 counts; indices outside scene or group are skipped.
  ASSERT_TRUE(entity_->Animate(1, 0, {}, 0.0));
  entity_->animator()->Animate(0, 0, 0.5);
  entity_->UpdateBoundingBox();
  // B0's quad moved by 1; B2's far corner at y = 1 + 2.5 sqrt(1/2) after B1's 45 degree turn.
  EXPECT_NEAR(entity_->bounding_box().max.x, 2.0f, 1e-4f);
  EXPECT_NEAR(entity_->bounding_box().max.y, 1.0f + 2.5f * std::sqrt(0.5f), 1e-4f);
  BoundingBox box;
  // Both indices are out of range, one above and one below, so nothing is added and the box stays
  // in its initial invalid state.
  entity_->ExtendBoundsWithNode(SubmeshMapping{"Strip", {3, -2}}, Mat4(), box);
  EXPECT_FALSE(box.IsValid());
}

}  // namespace
}  // namespace gxrender
