// Transform records, quaternion blends and clip evaluation over clips built
// in memory with hand-computed keys.
#include <assimp/anim.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/mesh_group.h"
#include "gxrender/node_transform.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

// Checks transform records, quaternion blending and clip playback against values worked out by
// hand. The clip tests build Assimp structures in memory: lists of timed keys become node
// channels, a clip takes ownership of those channels, and an evaluator borrows the clip by raw
// pointer. A test advances the evaluator with Evaluate and then reads transforms or morph weights
// back, so the clip has to outlive its evaluators. Evaluators keep state between calls, which is
// why some tests make a new one per case while others depend on the order of calls.
void ExpectQuat(const Quat& q, float w, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(q.w, w, tol);
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
}

// Covers the lazy matrix cache. Setting a part marks the record dirty, and GetMatrix rebuilds the
// matrix from the parts and clears the mark. A record made from a matrix keeps that matrix
// exactly, including shear that scale, rotation and position could not reproduce.
TEST(NodeTransformTest, MatrixCacheAndParts) {
  NodeTransform identity;
  EXPECT_EQ(0, std::memcmp(identity.GetMatrix().m, Mat4::Identity().m, sizeof(Mat4)));

  // A sheared matrix comes back bit for bit until a part changes.
  Mat4 sheared;
  sheared(0, 1) = 0.5f;
  sheared(1, 1) = 2.0f;
  sheared(0, 3) = 4.0f;
  NodeTransform record(sheared);
  EXPECT_FALSE(record.dirty());
  EXPECT_EQ(0, std::memcmp(record.GetMatrix().m, sheared.m, sizeof(Mat4)));
  record.SetPosition(Vec3(7, 8, 9));
  EXPECT_TRUE(record.dirty());
  EXPECT_EQ(record.GetMatrix()[12], 7.0f);
  EXPECT_FALSE(record.dirty());

  // Scale (1, 2, 3) then 90 degrees about z, then the position.
  const float h = float(std::sqrt(0.5));
  // The unequal scales reveal the order of operations. Point (0, 1) scales to (0, 2), turns to
  // (-2, 0) and moves to (8, 20); rotating before scaling would give x = 9 instead.
  NodeTransform parts(Vec3(1, 2, 3), Quat(h, 0, 0, h), Vec3(10, 20, 30));
  const Mat4& m = parts.GetMatrix();
  // Only x and y are computed, for points with z = 0, so the third matrix column is left out.
  auto apply = [&m](float x, float y) { return Vec3(m(0, 0) * x + m(0, 1) * y + m[12], m(1, 0) * x + m(1, 1) * y + m[13], 0); };
  EXPECT_NEAR(apply(1, 0).x, 10.0f, 1e-5f);
  EXPECT_NEAR(apply(1, 0).y, 21.0f, 1e-5f);
  EXPECT_NEAR(apply(0, 1).x, 8.0f, 1e-5f);
  EXPECT_NEAR(apply(0, 1).y, 20.0f, 1e-5f);

  // Interpolation: linear parts, not clamped, dirty with an identity cache.
  NodeTransform a(Vec3(1, 1, 1), Quat(), Vec3(0, 0, 0)), b(Vec3(3, 3, 3), Quat(), Vec3(2, 4, 6));
  NodeTransform half = NodeTransform::Interpolate(a, b, 0.5f);
  EXPECT_TRUE(half.dirty());
  // cached_matrix reads the stored matrix without rebuilding it, so it still shows identity while
  // the record is dirty. GetMatrix here would rebuild it and hide that state.
  EXPECT_EQ(0, std::memcmp(half.cached_matrix().m, Mat4::Identity().m, sizeof(Mat4)));
  EXPECT_EQ(half.GetScale().x, 2.0f);
  // A factor of 1.5 runs past b: scale 1 + 2 * 1.5 = 4 and z 0 + 6 * 1.5 = 9.
  NodeTransform beyond = NodeTransform::Interpolate(a, b, 1.5f);
  EXPECT_EQ(beyond.GetScale().y, 4.0f);
  EXPECT_EQ(beyond.GetPosition().z, 9.0f);
}

