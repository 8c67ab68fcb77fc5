// Bones and clips of an animated render object without GL: a three-bone
// skeleton under "Bip001" written as glTF by the test, bone reads against
// hand-computed matrices, the row-major and column-major crossings, the
// mirrored world transform, overlong names, clip loading and removal, and
// playback with its callback events on a test clock.
#include <assimp/anim.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "de3rido/bones_clips.h"
#include "de3rido/de3rido.h"
#include "de3rido_test_kit.h"
#include "gltf_test_writer.h"
#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/game_object.h"
#include "gxrender/scene_components.h"
#include "gxrender_test_kit.h"

namespace {

using gxrender::Mat4;
using nlohmann::json;

// Exactly as long as the 60-byte name field of a bone record, which leaves no room for a
// terminator.
const std::string kLongName(60, 'n');

// Bip001 at (0, 0.5, 0); Spine 1 up it, turned 90 degrees about z; Head 1
// along Spine's x; optionally a fourth bone with a 60-character name under
// Head. A strip bound to the first three bones. Clip "walk" (2 s) moves
// Bip001 from x = 0 to x = 2.
std::string SkeletonGltf(bool long_name, const char* clip, float clip_x) {
  // Builds the model text. Node indices are fixed by position: 0 Bip001, 1 Spine, 2 Head, 3 Strip
  // and 4 the optional long name. The children lists, skin, animation target and scene all refer
  // to them, so a new node belongs at the end.
  gxtest::GltfWriter w;
  json& d = w.doc();
  std::vector<float> positions, weights, inverse_binds;
  std::vector<uint16_t> joints;
  std::vector<uint32_t> indices;
  for (int b = 0; b < 3; ++b) {
    for (float x : {0.0f, 1.0f}) {
      for (float y : {0.0f, 0.5f}) {
        // Each bone gets its own quad, 1 wide and 0.5 tall, starting at y = b. Its four vertices
        // follow one another with y changing fastest, and the index pattern below depends on that
        // order.
        positions.insert(positions.end(), {x, float(b) + y, 0.0f});
        joints.insert(joints.end(), {uint16_t(b), 0, 0, 0});
        weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
      }
    }
    const uint32_t v = uint32_t(4 * b);
    indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    // Steps of 5 hit the diagonal (0, 5, 10, 15), giving one identity matrix per joint.
    for (int k = 0; k < 16; ++k) inverse_binds.push_back(k % 5 == 0 ? 1.0f : 0.0f);
  }
  json attributes = {{"POSITION", w.AddFloats(positions, "VEC3", true)},
                     {"JOINTS_0", w.AddUShorts(joints, "VEC4")},
                     {"WEIGHTS_0", w.AddFloats(weights, "VEC4")}};
  d["meshes"] = {{{"name", "StripMesh"},
                  {"primitives", {{{"attributes", attributes}, {"indices", w.AddIndices(indices)}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "Strip"}}};
  // sin 45 and cos 45 degrees: the quaternion (0, 0, h, h) is a turn of 90 degrees about z.
  const float h = float(std::sqrt(0.5));
  json head = {{"name", "Head"}, {"translation", {1, 0, 0}}};
  // Index 4 exists only because the long-named node is appended under the same condition below.
  if (long_name) head["children"] = {4};
  json nodes = {{{"name", "Bip001"}, {"translation", {0, 0.5, 0}}, {"children", {1}}},
                {{"name", "Spine"}, {"translation", {0, 1, 0}}, {"rotation", {0, 0, h, h}}, {"children", {2}}},
                head,
                {{"name", "Strip"}, {"mesh", 0}, {"skin", 0}}};
  if (long_name) nodes.push_back({{"name", kLongName}, {"translation", {0, 1, 0}}});
  d["nodes"] = nodes;
  // The long-named node is not a joint of the skin, so it takes part in the tests as a named node
  // only.
  d["skins"] = {{{"joints", {0, 1, 2}}, {"inverseBindMatrices", w.AddFloats(inverse_binds, "MAT4")}}};
  // Two keys, at 0 s and 2 s. The y of 0.5 repeats Bip001's rest height because an animated
  // translation replaces the node's own. With clip_x = 2, one second in gives x = 1.
  json samplers = {{{"input", w.AddFloats({0, 2}, "SCALAR")},
                    {"output", w.AddFloats({0, 0.5f, 0, clip_x, 0.5f, 0}, "VEC3")}}};
  d["animations"] = {{{"name", clip},
                      {"samplers", samplers},
                      {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}}}}};
  // Only the two roots are listed; Spine, Head and the long name are reached through children.
  d["scenes"] = {{{"nodes", {0, 3}}}};
  d["scene"] = 0;
  return w.Finish();
}

// Returns the full path for the loader. Writing the same file name again replaces the earlier
// model.
std::string WriteModel(const std::string& file, const std::string& text) {
  const std::string path = gxtest::ScratchDir() + "/" + file;
  gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  return path;
}

// Global because the clock callback is a plain function with no user data. Load does not reset it,
// so a test sets it before starting a clip: the start time is taken from it.
float g_now = 0.0f;
float TestClock() { return g_now; }

// In the expectations below, event 0 marks a clip starting and 3 marks it ending or being stopped.
struct Event {
  int event, clip;
};
// Outlives each test, so Load empties it and the counts start from zero.
std::vector<Event> g_events;
void RecordEvent(const gxrender::AnimationEventSource*, int event, int clip, const char*, void*) {
  g_events.push_back({event, clip});
}

// Load builds the object by hand, a test then drives it through the gx_ calls, and StepTo stands
// in for the frame loop. Nothing moves between steps, because time comes from g_now.
class BonesClips : public ::testing::Test {
 protected:
  // Loads the skeleton with its "walk" clip and wires mesh, entity, object and handle together. It
  // returns void because the ASSERT macros leave the function with a plain return.
  void Load(bool long_name) {
    cache_ = std::make_unique<gxrender::CCacheResourceManager>(nullptr);
    mesh_ = std::make_shared<gxrender::CAssimpMesh>(cache_.get());
    ASSERT_TRUE(mesh_->LoadMesh(WriteModel("bip.gltf", SkeletonGltf(long_name, "walk", 2.0f)), {}, false, true,
                                false));
    object_ = std::make_unique<gx_render_object_t>();
    object_->name = "bip";
    object_->animated = 1;
    object_->animated_entity.reset(new gxrender::CAnimatedMeshEntity(mesh_, object_.get()));
    ASSERT_NE(object_->animated_entity->animator(), nullptr);
    handle_.reset(gx_create_render_handle(0));
    // From here on the handle's time is g_now, which makes clip positions exact and independent of
    // how fast the test runs.
    gx_set_clock_callback(handle_.get(), &TestClock);
    g_events.clear();
  }
  // Column-major matrix of a bone as read with the given flags.
  Mat4 Read(const char* name, int flags, int slot = 0) {
    // Zeroed so that a name shorter than the field ends in a terminator, which the copy below does
    // not add.
    gx_bone_matrix_t record = {};
    // The field holds 60 bytes; a name that fills it has no terminator.
    std::memcpy(record.name, name, std::min(std::strlen(name), sizeof(record.name)));
    // Flags as the tests use them: 0 reads the local matrix, 2 the local bind pose, 4 the world
    // matrix and 6 the bind pose chained down from the root. A failed read is reported, but the
    // test goes on.
    EXPECT_EQ(gx_get_render_object_bone_transform(slot, object_.get(), flags, &record), 0) << name;
    Mat4 m;
    std::memcpy(m.m, record.matrix, sizeof(m.m));
    return m;
  }
  // Steps the object's playback under key (slot, 0) to time t, as a frame does.
  void StepTo(float t, int slot = 0) {
    g_now = t;
    // The slot fills the upper 32 bits and the object id the lower ones. The id is 0 here, so slot
    // 0 has key 0, which is what FindPlayState(0) looks up.
    const uint64_t key = uint64_t(slot) << 32;
    // The clock moves before the pose is updated, and both calls get the same frame number. Each
    // step needs a new one to count as a separate frame.
    object_->animated_entity->AdvanceInstanceClock(key, ++frame_, t);
    object_->animated_entity->UpdateInstance(key, frame_, t);
  }
  float RootX(int slot = 0) {
    // NaN fails any near comparison, so a call that returns 0 without writing x cannot pass by
    // accident.
    float x = NAN, y = NAN, z = NAN;
    EXPECT_EQ(gx_get_render_object_root_bone_position(slot, object_.get(), &x, &y, &z), 0);
    return x;
  }

