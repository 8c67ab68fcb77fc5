// Instance placement against Eigen's Affine3f: whole matrices, slot 10 and
// out-of-range slots, translate, rotate, scale and products, the refused
// tiny scale, and the eye objects following slot 0.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>

#include "de3rido_test_kit.h"

namespace {

using de3rido_test::AddNodeObject;
using de3rido_test::Handle;
using gxrender::Mat4;

// Copies by row and column, so the result does not depend on how either type lays out its
// elements. FromEigen is the inverse.
Eigen::Matrix4f ToEigen(const Mat4& m) {
  Eigen::Matrix4f e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(r, c) = m(r, c);
  return e;
}

Mat4 FromEigen(const Eigen::Matrix4f& e) {
  Mat4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = e(r, c);
  return m;
}

// Passes on either a relative or an absolute match. isApprox scales the tolerance with the matrix
// norm: the fixture's start matrix has norm sqrt(44), about 6.6, so 2e-5 allows a difference of
// about 1.3e-4. The second test limits the largest single element error instead.
void ExpectNear(const Mat4& m, const Eigen::Matrix4f& e, float tolerance = 2e-5f) {
  EXPECT_TRUE(ToEigen(m).isApprox(e, tolerance) || (ToEigen(m) - e).cwiseAbs().maxCoeff() < tolerance)
      << "got\n"
      << ToEigen(m) << "\nwant\n"
      << e;
}

// The rotate call takes degrees, Eigen takes radians.
float Radians(float degrees) { return degrees * float(M_PI) / 180.0f; }

// Gives each test one object whose slots all hold the same uneven matrix. Position, turn and three
// different scales are mixed, so factors multiplied in the wrong order give a visibly different
// result.
class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    object_ = AddNodeObject(handle_.get(), "o", nodes_);
    // translation (1, 2, 3), a turn about a slanted axis, scale (2, 3, 4)
    start_ = Eigen::Translation3f(1, 2, 3) *
             Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1, 2, 3).normalized()) * Eigen::Scaling(2.0f, 3.0f, 4.0f);
    const Mat4 m = FromEigen(start_.matrix());
    // Slot 10 is no slot of its own: it stands for all of them, 0 to 9.
    gx_set_render_object_transform(handle_.get(), object_, m.m, 10);
  }
  Handle handle_{gx_create_render_handle(0)};
  std::vector<std::unique_ptr<gxrender::GameObject>> nodes_;
  gx_render_object_t* object_ = nullptr;
  Eigen::Affine3f start_;
};

TEST_F(Placement, SlotTenChangesAllAndOutOfRangeNothing) {
  for (const Mat4& m : object_->matrices) ExpectNear(m, start_.matrix());
  const Mat4 identity;
  for (int bad : {11, -1}) {
    gx_set_render_object_transform(handle_.get(), object_, identity.m, bad);
    // Of the four calls this one returns a code. The others can be judged only by the matrices
    // staying as they were.
    EXPECT_EQ(gx_set_render_object_instance_matrix(handle_.get(), object_, identity.m, bad), -1);
    gx_translate_render_object(handle_.get(), object_, bad, 1, 1, 1);
    gx_reset_render_object_transform(handle_.get(), object_, bad);
  }
  for (const Mat4& m : object_->matrices) ExpectNear(m, start_.matrix());
  float out[16];
  // A marker value, to show that a refused read leaves the caller's buffer untouched. Slot 10
  // works for writing but not for reading, as it names no single matrix.
  for (float& v : out) v = -7.0f;
  gx_get_render_object_transform(handle_.get(), object_, 10, out);
  for (float v : out) EXPECT_EQ(v, -7.0f);
  gx_get_render_object_transform(nullptr, object_, 9, out);
  gx_get_render_object_transform(handle_.get(), nullptr, 9, out);
  for (float v : out) EXPECT_EQ(v, -7.0f);
  gx_get_render_object_transform(handle_.get(), object_, 9, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], object_->matrices[9][i]);
  gx_reset_render_object_instance_matrix(handle_.get(), object_, 4);
  ExpectNear(object_->matrices[4], Eigen::Matrix4f::Identity());
}