TEST(NodeTransformTest, SlerpBranches) {
  const Quat q(0.5f, 0.5f, 0.5f, 0.5f);
  const Quat minus(-0.5f, -0.5f, -0.5f, -0.5f);
  // q and minus are the same rotation with a cosine of -1. The blend must negate one of them, so
  // the result stays q for every factor.
  for (float t : {0.0f, 0.3f, 1.0f}) ExpectQuat(Quat::Slerp(q, minus, t), 0.5f, 0.5f, 0.5f, 0.5f);
  // Ends: a at 0; b, or -b when that is shorter, at 1.
  const Quat a(1, 0, 0, 0);
  ExpectQuat(Quat::Slerp(a, Quat(0.6f, 0.8f, 0.0f, 0.0f), 0.0f), 1, 0, 0, 0);
  ExpectQuat(Quat::Slerp(a, Quat(-0.6f, 0.0f, 0.0f, 0.8f), 1.0f), 0.6f, 0, 0, -0.8f);
  // Cosine 0.9499: sine weights, unit result; 0.95: normalised linear blend.
  struct Case {
    float cosine;
    bool sine;
  } cases[] = {{0.9499f, true}, {0.95f, false}};
  // The two cases sit on either side of the switch between formulas. At a factor of 0.25 the
  // formulas differ by about 0.0005 in x, well above the tolerances, so a moved threshold fails
  // the test.
  for (const Case& c : cases) {
    const float s = std::sqrt(1.0f - c.cosine * c.cosine);
    const Quat to(c.cosine, s, 0, 0);
    const Quat r = Quat::Slerp(Quat(), to, 0.25f);
    const double theta = std::acos(double(c.cosine));
    if (c.sine) {
      EXPECT_NEAR(r.w, std::cos(0.25 * theta), 1e-5) << c.cosine;
      EXPECT_NEAR(r.x, std::sin(0.25 * theta), 1e-5) << c.cosine;
    } else {
      const float w = 1.0f + (c.cosine - 1.0f) * 0.25f, x = s * 0.25f;
      const float n = std::sqrt(w * w + x * x);
      EXPECT_NEAR(r.w, w / n, 1e-6f);
      EXPECT_NEAR(r.x, x / n, 1e-6f);
    }
  }
  // Without the sign flip the halfway blend of these two would have length zero and could not be
  // normalised.
  ExpectQuat(Quat::Slerp(Quat(1, 0, 0, 0), Quat(-1, 0, 0, 0), 0.5f), 1, 0, 0, 0);
  // Zero quaternions must give zero. A division by their length would give NaN, which EXPECT_NEAR
  // rejects.
  ExpectQuat(Quat::Slerp(Quat(0, 0, 0, 0), Quat(0, 0, 0, 0), 0.5f), 0, 0, 0, 0);
}

// ---- clips in memory ----------------------------------------------------

struct Keys {
  // Each pair is (tick, value). The member order matters because the tests fill this struct by
  // position: position keys, then scale, then rotation.
  std::vector<std::pair<double, aiVector3D>> position, scale;
  std::vector<std::pair<double, aiQuaternion>> rotation;
};

// Returns an owning raw pointer that is meant to be handed to Clip. The key arrays come from new[]
// because aiNodeAnim's destructor frees them with delete[]. An empty list leaves its count at zero
// and its array null.
aiNodeAnim* Channel(const char* node, const Keys& k) {
  auto* ch = new aiNodeAnim;
  ch->mNodeName = node;
  ch->mNumPositionKeys = unsigned(k.position.size());
  if (!k.position.empty()) ch->mPositionKeys = new aiVectorKey[k.position.size()];
  for (size_t i = 0; i < k.position.size(); ++i) ch->mPositionKeys[i] = aiVectorKey(k.position[i].first, k.position[i].second);
  ch->mNumScalingKeys = unsigned(k.scale.size());
  if (!k.scale.empty()) ch->mScalingKeys = new aiVectorKey[k.scale.size()];
  for (size_t i = 0; i < k.scale.size(); ++i) ch->mScalingKeys[i] = aiVectorKey(k.scale[i].first, k.scale[i].second);
  ch->mNumRotationKeys = unsigned(k.rotation.size());
  if (!k.rotation.empty()) ch->mRotationKeys = new aiQuatKey[k.rotation.size()];
  for (size_t i = 0; i < k.rotation.size(); ++i) ch->mRotationKeys[i] = aiQuatKey(k.rotation[i].first, k.rotation[i].second);
  return ch;
}

