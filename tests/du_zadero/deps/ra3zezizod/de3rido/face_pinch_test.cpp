// The face-pinch support without GL: stored bone transforms against Eigen's
// X·Y·Z angle-axis product, table replacement per instance, and interpolate
// factors on a glTF chain skeleton (later records win, loading models fail,
// reset restores 1), then a stored table applied as bone overrides.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FacePinchSupport/face_pinch_support.h"
#include "FacePinchSupport/render_object_adjust.h"
#include "de3rido/bones_clips.h"
#include "chain_model_gltf.h"
#include "de3rido/de3rido.h"
#include "de3rido_test_kit.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender_test_kit.h"

namespace {

using gxrender::Mat4;

// Name and values go into a zeroed record, so a name shorter than the field ends in zeros, while
// one that fills it gets no terminator. Each vector must hold at least three values, since indexes
// 0 to 2 are read unchecked. Rotations are in degrees.
gx_bone_transform_t BoneRecord(const char* name, std::vector<float> p, std::vector<float> r, std::vector<float> s) {
  gx_bone_transform_t t = {};
  std::strncpy(t.name, name, sizeof(t.name));
  for (int i = 0; i < 3; ++i) t.position[i] = p[i], t.rotation[i] = r[i], t.scale[i] = s[i];
  return t;
}

gx_bone_interpolate_factor_t FactorRecord(const char* name, float f) {
  gx_bone_interpolate_factor_t t = {};
  std::strncpy(t.name, name, sizeof(t.name));
  t.factor = f;
  return t;
}

// Lets unique_ptr release the support through the API's own destroy call; unique_ptr does not run
// it for a null pointer.
struct PinchDeleter {
  void operator()(FacePinchSupport* s) const { gx_destroy_face_pinch_support(s); }
};
using Pinch = std::unique_ptr<FacePinchSupport, PinchDeleter>;

// Members are destroyed in reverse order of declaration: the object goes first, then the mesh its
// entity was built on, then the cache the mesh holds by raw pointer, then the support, and last
// the handle the support was created from. Keep that order when adding members.
class FacePinch : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_.reset(gx_create_render_handle(0));
    pinch_.reset(gx_create_face_pinch_support(handle_.get()));
    // A fatal failure in SetUp keeps the test body from running, so the tests use pinch_ without
    // checking it.
    ASSERT_NE(pinch_, nullptr);
  }
  // Root -> B0 -> B1 -> B2 under node "Strip"'s skin.
  void LoadChain() {
    // Writes the three-bone chain to the scratch directory and loads it through the real mesh
    // importer, so bone names and bind poses come from the glTF file. Tests that call Node need
    // this first.
    const std::string path = gxtest::ScratchDir() + "/chain.gltf";
    const std::string text = gxtest::ChainModelGltf(3);
    gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    cache_ = std::make_unique<gxrender::CCacheResourceManager>(nullptr);
    mesh_ = std::make_shared<gxrender::CAssimpMesh>(cache_.get());
    ASSERT_TRUE(mesh_->LoadMesh(path, {}, false, true, false));
    object_ = std::make_unique<gx_render_object_t>();
    object_->animated = 1;
    object_->animated_entity.reset(new gxrender::CAnimatedMeshEntity(mesh_, object_.get()));
    // Node goes through the animator without a check, so its presence is settled here.
    ASSERT_NE(object_->animated_entity->animator(), nullptr);
  }
  // Finds a bone's node for one instance slot. Callers dereference the result directly, so the
  // name must exist in the chain.
  gxrender::SceneAnimNode* Node(const char* name, uint32_t slot = 0) {
    return object_->animated_entity->animator()->FindBoneNode(name, slot);
  }

  de3rido_test::Handle handle_;
  Pinch pinch_;
  std::unique_ptr<gxrender::CCacheResourceManager> cache_;
  std::shared_ptr<gxrender::CAssimpMesh> mesh_;
  std::unique_ptr<gx_render_object_t> object_;
};