  // Members are destroyed from the bottom up. The handle goes first, then the object with its
  // entity, then the mesh, and last the cache that the mesh was given as a raw pointer. Keep this
  // declaration order.
  std::unique_ptr<gxrender::CCacheResourceManager> cache_;
  std::shared_ptr<gxrender::CAssimpMesh> mesh_;
  std::unique_ptr<gx_render_object_t> object_;
  de3rido_test::Handle handle_;
  int frame_ = 0;
};

// The list runs column by column, so elements 12 to 14 are the translation.
void ExpectMatrix(const Mat4& m, const std::vector<float>& column_major, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], column_major[i], 1e-5f) << what << " element " << i;
}

TEST_F(BonesClips, ReadsLocalWorldAndBindPoses) {
  Load(false);
  // Brings the world matrices up to date before the reads with flag 4 below.
  ASSERT_EQ(gx_update_render_object_bone_world_transform(0, object_.get()), 0);
  // Spine: T(0, 1, 0) · Rz(90).
  const std::vector<float> spine_local = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  ExpectMatrix(Read("Spine", 0), spine_local, "Spine local");
  ExpectMatrix(Read("Spine", 2), spine_local, "Spine bind");
  // Head: Bip001 · Spine · T(1, 0, 0) = Rz(90) with its origin at (0, 2.5, 0).
  const std::vector<float> head_world = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 2.5f, 0, 1};
  ExpectMatrix(Read("Head", 4), head_world, "Head world");
  ExpectMatrix(Read("Head", 6), head_world, "Head bind chain");
  ExpectMatrix(Read("Head", 2), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, "Head bind");
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(gx_get_render_object_root_bone_position(0, object_.get(), &x, &y, &z), 0);
  EXPECT_FLOAT_EQ(y, 0.5f);

  gx_bone_matrix_t missing = {};
  std::strncpy(missing.name, "Tail", sizeof(missing.name));
  EXPECT_EQ(gx_get_render_object_bone_transform(0, object_.get(), 0, &missing), -1);
  // A name that fills all 60 bytes is read as those 60 bytes, not past them.
  std::memset(missing.name, 'n', sizeof(missing.name));
  EXPECT_EQ(gx_get_render_object_bone_transform(0, object_.get(), 0, &missing), -1);
}