// Takes ownership of the channels: aiAnimation's destructor deletes each one and then the array. A
// channel must therefore not be passed to two clips.
std::unique_ptr<aiAnimation> Clip(double duration, double tps, std::vector<aiNodeAnim*> channels) {
  auto clip = std::make_unique<aiAnimation>();
  clip->mName = "clip";
  clip->mDuration = duration;
  clip->mTicksPerSecond = tps;
  clip->mNumChannels = unsigned(channels.size());
  if (!channels.empty()) clip->mChannels = new aiNodeAnim*[channels.size()];
  for (size_t i = 0; i < channels.size(); ++i) clip->mChannels[i] = channels[i];
  return clip;
}

// One morph channel; each key lists (target, weight) pairs.
void AddMorph(aiAnimation& clip, const char* name,
              const std::vector<std::pair<double, std::vector<std::pair<unsigned, double>>>>& keys) {
  // The channel array grows by one. The old channel pointers move to the new array and only the
  // old array itself is freed, so existing channels survive; on the first call old is null, which
  // delete[] accepts.
  aiMeshMorphAnim** old = clip.mMorphMeshChannels;
  auto** grown = new aiMeshMorphAnim*[clip.mNumMorphMeshChannels + 1];
  for (unsigned i = 0; i < clip.mNumMorphMeshChannels; ++i) grown[i] = old[i];
  delete[] old;
  auto* ch = new aiMeshMorphAnim;
  ch->mName = name;
  ch->mNumKeys = unsigned(keys.size());
  ch->mKeys = new aiMeshMorphKey[keys.size()];
  for (size_t k = 0; k < keys.size(); ++k) {
    aiMeshMorphKey& key = ch->mKeys[k];
    key.mTime = keys[k].first;
    key.mNumValuesAndWeights = unsigned(keys[k].second.size());
    key.mValues = new unsigned[key.mNumValuesAndWeights];
    key.mWeights = new double[key.mNumValuesAndWeights];
    for (size_t v = 0; v < keys[k].second.size(); ++v) {
      key.mValues[v] = keys[k].second[v].first;
      key.mWeights[v] = keys[k].second[v].second;
    }
  }
  // The new channel goes at the old count, so channel indices follow the order of the AddMorph
  // calls.
  grown[clip.mNumMorphMeshChannels++] = ch;
  clip.mMorphMeshChannels = grown;
}

// Reads the result of the evaluator's latest Evaluate call, so evaluate first; at() throws for a
// node that has no transform.
Vec3 PositionOf(AssimpAnimEvaluator& e, const char* node) { return e.nodeTransforms.at(node).GetPosition(); }