// Four cases: a single axis, mixed angles with uneven scale, scale alone, and angles outside the
// usual range (400 degrees must act like 40). Each one overwrites the entry of instance 7.
TEST_F(FacePinch, StoredTransformsMatchAngleAxisProductXYZ) {
  struct Case {
    std::vector<float> p, r, s;
  };
  const std::vector<Case> cases = {{{0, 0, 0}, {90, 0, 0}, {1, 1, 1}},
                                   {{1, -2, 3}, {30, -45, 60}, {1, 2, 0.5f}},
                                   {{0, 0, 0}, {0, 0, 0}, {2, 3, 4}},
                                   {{0.5f, 0, 0}, {-170, 85, 400}, {1, 1, 1}}};
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const gx_bone_transform_t record = BoneRecord("Jaw", c.p, c.r, c.s);
    // With a null object the call only stores the table and still answers 0, so no skeleton is
    // needed for this test.
    ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), &record, 1, 7, nullptr, 0), 0);
    const Mat4 m = pinch_->bone_transforms.at(7).at("Jaw");
    const float d = float(M_PI / 180.0);
    // Built independently of the tested code. In this product a vector is turned about z first,
    // then y, then x; another order would differ in the second and fourth cases, where several
    // angles are set.
    const Eigen::Matrix3f rot = (Eigen::AngleAxisf(c.r[0] * d, Eigen::Vector3f::UnitX()) *
                                 Eigen::AngleAxisf(c.r[1] * d, Eigen::Vector3f::UnitY()) *
                                 Eigen::AngleAxisf(c.r[2] * d, Eigen::Vector3f::UnitZ()))
                                    .toRotationMatrix();
    for (int col = 0; col < 3; ++col) {
      // The scale multiplies whole columns, which means it is applied before the rotation. In the
      // second case the z scale 0.5 halves column 2; scaling rows instead would shear the rotated
      // bone.
      for (int row = 0; row < 3; ++row) EXPECT_NEAR(m(row, col), rot(row, col) * c.s[col], 1e-5f) << k;
      // The position sits unscaled and unrotated in column 3, and the bottom row must be exactly
      // 0, 0, 0, 1 for the matrix to stay affine.
      EXPECT_NEAR(m(col, 3), c.p[col], 1e-6f) << k;
      EXPECT_EQ(m(3, col), 0.0f) << k;
    }
    EXPECT_EQ(m(3, 3), 1.0f);
  }
  // Rotation (90, 0, 0) takes +y to +z; zero rotation leaves the scale diagonal.
  const gx_bone_transform_t turn = BoneRecord("Jaw", {0, 0, 0}, {90, 0, 0}, {1, 1, 1});
  ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), &turn, 1, 7, nullptr, 0), 0);
  const Mat4& t = pinch_->bone_transforms.at(7).at("Jaw");
  // Column 1 is the image of +y: (0, cos 90, sin 90) = (0, 0, 1). This fixes the sign of the
  // rotation without relying on Eigen.
  EXPECT_NEAR(t(0, 1), 0.0f, 1e-6f);
  EXPECT_NEAR(t(1, 1), 0.0f, 1e-6f);
  EXPECT_NEAR(t(2, 1), 1.0f, 1e-6f);
}

TEST_F(FacePinch, EachCallReplacesTheInstanceTable) {
  std::vector<gx_bone_transform_t> two = {BoneRecord("A", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}),
                                          BoneRecord("B", {0, 0, 0}, {0, 0, 0}, {1, 1, 1})};
  ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), two.data(), 2, 3, nullptr, 0), 0);
  ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), two.data(), 2, 4, nullptr, 0), 0);
  // Passes B alone for instance 3. A size of 1 afterwards shows that A was dropped and not merged,
  // and instance 4 must still hold both.
  ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), &two[1], 1, 3, nullptr, 0), 0);
  EXPECT_EQ(pinch_->bone_transforms.at(3).size(), 1u);
  EXPECT_EQ(pinch_->bone_transforms.at(3).count("B"), 1u);
  EXPECT_EQ(pinch_->bone_transforms.at(4).size(), 2u);
  // A name filling all 60 bytes is taken as those 60 bytes.
  gx_bone_transform_t full = two[0];
  // Leaves no terminator in the field, so the reader has to stop at the field's size and not
  // search for a zero byte.
  std::memset(full.name, 'n', sizeof(full.name));
  ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), &full, 1, 5, nullptr, 0), 0);
  EXPECT_EQ(pinch_->bone_transforms.at(5).begin()->first, std::string(60, 'n'));
  // A null array with records promised changes nothing.
  EXPECT_EQ(gx_set_instance_bone_transforms(pinch_.get(), nullptr, 2, 4, nullptr, 0), -1);
  EXPECT_EQ(pinch_->bone_transforms.at(4).size(), 2u);
  // A missing support answers -2, which keeps it apart from the -1 of a bad record array.
  EXPECT_EQ(gx_set_instance_bone_transforms(nullptr, two.data(), 2, 4, nullptr, 0), -2);
  // Clearing empties the table but keeps the instance.
  ClearInstanceBoneTransforms(pinch_.get(), 4);
  // The at() call would throw if clearing had erased the instance's entry, so this checks both
  // that the entry is there and that it is empty.
  EXPECT_TRUE(pinch_->bone_transforms.at(4).empty());
  EXPECT_EQ(gx_destroy_face_pinch_support(nullptr), 0);
}