TEST_F(BonesClips, RowMajorRecordsTransposeTheColumnMajorReads) {
  Load(false);
  int count = 0;
  ASSERT_EQ(gx_get_render_object_bone_count(0, object_.get(), &count), 0);
  ASSERT_GE(count, 4);
  std::vector<gx_bone_matrix_t> records(count);
  // A buffer one record short is refused instead of being filled in part.
  EXPECT_EQ(gx_get_render_object_all_bone_transform(0, object_.get(), 0, records.data(), count - 1), -1);
  ASSERT_EQ(gx_get_render_object_all_bone_transform(0, object_.get(), 0, records.data(), count), 0);
  const gx_bone_matrix_t* spine = nullptr;
  // Finds the bone by name, because the order of the records is not something the test relies on.
  for (const auto& r : records)
    if (std::string(r.name) == "Spine") spine = &r;
  ASSERT_NE(spine, nullptr);
  // Row-major: row 0 is (0, -1, 0, 0), the translation column ends rows 0-2.
  EXPECT_NEAR(spine->matrix[1], -1.0f, 1e-6f);
  // Index 4 is row 1, column 0. Index 7 is row 1, column 3, the y translation of 1.
  EXPECT_NEAR(spine->matrix[4], 1.0f, 1e-6f);
  EXPECT_NEAR(spine->matrix[7], 1.0f, 1e-6f);

  // The column-major read written back as a row-major record lands transposed.
  const Mat4 local = Read("Spine", 0);
  gx_bone_matrix_t back = {};
  std::strncpy(back.name, "Spine", sizeof(back.name));
  // Raw copy without converting the layout: the sixteen floats are column-major, while the call
  // that receives them reads rows.
  std::memcpy(back.matrix, local.m, sizeof(local.m));
  ASSERT_EQ(gx_set_render_object_all_bone_transform(0, object_.get(), &back, 1, 1), 0);
  const Mat4 after = Read("Spine", 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(after(r, c), local(c, r), 1e-6f) << r << "," << c;

  // A null array with a count above zero is an error, as are the null output and null object that
  // follow.
  EXPECT_EQ(gx_set_render_object_all_bone_transform(0, object_.get(), nullptr, 2, 0), -1);
  EXPECT_EQ(gx_get_render_object_bone_count(0, object_.get(), nullptr), -1);
  EXPECT_EQ(gx_get_render_object_bone_count(0, nullptr, &count), -1);

  // Reset puts every bone not kept back to its bind pose.
  const char* kept[] = {"Head"};
  ASSERT_EQ(gx_reset_render_object_bone_transform(0, object_.get(), kept, 1), 0);
  // Spine still held the transposed matrix from above, so getting the rest pose back shows that
  // the reset reached it.
  ExpectMatrix(Read("Spine", 0), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}, "Spine after reset");
  EXPECT_EQ(gx_reset_render_object_bone_transform(0, object_.get(), nullptr, 1), -1);
}