TEST_F(Placement, TranslateRotateScaleMatchAffine) {
  // The offset is applied after the object's own transform, so it is neither turned nor scaled:
  // the position (1, 2, 3) becomes (1.5, 1, 5).
  gx_translate_render_object(handle_.get(), object_, 2, 0.5f, -1.0f, 2.0f);
  Eigen::Affine3f want = Eigen::Translation3f(0.5f, -1.0f, 2.0f) * start_;
  ExpectNear(object_->matrices[2], want.matrix());

  // Rotation (ax, ay, az) turns by Rx(-ax) Ry(-ay) Rz(-az) before the
  // current rotation, about the object's own position.
  gx_rotate_render_object(handle_.get(), object_, 2, 30, 45, 60);
  const Eigen::Matrix3f delta = (Eigen::AngleAxisf(Radians(-30), Eigen::Vector3f::UnitX()) *
                                 Eigen::AngleAxisf(Radians(-45), Eigen::Vector3f::UnitY()) *
                                 Eigen::AngleAxisf(Radians(-60), Eigen::Vector3f::UnitZ()))
                                    .toRotationMatrix();
  Eigen::Affine3f rotated = Eigen::Affine3f::Identity();
  // The position is set apart from the turn, because multiplying the whole matrix by delta would
  // swing the object around the origin.
  rotated.translation() = want.translation();
  rotated.linear() = delta * want.linear();
  ExpectNear(object_->matrices[2], rotated.matrix(), 5e-5f);

  gx_scale_render_object(handle_.get(), object_, 2, 0.5f, 2.0f, 1.5f);
  // Scaling goes on the right and so acts along the object's own axes: the factors (2, 3, 4)
  // become (1, 6, 6).
  Eigen::Affine3f scaled = rotated * Eigen::Scaling(0.5f, 2.0f, 1.5f);
  ExpectNear(object_->matrices[2], scaled.matrix(), 5e-5f);
  ExpectNear(object_->matrices[3], start_.matrix());
}

TEST_F(Placement, QuarterTurnsFromIdentity) {
  const Mat4 identity;
  gx_set_render_object_transform(handle_.get(), object_, identity.m, 10);
  // A positive angle turns the negative way: after 90 about x, the y axis points to -z.
  gx_rotate_render_object(handle_.get(), object_, 0, 90, 0, 0);
  Eigen::Affine3f x(Eigen::AngleAxisf(Radians(-90), Eigen::Vector3f::UnitX()));
  ExpectNear(object_->matrices[0], x.matrix());
  gx_rotate_render_object(handle_.get(), object_, 1, 0, 90, 0);
  // The second quarter turn adds to the first, giving -180 in slot 1, while slot 0 keeps its own
  // turn.
  gx_rotate_render_object(handle_.get(), object_, 1, 0, 90, 0);
  Eigen::Affine3f y(Eigen::AngleAxisf(Radians(-180), Eigen::Vector3f::UnitY()));
  ExpectNear(object_->matrices[1], y.matrix());
}

TEST_F(Placement, TinyScaleIsRefusedWhole) {
  // One factor that is too small refuses the whole call, so the valid 2 for x is not applied
  // either, in any slot.
  gx_scale_render_object(handle_.get(), object_, 10, 2.0f, 0.00001f, 1.0f);
  for (const Mat4& m : object_->matrices) ExpectNear(m, start_.matrix());
}

TEST_F(Placement, ProductsApplyTheGivenMatrixAfter) {
  const Eigen::Affine3f g = Eigen::Translation3f(0, 0, -5) * Eigen::AngleAxisf(0.3f, Eigen::Vector3f::UnitZ());
  const Mat4 gm = FromEigen(g.matrix());
  gx_multiply_render_object_transform(handle_.get(), object_, gm.m, 5);
  ExpectNear(object_->matrices[5], (g * start_).matrix());
  // Slot 10 multiplies every slot once more, so slot 5 now carries g twice and slot 0 once.
  gx_multiply_render_object_instance_matrix(handle_.get(), object_, gm.m, 10);
  ExpectNear(object_->matrices[5], (g * g * start_).matrix());
  ExpectNear(object_->matrices[0], (g * start_).matrix());
}