TEST(AnimEvaluatorTest, LoopsAndSegmentAfterTheLastKey) {
  // Keys at ticks 0 and 8 of a 10-tick clip (10 ticks a second): after the
  // last key the value runs back to the first key, unless in the final loop.
  auto clip = Clip(10, 10, {Channel("n", {{{0, aiVector3D(0, 0, 0)}, {8, aiVector3D(8, 0, 0)}}, {}, {}})});
  struct Case {
    int loops;
    double seconds;
    float x;
  } cases[] = {
      {0, 0.4, 4.0f},  {0, 0.9, 4.0f},  {2, 0.9, 4.0f},  {1, 0.9, 8.0f},
      {2, 1.9, 8.0f},  {0, 1.4, 4.0f},  {1, 2.4, 4.0f},
  };
  // At 0.9 s the tick is 9, halfway from the last key at 8 to the clip end at 10, so x runs from 8
  // back towards 0 and reads 4. In the final loop it holds 8. Time past the last loop still wraps:
  // one loop at 2.4 s reads tick 4.
  for (const Case& c : cases) {
    AssimpAnimEvaluator e(clip.get(), nullptr);
    e.SetLoopNum(c.loops);
    e.Evaluate(0, c.seconds, 0);
    EXPECT_NEAR(PositionOf(e, "n").x, c.x, 1e-4f) << c.loops << " " << c.seconds;
  }
  // Before the start the first interval is extrapolated.
  AssimpAnimEvaluator e(clip.get(), nullptr);
  // 0.3 s is 0.2 s before the start, or -2 ticks, and the slope of one unit per tick gives x = -2.
  e.startTime = 0.5;
  e.Evaluate(0, 0.3, 1);
  EXPECT_NEAR(PositionOf(e, "n").x, -2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(e.GetDurationInSeconds(), 1.0f);
}

TEST(AnimEvaluatorTest, ClockKindsAndDegenerateClips) {
  auto clip = Clip(25, 0, {Channel("n", {{{0, aiVector3D(0, 0, 0)}, {25, aiVector3D(25, 0, 0)}}, {}, {}})});
  AssimpAnimEvaluator real(clip.get(), nullptr);
  EXPECT_EQ(real.ticks_per_second(), 25.0);  // 0 ticks a second runs at 25
  // 0.2 s at 25 ticks a second is tick 5. This call also creates the clock for instance 0 that the
  // IsFinished checks below rely on.
  real.Evaluate(0, 0.2, 0);
  EXPECT_NEAR(PositionOf(real, "n").x, 5.0f, 1e-5f);
  EXPECT_FALSE(real.IsFinished(1, 5.0f)) << "no clock for instance 1";
  EXPECT_TRUE(real.IsFinished(0, 1.0f));
  EXPECT_FALSE(real.IsFinished(0, 0.99f));

  // Step clock: one tick per call at least one tick period (0.04 s) apart.
  AssimpAnimEvaluator step(clip.get(), nullptr);
  step.SetUseRealTime(false);
  struct Step {
    double time;
    float x;
  } steps[] = {{0.0, 0.0f}, {0.01, 1.0f}, {0.02, 1.0f}, {0.07, 2.0f}, {0.08, 2.0f}};
  // A last step at time 0 counts as none, so the calls at 0 and 0.01 both step.
  for (const Step& s : steps) {
    // The call at 0.07 comes 0.06 s after the last step, one and a half periods, yet it advances
    // by a single tick. The calls at 0.02 and 0.08 come too soon and repeat the previous position.
    step.Evaluate(0, s.time, 0);
    EXPECT_NEAR(PositionOf(step, "n").x, s.x, 1e-5f) << s.time;
  }
  // The return value is the number of instances removed, so a second removal gives 0.
  EXPECT_EQ(step.RemoveInstance(0), 1);
  EXPECT_EQ(step.RemoveInstance(0), 0);

  // Duration 0: always evaluated at t = 0.
  auto still = Clip(0, 10, {Channel("n", {{{0, aiVector3D(3, 0, 0)}, {5, aiVector3D(9, 0, 0)}}, {}, {}})});
  AssimpAnimEvaluator zero(still.get(), nullptr);
  // Without the special case for duration 0, wrapping the time would divide by zero. The key at
  // tick 5 is never reached.
  zero.Evaluate(0, 123.0, 0);
  EXPECT_EQ(PositionOf(zero, "n").x, 3.0f);
  zero.Evaluate(0, std::numeric_limits<double>::quiet_NaN(), 0);  // must not trap
}

TEST(AnimEvaluatorTest, RotationShortPathAndRootSwitch) {
  const aiQuaternion q(0.5f, 0.5f, 0.5f, 0.5f), minus(-0.5f, -0.5f, -0.5f, -0.5f);
  auto clip = Clip(10, 1, {Channel("r", {{}, {}, {{0, q}, {10, minus}}}),
                           Channel("Bip001", {{{0, aiVector3D(1, 2, 3)}}, {}, {}}),
                           Channel("Arm", {{{0, aiVector3D(5, 0, 0)}}, {}, {}})});
  AssimpAnimEvaluator e(clip.get(), nullptr);
  e.SetLoopNum(1);
  // Tick 4 of 10 blends with factor 0.4. Blending the raw components without the sign flip would
  // shrink each one to 0.6 * 0.5 - 0.4 * 0.5 = 0.1.
  e.Evaluate(0, 4.0, 0);
  ExpectQuat(e.nodeTransforms.at("r").GetRotation(), 0.5f, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(PositionOf(e, "Arm").x, 5.0f);
  Vec3 root;
  EXPECT_EQ(e.GetRootBonePosition(root), 0);
  EXPECT_EQ(root.z, 3.0f);

  // With the root-position switch on, single-key lists are not applied.
  SetRootPositionOnly(true);
  AssimpAnimEvaluator onlyRoot(clip.get(), nullptr);
  onlyRoot.Evaluate(0, 1.0, 0);
  SetRootPositionOnly(false);
  EXPECT_EQ(onlyRoot.nodeTransforms.at("Arm").GetPosition().x, 0.0f);

  gxtest::ReportCapture capture;
  auto noRoot = Clip(10, 1, {Channel("Arm", {{{0, aiVector3D(5, 0, 0)}}, {}, {}})});
  // A clip without a Bip001 channel gives -7 silently, while a Bip001 channel without position
  // keys gives the same code with a report. The check for no lines must therefore come before the
  // noKeys case. A null clip gives -6.
  EXPECT_EQ(AssimpAnimEvaluator(noRoot.get(), nullptr).GetRootBonePosition(root), -7);
  EXPECT_TRUE(capture.lines().empty());
  auto noKeys = Clip(10, 1, {Channel("Bip001", {{}, {}, {{0, q}}})});
  EXPECT_EQ(AssimpAnimEvaluator(noKeys.get(), nullptr).GetRootBonePosition(root), -7);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== position key of root bone node Bip001 is invalid."));
  EXPECT_EQ(AssimpAnimEvaluator(nullptr, nullptr).GetRootBonePosition(root), -6);
}

TEST(AnimEvaluatorTest, MorphWeightsAndChannelNames) {
  auto clip = Clip(20, 1, {});
  // Target 3 keyed at 0, 10, 20; target 5 only at 0 and 20; 9 only in the
  // first key (then never again).
  AddMorph(*clip, "face*0", {{0, {{3, 0.0}, {5, 1.0}, {9, 0.5}}}, {10, {{3, 1.0}}}, {20, {{3, 0.5}, {5, 0.0}}}});
  AddMorph(*clip, "faces", {{0, {{1, 0.25}}}});
  AddMorph(*clip, "late", {{4, {{2, 0.2}}}, {8, {{2, 0.6}}}});
  AssimpAnimEvaluator e(clip.get(), nullptr);
  EXPECT_TRUE(e.HasMorphAnimation());
  // A channel answers to the part of its name before the asterisk, and that part must match in
  // full: "face" finds "face*0" but not "faces", and "fac" finds nothing.
  EXPECT_EQ(e.FindMorphChannel("face"), 0);
  EXPECT_EQ(e.FindMorphChannel("faces"), 1);
  EXPECT_EQ(e.FindMorphChannel("fac"), -1);
  EXPECT_TRUE(e.GetMorphWeights(0).empty()) << "nothing before the first evaluation";
  struct Case {
    double tick;
    float w3, w5, w9;
  } cases[] = {{1, 0.1f, 0.95f, 0.5f},
               {5.7, 0.5f, 0.75f, 0.5f},
               // From the key at 10 on, target 5 is first named by the key at 20.
               {10, 1.0f, 0.0f, 0.5f},
               {15, 0.75f, 0.0f, 0.5f},
               {19.9, 0.55f, 0.0f, 0.5f}};
  // One evaluator serves all cases in rising tick order, and this matters for target 9: from tick
  // 10 on no key names it, so its 0.5 is carried over from the earlier evaluations. At tick 5,
  // target 3 is halfway from 0 to 1, while target 5 skips the key at 10 and reads 1 - 5/20 = 0.75.
  for (const Case& c : cases) {
    e.Evaluate(0, c.tick, 0);  // the morph tick is truncated: 5.7 reads at 5, 19.9 at 19
    auto w = e.GetMorphWeights(0);
    EXPECT_NEAR(w.at(3), c.w3, 1e-6f) << c.tick;
    EXPECT_NEAR(w.at(5), c.w5, 1e-6f) << c.tick;
    EXPECT_NEAR(w.at(9), c.w9, 1e-6f) << c.tick << " keeps its last weight";
    if (c.tick == 1) {
      // The keys of "late" start at tick 4, so tick 1 gives a factor of (1 - 4) / 4 = -0.75.
      // Unclamped, the weight would be 0.2 - 0.3 = -0.1.
      EXPECT_NEAR(e.GetMorphWeights(2).at(2), 0.2f, 1e-7f) << "factor before the first key clamped";
    }
  }
  EXPECT_EQ(e.GetMorphWeightsByName("faces").at(1), 0.25f);
  // The clip has three morph channels, so -1 and 3 lie just outside the valid indices and give an
  // empty result.
  EXPECT_TRUE(e.GetMorphWeights(-1).empty());
  EXPECT_TRUE(e.GetMorphWeights(3).empty());
}

}  // namespace
}  // namespace gxrender