// The same translation (1, 2, 3) goes in twice. With engine_space 0 it reads back as x = -1, with
// 1 as x = 1; y and z are untouched both ways.
TEST_F(BonesClips, WorldTransformMirrorsXOutsideEngineSpace) {
  Load(false);
  for (int engine_space : {0, 1}) {
    gx_bone_matrix_t record = {};
    std::strncpy(record.name, "Bip001", sizeof(record.name));
    // A bare translation with unit scale and no rotation, so the mirroring shows up in element 12
    // alone.
    const Mat4 t = Mat4::Compose({1, 1, 1}, gxrender::Quat(), {1, 2, 3});
    std::memcpy(record.matrix, t.m, sizeof(t.m));
    ASSERT_EQ(gx_set_render_object_bone_world_transform(0, object_.get(), &record, engine_space, 1), 0);
    const Mat4 world = Read("Bip001", 4);
    EXPECT_NEAR(world.m[12], engine_space ? 1.0f : -1.0f, 1e-5f);
    EXPECT_NEAR(world.m[13], 2.0f, 1e-5f);
    EXPECT_NEAR(world.m[14], 3.0f, 1e-5f);
  }
}

TEST_F(BonesClips, OverlongBoneNameIsSkippedButCounted) {
  Load(true);
  int count = 0;
  ASSERT_EQ(gx_get_render_object_bone_count(0, object_.get(), &count), 0);
  // One record more than the count, each name filled with 'x', so a record the call did not write
  // can be recognised afterwards.
  std::vector<gx_bone_matrix_t> records(count + 1);
  for (auto& r : records) std::memset(r.name, 'x', sizeof(r.name));
  // The capacity check goes by the full bone count, although the overlong name leaves one record
  // fewer to write.
  EXPECT_EQ(gx_get_render_object_all_bone_transform(0, object_.get(), 1, records.data(), count - 1), -1);
  ASSERT_EQ(gx_get_render_object_all_bone_transform(0, object_.get(), 1, records.data(), count), 0);
  for (int i = 0; i + 1 < count; ++i) {
    // The length is bounded at 60 because an untouched record has no terminator to stop at.
    EXPECT_LT(strnlen(records[i].name, 60), 60u) << i;
  }
  EXPECT_EQ(records[count - 1].name[0], 'x') << "one record fewer than the bone count";
}