TEST_F(FacePinch, InterpolateFactorsOnAChainSkeleton) {
  LoadChain();
  // B1 appears twice to show that 0.7 replaces 0.2, and Nope matches no bone yet does not make the
  // call fail. B0 is not named and must keep its weight of 1.
  const std::vector<gx_bone_interpolate_factor_t> records = {FactorRecord("B1", 0.2f), FactorRecord("Nope", 0.1f),
                                                             FactorRecord("B1", 0.7f), FactorRecord("B2", 0.0f)};
  ASSERT_EQ(gx_set_bone_interpolate_factors(pinch_.get(), records.data(), 4, 0, object_.get()), 0);
  EXPECT_FLOAT_EQ(Node("B1")->weight, 0.7f);
  EXPECT_FLOAT_EQ(Node("B2")->weight, 0.0f);
  EXPECT_FLOAT_EQ(Node("B0")->weight, 1.0f);
  // Another instance keeps its own factors.
  ASSERT_EQ(gx_set_bone_interpolate_factors(pinch_.get(), records.data(), 1, 2, object_.get()), 0);
  EXPECT_FLOAT_EQ(Node("B1", 2)->weight, 0.2f);
  EXPECT_FLOAT_EQ(Node("B1")->weight, 0.7f);

  ASSERT_EQ(gx_reset_bone_interpolate_factors(pinch_.get(), 0, object_.get()), 0);
  for (const char* name : {"B0", "B1", "B2"}) EXPECT_FLOAT_EQ(Node(name)->weight, 1.0f) << name;

  // Each call has exactly one bad argument, so the code can be tied to it: -2 for a null support,
  // -1 for a null array, a zero count or a null object.
  EXPECT_EQ(gx_set_bone_interpolate_factors(nullptr, records.data(), 1, 0, object_.get()), -2);
  EXPECT_EQ(gx_set_bone_interpolate_factors(pinch_.get(), nullptr, 1, 0, object_.get()), -1);
  EXPECT_EQ(gx_set_bone_interpolate_factors(pinch_.get(), records.data(), 0, 0, object_.get()), -1);
  EXPECT_EQ(gx_set_bone_interpolate_factors(pinch_.get(), records.data(), 1, 0, nullptr), -1);
  EXPECT_EQ(gx_reset_bone_interpolate_factors(nullptr, 0, object_.get()), -2);
  EXPECT_EQ(gx_reset_bone_interpolate_factors(pinch_.get(), 0, nullptr), -1);

  // The capture must exist before the call whose message it checks. The object that follows has no
  // animated entity, which is refused with -1 and a report.
  gxtest::ReportCapture reports;
  gx_render_object_t empty;
  EXPECT_EQ(gx_set_bone_interpolate_factors(pinch_.get(), records.data(), 1, 0, &empty), -1);
  EXPECT_TRUE(reports.Contains("no CAnimatedMeshEntity found in pinch render object."));
}