TEST_F(Placement, EntityLessObjectsOnlyTakeWholeMatrices) {
  // An object with no node behind it, put in the handle's list by hand. Moving, scaling, turning
  // and resetting leave it alone, but setting a whole matrix works.
  gx_render_object_t* bare = new gx_render_object_t();
  handle_->render_objects.push_back(bare);
  gx_translate_render_object(handle_.get(), bare, 0, 1, 2, 3);
  gx_scale_render_object(handle_.get(), bare, 0, 2, 2, 2);
  gx_rotate_render_object(handle_.get(), bare, 0, 10, 0, 0);
  ExpectNear(bare->matrices[0], Eigen::Matrix4f::Identity());
  const Mat4 m = FromEigen(start_.matrix());
  gx_set_render_object_transform(handle_.get(), bare, m.m, 0);
  // The reset is ignored too, so the matrix set just before is still there.
  gx_reset_render_object_transform(handle_.get(), bare, 0);
  ExpectNear(bare->matrices[0], start_.matrix());
  EXPECT_EQ(gx_set_render_object_instance_matrix(handle_.get(), bare, m.m, 1), 0);
  ExpectNear(bare->matrices[1], start_.matrix());
  ExpectNear(bare->matrices[2], Eigen::Matrix4f::Identity());
}

TEST_F(Placement, TranslationSetsTheShadowGroundOffset) {
  handle_->shadow_ground.reset(new gx_shadow_ground_t());
  // The 9 shows that the offset is replaced and not added to. It takes the z argument of the
  // latest move: 0 at first, then 2.5, although the object itself stands at z = 5.5 by then.
  handle_->shadow_ground->up_offset = 9.0f;
  gx_translate_render_object(handle_.get(), object_, 0, 1, 1, 0);
  EXPECT_EQ(handle_->shadow_ground->up_offset, 0.0f);
  gx_translate_render_object(handle_.get(), object_, 0, 0, 0, 2.5f);
  EXPECT_EQ(handle_->shadow_ground->up_offset, 2.5f);
}

TEST_F(Placement, EyesFollowSlotZeroWhicheverSlotChanged) {
  auto bridge = std::make_shared<de3rido_test::TwoEyeBridge>();
  handle_->face3d = bridge;
  bridge->eyes[0] = AddNodeObject(handle_.get(), "left", nodes_);
  bridge->eyes[1] = AddNodeObject(handle_.get(), "right", nodes_);
  const Eigen::Affine3f left(Eigen::Translation3f(-0.3f, 0.1f, 0.2f)), right(Eigen::Translation3f(0.3f, 0.1f, 0.2f));
  bridge->offsets[0] = FromEigen(left.matrix());
  bridge->offsets[1] = FromEigen(right.matrix());
  object_->face3d_avatar = 1;
  // Slot 3 moves, but the eyes are placed from slot 0, which still holds the start matrix. All
  // slots of each eye get that one matrix times the eye's offset.
  gx_translate_render_object(handle_.get(), object_, 3, 1, 0, 0);
  for (int k = 0; k < 2; ++k) {
    const Eigen::Affine3f& offset = k == 0 ? left : right;
    for (const Mat4& m : bridge->eyes[k]->matrices) ExpectNear(m, (start_ * offset).matrix());
  }
  // Turns and scales move them too.
  Eigen::Affine3f moved = Eigen::Affine3f::Identity();
  moved.translation() = start_.translation();
  // The last angle is the turn about z, applied with its sign reversed and without changing the
  // position.
  moved.linear() = Eigen::AngleAxisf(Radians(-90), Eigen::Vector3f::UnitZ()).toRotationMatrix() * start_.linear();
  gx_rotate_render_object(handle_.get(), object_, 0, 0, 0, 90);
  ExpectNear(object_->matrices[0], moved.matrix(), 1e-4f);
  ExpectNear(bridge->eyes[1]->matrices[2], (moved * right).matrix(), 1e-4f);
  // Doubling all three factors evenly gives the same result on either side of the turn, so the
  // linear part can simply be multiplied.
  moved.linear() *= 2.0f;
  gx_scale_render_object(handle_.get(), object_, 0, 2, 2, 2);
  ExpectNear(bridge->eyes[1]->matrices[2], (moved * right).matrix(), 1e-4f);
  // The instance-matrix setters leave the eyes where they are.
  const Mat4 identity;
  EXPECT_EQ(gx_set_render_object_instance_matrix(handle_.get(), object_, identity.m, 0), 0);
  ExpectNear(object_->matrices[0], Eigen::Matrix4f::Identity());
  ExpectNear(bridge->eyes[0]->matrices[0], (moved * left).matrix(), 1e-4f);
  // An object that is no avatar moves no eyes.
  object_->face3d_avatar = 0;
  // Slot 0 was set to identity above, so an eye that still followed it would jump to a clearly
  // different place.
  gx_translate_render_object(handle_.get(), object_, 0, 1, 0, 0);
  ExpectNear(bridge->eyes[0]->matrices[0], (moved * left).matrix(), 1e-4f);
}

}  // namespace