TEST_F(BonesClips, PlayOnceLoopProgressAndStop) {
  Load(false);
  ASSERT_EQ(gx_set_render_object_animation_callback(object_.get(), &RecordEvent, nullptr), 0);
  int first = -1;
  ASSERT_EQ(gx_get_render_object_first_clip_id(handle_.get(), object_.get(), &first), 0);
  EXPECT_EQ(gx_is_render_object_clip_ready(object_.get(), first), 1);

  g_now = 10.0f;
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), first, 1, 0, 0.0f), 0);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].event, 0);
  EXPECT_EQ(g_events[0].clip, first);
  StepTo(11.0f);
  // One second into the clip is halfway between its keys at x = 0 and x = 2.
  EXPECT_NEAR(RootX(), 1.0f, 1e-4f);
  // 2.05 s is past the 2 s length, so this step has to raise the end event.
  StepTo(12.05f);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[1].event, 3);

  g_now = 20.0f;
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), first, 1, 1, 0.0f), 0);
  // 2.5 s of looping wraps to 0.5 s, where x is 0.5. The last event is still the start, so a wrap
  // reports no end.
  StepTo(22.5f);
  EXPECT_NEAR(RootX(), 0.5f, 1e-3f) << "looping wraps at 2 s";
  EXPECT_EQ(g_events.back().event, 0);

  // Pauses hold the clip position (seconds into the 2 s clip).
  struct Case {
    float percent, seconds;
  } cases[] = {{150.0f, 2.0f}, {-5.0f, 0.0f}, {50.0f, 1.0f}, {std::numeric_limits<float>::infinity(), 0.0f},
               {NAN, 0.0f}};
  for (const Case& c : cases) {
    gx_set_render_object_animation_progress(handle_.get(), 0, object_.get(), first, c.percent);
    const gxrender::AnimPlayState* state = object_->animated_entity->FindPlayState(0);
    ASSERT_NE(state, nullptr);
    // State 3 is the held position; a playing clip has state 1 and a stopped one 0, as the node
    // test below expects.
    EXPECT_EQ(state->state, 3);
    EXPECT_NEAR(state->currentTime, c.seconds, 1e-4f) << c.percent;
  }

  const size_t before = g_events.size();
  ASSERT_EQ(gx_stop_render_object_animation(handle_.get(), 0, object_.get(), 0), 0);
  ASSERT_EQ(g_events.size(), before + 1);
  EXPECT_EQ(g_events.back().event, 3);
  // An unknown clip id is refused, and so is a negative fade time on the next line.
  EXPECT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), 999, 1, 0, 0.0f), -1);
  EXPECT_EQ(gx_smooth_to_animation(handle_.get(), 0, object_.get(), first, 1, 0, -0.5f), -1);
  EXPECT_EQ(gx_smooth_to_animation(handle_.get(), 0, object_.get(), first, 1, 0, 0.5f), -1) << "nodes only";
  const aiVectorKey* keys = nullptr;
  int key_count = 0;
  EXPECT_EQ(gx_switch_animation_recursive(0, object_.get(), 0, &keys, &key_count), -1) << "nodes only";
}