TEST_F(FacePinch, LoadingModelFailsWithoutChangingFactors) {
  cache_ = std::make_unique<gxrender::CCacheResourceManager>(nullptr);
  mesh_ = std::make_shared<gxrender::CAssimpMesh>(cache_.get());
  mesh_->pending.store(1);  // an import still running on the loader
  object_ = std::make_unique<gx_render_object_t>();
  object_->animated = 1;
  // The entity is built while the import counts as pending, so it has no animator. That case has
  // its own code, -4, unlike the -1 for an object with no entity at all.
  object_->animated_entity.reset(new gxrender::CAnimatedMeshEntity(mesh_, object_.get()));
  gxtest::ReportCapture reports;
  const gx_bone_interpolate_factor_t record = FactorRecord("B1", 0.3f);
  EXPECT_EQ(gx_set_bone_interpolate_factors(pinch_.get(), &record, 1, 0, object_.get()), -4);
  EXPECT_TRUE(reports.Contains("AssimpSceneAnimator is null in CAnimatedMeshEntity"));
  EXPECT_TRUE(reports.Contains("set bone interpolate factor failed"));
  // Drops the messages of the set call, so the empty check below speaks for the reset alone: it
  // fails with the same -4 but reports nothing.
  reports.Clear();
  EXPECT_EQ(gx_reset_bone_interpolate_factors(pinch_.get(), 0, object_.get()), -4);
  EXPECT_TRUE(reports.lines().empty());
  // Applying a stored table to it does nothing and still answers 0.
  const gx_bone_transform_t t = BoneRecord("B1", {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(gx_set_instance_bone_transforms(pinch_.get(), &t, 1, 0, object_.get(), 0), 0);
  // Ends the pretended import before the fixture's members are destroyed.
  mesh_->pending.store(0);
}

TEST_F(FacePinch, StoredTableBecomesTheSkeletonsOverrides) {
  LoadChain();
  const gx_bone_transform_t turn = BoneRecord("B1", {0, 0, 0}, {0, 0, 90}, {1, 1, 1});
  // With a last argument of 0 the table entry becomes the override as it stands; the second half
  // of the test passes 1 for the bind-relative form.
  ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), &turn, 1, 0, object_.get(), 0), 0);
  // World matrices are read straight after the call with no frame in between, so applying the
  // table must also update the bones below the changed one.
  const Mat4 before = Node("B2")->world;
  // B2 sits 1 up B1's y axis: turned 90 degrees about z, B2 moves to -x.
  EXPECT_NEAR(Node("B1")->override_(0, 1), -1.0f, 1e-6f);
  EXPECT_NEAR(before(0, 3), Node("B1")->world(0, 3) - 1.0f, 1e-5f);
  EXPECT_NEAR(before(1, 3), Node("B1")->world(1, 3), 1e-5f);

  // Relative to the bind pose the override is inverse(bind) · table entry.
  const gx_bone_transform_t lift = BoneRecord("B2", {0, 3, 0}, {0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(gx_set_instance_bone_transforms(pinch_.get(), &lift, 1, 0, object_.get(), 1), 0);
  // The bind pose lifts B2 by 1, so an entry of 3 leaves an override of 3 - 1 = 2.
  EXPECT_NEAR(Node("B2")->override_(1, 3), 3.0f - Node("B2")->BindLocal()(1, 3), 1e-6f);
}

TEST_F(FacePinch, SkinnedTestBlendShapeEntriesAndClipSwitch) {
  LoadChain();
  std::vector<std::unique_ptr<gxrender::GameObject>> nodes;
  // Gives an object without a skinned mesh that is also in the handle's object list; the unique
  // pointers in nodes must outlive it.
  gx_render_object_t* bare = de3rido_test::AddNodeObject(handle_.get(), "bare", nodes);
  EXPECT_EQ(gx_is_render_object_skinned(handle_.get(), object_.get()), 1);
  EXPECT_EQ(gx_is_render_object_skinned(handle_.get(), bare), 0);
  // A null object or a null handle answers 1. The next line uses the same bare object that
  // answered 0 above, so its 1 comes from the null handle.
  EXPECT_EQ(gx_is_render_object_skinned(handle_.get(), nullptr), 1);
  EXPECT_EQ(gx_is_render_object_skinned(nullptr, bare), 1);

  const float weights[2] = {0.5f, 0.25f};
  // A null object is accepted with 0, an object without a skinned mesh gives -4 and a null weight
  // array gives -1. The single-weight calls below follow the same split.
  EXPECT_EQ(gx_set_render_object_extra_blend_shape_weights(handle_.get(), weights, 2, 0, nullptr), 0);
  EXPECT_EQ(gx_set_render_object_extra_blend_shape_weights(handle_.get(), weights, 2, 0, bare), -4);
  EXPECT_EQ(gx_set_render_object_extra_blend_shape_weights(handle_.get(), nullptr, 2, 0, bare), -1);
  EXPECT_EQ(gx_set_render_object_blend_shape_weight(handle_.get(), 3, 0, bare, 0, 1.0f), -4);
  EXPECT_EQ(gx_set_render_object_blend_shape_weight_factor(handle_.get(), 3, 0, bare, 0.5f), -4);
  EXPECT_EQ(gx_set_render_object_blend_shape_weight_factor(handle_.get(), 3, 0, nullptr, 0.5f), 0);

  int clip = -1;
  ASSERT_EQ(gx_get_render_object_first_clip_id(handle_.get(), object_.get(), &clip), 0);
  EXPECT_EQ(gx_switch_render_object_animation(handle_.get(), 0, object_.get(), clip, 1), 0);
  EXPECT_NE(object_->animated_entity->FindPlayState(0), nullptr);
  // An id 40 past the first clip does not exist in this small model, so the switch is refused with
  // -1.
  EXPECT_EQ(gx_switch_render_object_animation(handle_.get(), 0, object_.get(), clip + 40, 1), -1);
  // Must leave the handle's list before the delete; otherwise the handle, which lives until the
  // fixture is destroyed, would keep a dangling pointer.
  handle_->render_objects.erase(std::find(handle_->render_objects.begin(), handle_->render_objects.end(), bare));
  delete bare;
}

}  // namespace