// Cleared, the flag steps one key per frame, so one late frame neither jumps
// to the end nor ends the clip; set again, the clock decides and it ends.
TEST_F(BonesClips, AnimationFlagChoosesClockOrFrameSteps) {
  Load(false);
  ASSERT_EQ(gx_set_render_object_animation_callback(object_.get(), &RecordEvent, nullptr), 0);
  int first = -1;
  ASSERT_EQ(gx_get_render_object_first_clip_id(handle_.get(), object_.get(), &first), 0);
  g_now = 10.0f;
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), first, 1, 0, 0.0f), 0);
  // The evaluator belongs to slot 0's current clip. The pointer is used only until the next
  // selection; after that the entry is fetched again.
  const gxrender::AssimpAnimEvaluator* clip = object_->animated_entity->animator()->EvaluatorEntry(0).get();
  ASSERT_NE(clip, nullptr);
  gx_set_render_object_animation_flag(nullptr, object_.get(), 0);
  gx_set_render_object_animation_flag(handle_.get(), nullptr, 0);
  EXPECT_TRUE(clip->UseRealTime()) << "null arguments change nothing";

  gx_set_render_object_animation_flag(handle_.get(), object_.get(), 0);
  EXPECT_FALSE(clip->UseRealTime());
  // The clock is now 2.5 s past the start and beyond the end of the clip, yet the root has hardly
  // moved: with the flag cleared a single step does not follow the clock.
  StepTo(12.5f);
  EXPECT_LT(RootX(), 0.1f);
  ASSERT_EQ(g_events.size(), 1u) << "no end event after one frame";

  gx_set_render_object_animation_flag(handle_.get(), object_.get(), 1);
  // Back on the clock, 2.6 s have gone by since the start, so this step ends the clip.
  StepTo(12.6f);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[1].event, 3);

  // A clip selected later takes the flag as its default.
  gx_set_render_object_animation_flag(handle_.get(), object_.get(), 0);
  g_now = 20.0f;
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), first, 1, 0, 0.0f), 0);
  ASSERT_NE(object_->animated_entity->animator()->EvaluatorEntry(0), nullptr);
  // The flag was cleared while no clip was playing, and the newly selected one still picks it up.
  EXPECT_FALSE(object_->animated_entity->animator()->EvaluatorEntry(0)->UseRealTime());
}

TEST_F(BonesClips, NodeObjectsPlayOnTheirTreeAndGiveTheRootKeys) {
  Load(false);
  // The skinned entity now belongs to a node's skinned renderer.
  std::unique_ptr<gxrender::CAnimatedMeshEntity> entity = std::move(object_->animated_entity);
  // Declared after the entity and therefore destroyed before it, so the renderer's pointer does
  // not outlive what it points to.
  gxrender::GameObject node(nullptr);
  node.objectId = 3;
  node.GetOrCreateSkinnedMeshRenderer()->meshEntity = entity.get();
  object_->game_object = &node;
  ASSERT_EQ(gx_set_render_object_animation_callback(object_.get(), &RecordEvent, nullptr), 0);
  int walk = -1;
  ASSERT_EQ(gx_get_render_object_first_clip_id(handle_.get(), object_.get(), &walk), 0);
  g_now = 5.0f;
  ASSERT_EQ(gx_smooth_to_animation(handle_.get(), 0, object_.get(), walk, 1, 0, 0.0f), 0);
  // Here the lower half carries the node's id 3, unlike the plain object above, whose key ends in
  // 0.
  const uint64_t key = (uint64_t(0) << 32) | 3u;  // (slot, the node's id)
  ASSERT_NE(entity->FindPlayState(key), nullptr);
  EXPECT_EQ(entity->FindPlayState(key)->state, 1);
  ASSERT_EQ(g_events.size(), 1u);

  const aiVectorKey* keys = nullptr;
  int key_count = 0;
  ASSERT_EQ(gx_switch_animation_recursive(0, object_.get(), 0, &keys, &key_count), 0);
  ASSERT_EQ(key_count, 2);
  // The second key is the clip's last, at 2 s, where the root stands at x = 2.
  EXPECT_FLOAT_EQ(keys[1].mValue.x, 2.0f);
  EXPECT_EQ(gx_switch_animation_recursive(7, object_.get(), 0, &keys, &key_count), -4) << "slot without a clip";

  ASSERT_EQ(gx_stop_render_object_animation(handle_.get(), 0, object_.get(), 0), 0);
  EXPECT_EQ(entity->FindPlayState(key)->state, 0);
  EXPECT_EQ(g_events.back().event, 3);
  // The object is a fixture member and outlives this local node, so the pointer is cleared before
  // the node goes out of scope.
  object_->game_object = nullptr;
}

TEST_F(BonesClips, CrossFadeStartsFromThePoseShown) {
  Load(false);
  // The same skeleton, with a clip that takes the root from x = 0 to x = -4 in 2 s.
  const std::string jump = WriteModel("jump.gltf", SkeletonGltf(false, "jump", -4.0f));
  int walk = -1, jump_id = -1;
  ASSERT_EQ(gx_get_render_object_first_clip_id(handle_.get(), object_.get(), &walk), 0);
  ASSERT_EQ(gx_load_render_object_animation_clip(handle_.get(), object_.get(), jump.c_str(),
                                                 gxrender::GX3D_ANIMATION_CHECK_CHAINS, &jump_id),
            0);
  ASSERT_EQ(gx_is_render_object_clip_ready(object_.get(), jump_id), 1);
  g_now = 1.0f;
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), walk, 1, 1, 0.0f), 0);
  StepTo(2.0f);
  ASSERT_NEAR(RootX(), 1.0f, 1e-3f);
  // A 1 s fade towards "jump" (whose first frame is x = 0) passes through
  // the poses between; without a fade the new clip shows at once.
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), jump_id, 1, 1, 1.0f), 0);
  StepTo(2.5f);
  const float mid = RootX();
  // The fade began at x = 1 and is half done. The wide bounds only rule out the two end poses, so
  // the exact blend curve is left open.
  EXPECT_GT(mid, 0.05f);
  EXPECT_LT(mid, 0.95f);
  // Both selections happen at 2.5 s without a fade, so nothing of the earlier blend may remain.
  // Half a second later "jump" is a quarter through: -4 * 0.25 = -1.
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), walk, 1, 1, 0.0f), 0);
  ASSERT_EQ(gx_set_render_object_animation(handle_.get(), 0, object_.get(), jump_id, 1, 1, 0.0f), 0);
  StepTo(3.0f);
  EXPECT_NEAR(RootX(), -1.0f, 1e-3f);
}

TEST_F(BonesClips, ClipLoadingAndRemoval) {
  Load(false);
  const std::string jump = WriteModel("jump.gltf", SkeletonGltf(false, "jump", -4.0f));
  EXPECT_EQ(gx_get_render_object_animation_count(handle_.get(), object_.get()), 1);
  int id = 0;
  EXPECT_EQ(gx_load_render_object_animation_clip(nullptr, object_.get(), jump.c_str(),
                                                 gxrender::GX3D_ANIMATION_CHECK_CHAINS, &id),
            -2);
  EXPECT_EQ(gx_load_render_object_animation_clip(handle_.get(), object_.get(), nullptr,
                                                 gxrender::GX3D_ANIMATION_CHECK_CHAINS, &id),
            -1);
  // While the model is still loading the clip cannot be added.
  mesh_->ready = false;
  mesh_->pending = 1;
  EXPECT_EQ(gx_load_render_object_animation_clip(handle_.get(), object_.get(), jump.c_str(),
                                                 gxrender::GX3D_ANIMATION_CHECK_CHAINS, &id),
            -8);
  // The refused call overwrites id, which was 0, with -1, so a stale value cannot pass for a clip.
  EXPECT_EQ(id, -1);
  // Only the pending count is put back. The next load succeeds with ready left as the test set it,
  // so the count is what caused the refusal.
  mesh_->pending = 0;
  ASSERT_EQ(gx_load_render_object_animation_clip(handle_.get(), object_.get(), jump.c_str(),
                                                 gxrender::GX3D_ANIMATION_CHECK_CHAINS, &id),
            0);
  EXPECT_GT(id, 0);
  EXPECT_EQ(gx_get_render_object_animation_count(handle_.get(), object_.get()), 2);
  // Removal works without a handle, unlike loading, and gives an unknown id (-4) and a null object
  // (-1) different codes.
  EXPECT_EQ(gx_remove_render_object_animation_clip(nullptr, object_.get(), 777), -4);
  EXPECT_EQ(gx_remove_render_object_animation_clip(nullptr, object_.get(), id), 0);
  EXPECT_EQ(gx_get_render_object_animation_count(handle_.get(), object_.get()), 1);
  EXPECT_EQ(gx_remove_render_object_animation_clip(nullptr, nullptr, id), -1);
}

}  // namespace
