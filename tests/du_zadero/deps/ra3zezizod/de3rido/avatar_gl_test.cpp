// Avatars on a GL context: a glTF cube fitted through its blend-shape file
// (uploaded vertices against the library's own fit), eyes from glTF quads
// turned by the eye rotation, the head turn, and glasses worn on a skinned
// avatar's head bone.
#include <gtest/gtest.h>

#include <algorithm>

#include <Eigen/Geometry>

#include "Face3DSupport/face3d_support.h"
#include "chain_model_gltf.h"
#include "cube_blendshapes.h"
#include "de3rido/de3rido_avatar.h"
#include "de3rido_test_kit.h"
#include "gl_test_fixture.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/meta_scene.h"
#include "gxrender/scene_components.h"
#include "de3rido/gx_memory_pak.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace {

using de3rido_test::Handle;

// Scanning resumes after the inserted text, so a replacement that contains the searched string is
// not replaced again. The searched string must not be empty, since find would then match at each
// new position and the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Each test gets a scratch directory holding a cube, an eye quad, a blend-shape file and a
// three-bone body, plus a render handle to load them with. The cube and the blend-shape file share
// their vertex order, so fitted vertex i can be compared directly with buffer vertex i.
class AvatarGL : public dz_test::GLTest {
 protected:
  // The base fixture comes up first and the handle is made last; TearDown goes the other way
  // round.
  void SetUp() override {
    dz_test::GLTest::SetUp();
    dir_ = gxtest::ScratchDir();
    gxtest::GltfMesh cube;
    cube.name = "cube";
    // The bits of i are the corner's coordinates, x in the lowest: i = 5 is binary 101 and gives
    // (1, 0, 1). Tests rely on this when they use i & 1 as the base x of vertex i.
    for (int i = 0; i < 8; ++i) {
      cube.positions.insert(cube.positions.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
      cube.uvs.insert(cube.uvs.end(), {0.0f, 0.0f});
    }
    for (int32_t v : face3d_test::CubeTriangles()) cube.indices.push_back(uint32_t(v));
    Write("cube.gltf", gxtest::WriteGltf({cube}, {"skin"}));
    gxtest::GltfMesh quad;
    quad.name = "eye";
    // A square 0.2 wide, centred on the origin in the plane z = 0, so an eye rotation turns it
    // about its own middle.
    quad.positions = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0.1f, 0.1f, 0, -0.1f, 0.1f, 0};
    quad.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    quad.indices = {0, 1, 2, 0, 2, 3};
    Write("eye.gltf", gxtest::WriteGltf({quad}, {"iris"}));
    // The same triangle list goes into the model and into the blend shapes.
    Write("cube.bs", face3d_test::BlendShapeImage(face3d_test::CubeShapes(53), 0, 0, face3d_test::CubeTriangles()));
    // The chain's bones get the names that the feature tests look up. The quotes are part of the
    // searched text, so whole JSON strings are matched and a longer name starting with B1 would be
    // left alone.
    std::string chain = gxtest::ChainModelGltf(3);
    chain = ReplaceAll(chain, "\"B0\"", "\"Bip001\"");
    chain = ReplaceAll(chain, "\"B1\"", "\"Bip001 Pelvis\"");
    chain = ReplaceAll(chain, "\"B2\"", "\"Bip001 Head\"");
    Write("body.gltf", chain);
    handle_.reset(gx_create_render_handle(545));
  }
  void TearDown() override {
    // Released here and not by the member's destructor, which would run only after the base
    // fixture has been torn down.
    handle_.reset();
    dz_test::GLTest::TearDown();
  }
  // The string serves as a byte container: its full length is written, so binary content with zero
  // bytes, such as the blend-shape image, comes through whole.
  void Write(const std::string& name, const std::string& text) {
    gxtest::WriteFile(dir_ + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Checks with EXPECT because ASSERT macros can't be used in a function that returns a value. A
  // failed creation can therefore return null, and callers assert on the pointer before using it.
  gx_render_object_t* CubeAvatar() {
    gx_render_object_t* avatar = nullptr;
    EXPECT_EQ(gx_create_avatar_model(handle_.get(), Path("cube.gltf").c_str(), Path("cube.bs").c_str(), "avatar",
                                     &avatar, 1),
              0);
    return avatar;
  }
  // The face library's own fit of `input`: its vertices and coefficients.
  struct LibraryFit {
    // Three floats a vertex, in x, y, z order; stays empty when no mesh could be created.
    std::vector<float> vertices;
    // Sized up front because the library writes 52 values straight into it.
    std::vector<float> expression = std::vector<float>(52);
  };
  // Runs the fit through a library handle of its own, apart from the render handle, to give the
  // tests a reference. The input is const, unlike the array given to gx_fit_avatar_model, which
  // gets the fitted coefficients written back.
  LibraryFit FitByTheLibrary(const std::vector<float>& input) {
    LibraryFit fit;
    gx_face3d_handle_t* library = nullptr;
    EXPECT_EQ(gx_face3d_create_handle(&library), 0);
    int resource = -1, instance = -1;
    gx_face3d_mesh_t* mesh = nullptr;
    EXPECT_EQ(gx_face3d_creat_resource(library, Path("cube.bs").c_str(), &resource), 0);
    EXPECT_EQ(gx_face3d_creat_expression_instance(library, resource, &instance), 0);
    EXPECT_EQ(gx_face3d_creat_mesh(library, resource, &mesh), 0);
    EXPECT_EQ(gx_face3d_fit_mesh(library, resource, instance, input.data(), mesh, 1), 0);
    // The EXPECTs above let the function go on after a failure, hence the null check. The vertices
    // are copied out here, before the handle they came from is destroyed.
    if (mesh != nullptr) fit.vertices.assign(mesh->vertices, mesh->vertices + 3 * mesh->vertex_count);
    EXPECT_EQ(gx_face3d_get_expression(library, resource, instance, fit.expression.data(), 52), 0);
    gx_face3d_destroy_handle(library);
    return fit;
  }
  // Spreads the values between 0 and 0.735: i = 10 gives 70 % 50 = 20, so 0.3. As 7 and 50 share
  // no factor, the first 50 values all differ, and coefficients stored in the wrong order would
  // show.
  static std::vector<float> Coefficients() {
    std::vector<float> c(53);
    for (int i = 0; i < 53; ++i) c[i] = 0.015f * float((i * 7) % 50);
    // Coefficients 1 and 8 are set well above a quarter, so the eye step's lowering would be
    // visible if it ran where it should not.
    c[1] = 0.6f, c[8] = 0.75f, c[4] = 0.1f, c[11] = 0.2f;
    return c;
  }

  std::string dir_;
  Handle handle_;
  // Collects report messages from before SetUp on; tests search it for the text that goes with a
  // failed call.
  gxtest::ReportCapture reports_;
};

TEST_F(AvatarGL, MeshFitUploadsTheLibrarysVertices) {
  gx_render_object_t* avatar = CubeAvatar();
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->face3d_avatar, 1);
  // Creating the avatar must leave no import override behind in the handle's cache, which later
  // loads go through as well.
  EXPECT_EQ(handle_->cache->import_flags_override, 0u);
  std::vector<float> c = Coefficients();
  // Keeps the starting values: the fit overwrites c with its results, and the reference fit has to
  // begin from the same input.
  const std::vector<float> input = c;
  ASSERT_EQ(gx_fit_avatar_model(handle_.get(), 0, avatar, 0, nullptr, c.data(), 0), 0);

  const LibraryFit fit = FitByTheLibrary(input);
  // cube.gltf holds a single mesh, so the first buffer has all of its vertices.
  gxrender::MeshBuffer* buffer = avatar->mesh_entity->mesh()->meshGroup->meshes[0];
  // Both sizes are asserted before the loop indexes into them: 8 vertices, and 8 x 3 = 24 floats.
  ASSERT_EQ(buffer->vertices.size(), 8u);
  ASSERT_EQ(fit.vertices.size(), 24u);
  for (int i = 0; i < 8; ++i) {
    // Compared without a tolerance: both sides come from the same library fit of the same input,
    // so any difference is an error in the upload path.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(buffer->vertices[i].position[k], fit.vertices[3 * i + k]) << i;
  }
  // The fit moved the cube away from its base shape.
  bool moved = false;
  // Guards against an empty success, where the two sides agree only because neither fit changed
  // the cube.
  for (int i = 0; i < 8; ++i) moved = moved || buffer->vertices[i].position[0] != float(i & 1);
  EXPECT_TRUE(moved);
  const std::vector<float>& want = fit.expression;
  for (int i = 0; i < 52; ++i) {
    // 1 and 8 are the coefficients the eye step may change; they are checked on their own below.
    if (i != 1 && i != 8) {
      EXPECT_EQ(c[i], want[i]) << i;
    }
  }
  // Without eyes the eye step does not run: C[1] and C[8] stay as fitted.
  EXPECT_EQ(c[1], want[1]);
  EXPECT_EQ(c[8], want[8]);
}

TEST_F(AvatarGL, FittedVerticesSplitOverSmallerBuffersInOrder) {
  gx_render_object_t* avatar = CubeAvatar();
  ASSERT_NE(avatar, nullptr);
  // Buffers of 3 and 6 vertices for 8 fitted positions: the first takes
  // positions 0-2, the second would run past the end.
  gxrender::CAssimpMesh asset(handle_->cache.get());
  // 3 + 6 = 9 vertices are one more than the 8 fitted ones.
  for (int n : {3, 6}) {
    auto* buffer = new gxrender::MeshBuffer(false);
    buffer->vertices.resize(size_t(n));
    // A position far outside the cube marks the vertices that the fit has not written.
    for (gxrender::Vertex& v : buffer->vertices) v.position[0] = v.position[1] = v.position[2] = -7.0f;
    asset.meshGroup->meshes.push_back(buffer);
  }
  std::vector<float> c = Coefficients();
  CFace3DSupport* support = Face3DSupportOf(handle_.get());
  // The call fails, yet the first buffer is already filled by then: buffers are handled one after
  // another, and a failure does not undo the earlier ones.
  EXPECT_EQ(support->FitMesh(c.data(), 0, avatar, &asset), -1);
  // The fitted mesh is kept in the face data recorded for this avatar at slot 0, so it can be read
  // although the upload failed.
  const gx_face3d_mesh_t* fitted = support->FindFace3DData(0, avatar)->mesh;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(asset.meshGroup->meshes[0]->vertices[i].position[k], fitted->vertices[3 * i + k]);
  }
  EXPECT_FALSE(asset.meshGroup->meshes[0]->bounds.IsValid());  // emptied for recomputation
  // The buffer that does not fit is left alone as a whole, not filled as far as the positions
  // reach.
  EXPECT_EQ(asset.meshGroup->meshes[1]->vertices[0].position[0], -7.0f);
  // Fewer buffered vertices than fitted ones: every buffer filled, 0.
  asset.meshGroup->meshes[1]->vertices.resize(4);
  EXPECT_EQ(support->FitMesh(c.data(), 0, avatar, &asset), 0);
  // The second buffer starts at fitted position 3, so its vertex 3 takes position 3 + 3 = 6.
  // Position 7 is left over, which is not an error.
  EXPECT_EQ(asset.meshGroup->meshes[1]->vertices[3].position[2], fitted->vertices[3 * 6 + 2]);
}

TEST_F(AvatarGL, EyesTurnWithTheFittedCoefficients) {
  gx_render_object_t* avatar = CubeAvatar();
  ASSERT_NE(avatar, nullptr);
  // Places of the eyes relative to the avatar; the two differ only in the sign of x.
  const float left[3] = {-0.3f, 0.5f, 0.9f}, right[3] = {0.3f, 0.5f, 0.9f};
  ASSERT_EQ(gx_add_eyes_to_avatar_model(handle_.get(), avatar, Path("eye.gltf").c_str(), left, right), 0);
  CFace3DSupport* support = Face3DSupportOf(handle_.get());
  // The last argument picks the eye: 0 is the left one, 1 the right one.
  Face3DComponent* eyes[2] = {support->GetComponent(0, avatar, 0), support->GetComponent(0, avatar, 1)};
  ASSERT_NE(eyes[0], nullptr);
  ASSERT_NE(eyes[1], nullptr);
  EXPECT_EQ(eyes[0]->object->name, "left_eye");
  EXPECT_EQ(eyes[1]->object->name, "right_eye");
  // Matrices are stored column by column, so elements 12 to 14 hold the translation. The eye is in
  // place as soon as it is added, before any fit.
  EXPECT_EQ(eyes[0]->object->matrices[0][12], -0.3f);
  // Names are unique: a second pair fails at the load.
  EXPECT_EQ(gx_add_eyes_to_avatar_model(handle_.get(), avatar, Path("eye.gltf").c_str(), left, right), -1);

  // Every coefficient well above a quarter, so that the lowering shows.
  std::vector<float> c = Coefficients();
  // With equal coefficients the sums for g and h below cancel out unless 1 and 8 are lowered. If
  // the fit returned 0.8 for each, g would be (0.55 - 0.8 + 0.55 - 0.8) x 15 = -7.5 with the
  // lowering and 0 without it.
  std::fill(c.begin() + 1, c.end(), 0.8f);
  // Has to run before the avatar's fit, which overwrites c.
  const std::vector<float> fitted = FitByTheLibrary(c).expression;
  const float pose[3] = {10.0f, -20.0f, 5.0f};
  ASSERT_EQ(gx_fit_avatar_model(handle_.get(), 0, avatar, 1, pose, c.data(), 3), 0);
  // The eye-closing coefficients 1 and 8 come back lowered by a quarter (not
  // below 0); the eyes turn by the lowered ones.
  EXPECT_EQ(c[1], std::max(fitted[1] - 0.25f, 0.0f));
  EXPECT_EQ(c[8], std::max(fitted[8] - 0.25f, 0.0f));
  // Results above 0.5 show that the lower limit of 0 was not reached, so the two checks above
  // really test the subtraction.
  EXPECT_GT(c[1], 0.5f);
  EXPECT_GT(c[8], 0.5f);
  // Computed from c after the call, so from the lowered values. Half the sum of two differences,
  // times 30, gives degrees about z; h below gives degrees about y in the same way.
  const float g = (c[8] - c[11] + c[1] - c[4]) * 0.5f * 30.0f;
  const float h = (c[9] - c[10] + c[3] - c[2]) * 0.5f * 30.0f;
  // The head pose enters with each angle negated: (10, -20, 5) becomes (-10, 20, -5).
  const gxrender::Mat4 d = de3rido::EyeRotation(-pose[0], -pose[1], -pose[2]);
  for (int k = 0; k < 2; ++k) {
    // Read from right to left: the eye first turns about its own centre, is then moved to its
    // offset, and last is carried round by the head turn. In another order the eye would swing
    // about the avatar's origin instead of turning in place.
    const gxrender::Mat4 want = gxrender::Mat4::Multiply(
        d, gxrender::Mat4::Multiply(eyes[k]->offset, de3rido::EyeRotation(0.0f, h, g)));
    // The fit was for slot 0, but the eye gets the same matrix in all ten of its slots.
    for (int s = 0; s < 10; ++s) {
      for (int i = 0; i < 16; ++i) EXPECT_EQ(eyes[k]->object->matrices[s][i], want[i]) << k << " " << s << " " << i;
    }
  }
  // The head turned by the pose from the identity.
  EXPECT_NEAR(avatar->matrices[0][12], 0.0f, 1e-6);
  // The turn is a pure rotation: the translation stays 0 while the matrix is no longer the
  // identity.
  EXPECT_FALSE(IsIdentityMatrix(avatar->matrices[0].m));
}

// Needs no GL context, so it runs without the fixture.
TEST(AvatarEyeRotation, ModeThreeAgainstEigen) {
  // Mode 3 with G = 6 and H = -3: -3 degrees about y, 6 about z.
  const gxrender::Mat4 r = de3rido::EyeRotation(0.0f, -3.0f, 6.0f);
  // EyeRotation takes degrees while Eigen takes radians.
  const double k = 3.141592653589793 / 180.0;
  // With column vectors the right-hand factor acts first: the turn about z, then the one about y.
  // Swapping the factors gives a different matrix.
  const Eigen::Matrix3d want =
      (Eigen::AngleAxisd(-3.0 * k, Eigen::Vector3d::UnitY()) * Eigen::AngleAxisd(6.0 * k, Eigen::Vector3d::UnitZ()))
          .toRotationMatrix();
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(r(row, col), want(row, col), 1e-6) << row << col;
  }
  // One angle alone settles the direction: sin 30 is 0.5, and a transposed matrix would have -0.5
  // at this place.
  const gxrender::Mat4 x = de3rido::EyeRotation(30.0f, 0.0f, 0.0f);
  EXPECT_NEAR(x(2, 1), std::sin(30.0 * k), 1e-6);  // column (0, cos, sin)
}

// Slots 0 to 9 each name one matrix; slot 10 stands for all ten of them.
TEST_F(AvatarGL, SlotTenResetsEveryMatrixBeforeTheTurn) {
  gx_render_object_t* avatar = CubeAvatar();
  ASSERT_NE(avatar, nullptr);
  // Gives each slot a different x translation, 1 to 10, so a slot that was skipped shows up in the
  // checks below.
  for (int s = 0; s < 10; ++s) avatar->matrices[s][12] = float(s + 1);
  std::vector<float> c = Coefficients();
  const float pose[3] = {0.0f, 90.0f, 0.0f};
  ASSERT_EQ(gx_fit_avatar_model(handle_.get(), 10, avatar, 1, pose, c.data(), 0), 0);
  for (int s = 0; s < 10; ++s) {
    // A turn applied on top of the old matrix would have kept or rotated the translation; 0 shows
    // that the matrix was reset first.
    EXPECT_EQ(avatar->matrices[s][12], 0.0f) << s;
    // Element 2 is row 2 of the first column, the sine term of a turn about y, so its size is 1 at
    // 90 degrees. The sign is left open here.
    EXPECT_NEAR(std::fabs(avatar->matrices[s][2]), 1.0f, 1e-5) << s;
  }
  // Flag off: the matrices stay.
  avatar->matrices[2][13] = 4.0f;
  // The pose is passed again, but with the flag at 0 it has no effect on the matrix.
  ASSERT_EQ(gx_fit_avatar_model(handle_.get(), 2, avatar, 0, pose, c.data(), 0), 0);
  EXPECT_EQ(avatar->matrices[2][13], 4.0f);
  // Refusals.
  EXPECT_EQ(gx_fit_avatar_model(nullptr, 0, avatar, 0, nullptr, c.data(), 0), -6);
  EXPECT_EQ(gx_fit_avatar_model(handle_.get(), 0, avatar, 0, nullptr, nullptr, 0), -1);
  // 10 is the highest slot value accepted, so 11 is the first one refused.
  EXPECT_EQ(gx_fit_avatar_model(handle_.get(), 11, avatar, 0, nullptr, c.data(), 0), -1);
  EXPECT_EQ(gx_avatar_call_unavailable(handle_.get(), avatar), -250);
  // The missing avatar is noticed first and gets a code of its own instead of -250.
  EXPECT_EQ(gx_avatar_call_unavailable(handle_.get(), nullptr), -2);
  // Not an avatar: no eyes are loaded.
  gx_render_object_t* plain = nullptr;
  // The same cube loaded as an ordinary object, without blend shapes, so it has no face data to
  // hang eyes on.
  ASSERT_EQ(gx_create_render_object(handle_.get(), &plain, Path("cube.gltf").c_str(), "plain", nullptr, 1, 0, 1), 0);
  const float p[3] = {0, 0, 0};
  EXPECT_EQ(gx_add_eyes_to_avatar_model(handle_.get(), plain, Path("eye.gltf").c_str(), p, p), -1);
  // Just the avatar and the plain object: the refused call left no eye object behind.
  EXPECT_EQ(handle_->render_objects.size(), 2u);
}

TEST_F(AvatarGL, GlassesHangOnTheHeadBone) {
  gx_render_object_t* body = nullptr;
  // Unlike the glasses below, the body is created with the second of the last three arguments at
  // 1, and it must come out with an animated entity, whose skeleton supplies the head bone.
  ASSERT_EQ(gx_create_render_object(handle_.get(), &body, Path("body.gltf").c_str(), "body", nullptr, 1, 1, 1), 0);
  ASSERT_TRUE(body->animated_entity);
  // Adds the face data to an object that already exists, instead of loading a new model as
  // CubeAvatar does.
  ASSERT_EQ(gx_attach_avatar_model(handle_.get(), Path("cube.bs").c_str(), body), 0);
  gx_render_object_t* glasses = nullptr;
  ASSERT_EQ(gx_create_render_object(handle_.get(), &glasses, Path("cube.gltf").c_str(), "glasses", nullptr, 1, 0, 1),
            0);
  body->matrices[0][12] = 5.0f;
  // The transform is relative to the named bone, not to the avatar's origin.
  const char* document = R"({"parts3d": {"modelList": [{"name": "g", "featureParams": {
      "featureType": "glass", "parent": {"boneName": "Bip001 Head"},
      "featureTransform": {"localPosition": {"x": 0, "y": 0.5, "z": 0.25},
                           "localRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                           "localScale": {"x": 2, "y": 2, "z": 2}}}}]}})";
  ASSERT_EQ(gx_add_feature_to_avatar_model(handle_.get(), 0, body, glasses, document), 0);
  // The head bone sits 2 up the chain (identity pose): M = T(5, 0, 0) x
  // T(0, 2, 0) x T(0, 0.5, 0.25) x S(2).
  const float want[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 2.5f, 0.25f, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(glasses->matrices[0][i], want[i], 1e-5) << i;

  // Added twice: one record, two uses; invisible slots are not placed.
  ASSERT_EQ(gx_add_feature_to_avatar_model(handle_.get(), 0, body, glasses, document), 0);
  CFace3DSupport* support = Face3DSupportOf(handle_.get());
  EXPECT_EQ(support->FeatureUseCount(glasses), 2);
  EXPECT_EQ(gx_set_avatar_feature_visibility(handle_.get(), 0, body, 0, glasses, 0), 0);
  // Moves the avatar while the glasses are hidden. The update still succeeds but leaves them at x
  // = 5; once they are shown again, the next update brings them to 7.
  body->matrices[0][12] = 7.0f;
  EXPECT_EQ(UpdateAvatarFeatures(handle_.get(), 0, body), 0);
  EXPECT_NEAR(glasses->matrices[0][12], 5.0f, 1e-5);
  EXPECT_EQ(gx_set_avatar_feature_visibility(handle_.get(), 0, body, 0, glasses, 1), 0);
  EXPECT_EQ(UpdateAvatarFeatures(handle_.get(), 0, body), 0);
  EXPECT_NEAR(glasses->matrices[0][12], 7.0f, 1e-5);

  // Documents: not JSON, an empty list; a static avatar has no skeleton to wear on.
  EXPECT_EQ(gx_add_feature_to_avatar_model(handle_.get(), 0, body, glasses, "{"), -1);
  // A document that parses but lists no model has its own code, -8, apart from the -1 for broken
  // JSON.
  EXPECT_EQ(gx_add_feature_to_avatar_model(handle_.get(), 0, body, glasses, R"({"parts3d": {"modelList": []}})"),
            -8);
  // Here the glasses stand in the avatar's place: the cube has no bones that a feature could
  // follow.
  EXPECT_EQ(UpdateAvatarFeatures(handle_.get(), 0, glasses), -1);
  // Removing the only slot destroys the glasses and forgets them.
  EXPECT_EQ(gx_remove_feature_from_avatar_model(handle_.get(), 0, body, 0, glasses), 0);
  EXPECT_TRUE(support->GetAvatarFeatures(0, body).empty());
  // An avatar with no features left is nothing to report, so the update returns 0.
  EXPECT_EQ(UpdateAvatarFeatures(handle_.get(), 0, body), 0);
}

TEST_F(AvatarGL, HairBindsBonesAndBodyWearMirrorsTheSkeleton) {
  gx_render_object_t* body = nullptr;
  ASSERT_EQ(gx_create_render_object(handle_.get(), &body, Path("body.gltf").c_str(), "body", nullptr, 1, 1, 1), 0);
  ASSERT_EQ(gx_attach_avatar_model(handle_.get(), Path("cube.bs").c_str(), body), 0);
  // No spring bones on this skeleton.
  EXPECT_EQ(gx_stop_render_object_dynamicbone(handle_.get(), 0, body), -1);
  EXPECT_EQ(gx_restart_render_object_dynamicbone(handle_.get(), 0, body), -1);
  EXPECT_TRUE(reports_.Contains("[gx_stop_render_object_dynamicbone] failed: please check"));
  EXPECT_TRUE(reports_.Contains("[gx_restart_render_object_dynamicbone] failed: please check"));
  // Belongs to the body, so it may be used only until the body is destroyed further down.
  gxrender::AssimpSceneAnimator* avatar_bones = body->animated_entity->animator();
  ASSERT_NE(avatar_bones, nullptr);
  // Lifts the avatar off the identity, so that a hair matrix which was never set can't pass for a
  // copy of the avatar's.
  body->matrices[0][13] = 3.0f;

  gx_render_object_t* hair = nullptr;
  ASSERT_EQ(gx_create_render_object(handle_.get(), &hair, Path("body.gltf").c_str(), "hair", nullptr, 1, 1, 1), 0);
  // The hair's own head bone is to hang under the avatar's pelvis, 3 up from it, instead of under
  // the hair's pelvis.
  const char* hair_doc = R"({"parts3d": {"modelList": [{"featureParams": {"featureType": "hair",
      "parent": {"boneName": "Bip001 Head"},
      "bindBones": [{"featureBone": "Bip001 Head", "parentBone": "Bip001 Pelvis",
                     "boneTransform": {"localPosition": {"x": 0, "y": 3, "z": 0},
                                       "localRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                                       "localScale": {"x": 1, "y": 1, "z": 1}}}]}}]}})";
  ASSERT_EQ(gx_add_feature_to_avatar_model(handle_.get(), 0, body, hair, hair_doc), 0);
  gxrender::SceneAnimNode* bound = hair->animated_entity->animator()->FindBoneNode("Bip001 Head", 0);
  ASSERT_NE(bound, nullptr);
  // This parent link crosses from the hair's skeleton into the avatar's. It has to be cut before
  // the avatar goes, which the end of this test checks.
  EXPECT_EQ(bound->parent, avatar_bones->FindBoneNode("Bip001 Pelvis", 0));
  // Element 13 is the y translation, taken from the document's localPosition.
  EXPECT_EQ(bound->local[13], 3.0f);
  // Bound hair follows the avatar's matrix only.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(hair->matrices[0][i], body->matrices[0][i]) << i;

  gx_render_object_t* suit = nullptr;
  ASSERT_EQ(gx_create_render_object(handle_.get(), &suit, Path("body.gltf").c_str(), "suit", nullptr, 1, 1, 1), 0);
  // Names neither a parent bone nor bones to bind. For this feature type the description then says
  // that the skeleton is shared and names the pelvis as the bone.
  const char* suit_doc = R"({"parts3d": {"modelList": [{"featureParams": {"featureType": "suits"}}]}})";
  ASSERT_EQ(gx_add_feature_to_avatar_model(handle_.get(), 0, body, suit, suit_doc), 0);
  CFace3DSupport* support = Face3DSupportOf(handle_.get());
  const FeatureDescription d = support->GetFeatureDescription(suit);
  EXPECT_TRUE(d.sameSkeleton);
  EXPECT_EQ(d.bone_name, "Bip001 Pelvis");
  for (const char* bone : {"Bip001 Pelvis", "Bip001 Head"}) {
    gxrender::SceneAnimNode* worn = suit->animated_entity->animator()->FindBoneNode(bone, 0);
    gxrender::SceneAnimNode* own = avatar_bones->FindBoneNode(bone, 0);
    ASSERT_NE(worn, nullptr);
    // The worn bone hangs on the avatar's node, beside the avatar's own bone of that name, and not
    // on a node of the suit.
    EXPECT_EQ(worn->parent, own->parent) << bone;
    // The world matrices are compared exactly, so the two skeletons must coincide and not just lie
    // close together.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(worn->world[i], own->world[i]) << bone;
  }
  // A clone on a second avatar instance binds and mirrors its own slot.
  int body_slot = -1, suit_slot = -1;
  // Writes the new instance's slot into body_slot, which the clone below then dresses.
  ASSERT_EQ(gx_create_render_object_instance(handle_.get(), body, &body_slot), 0);
  ASSERT_EQ(gx_clone_feature_to_avatar_model(handle_.get(), body_slot, body, suit, &suit_slot), 0);
  // Slot 0 of the suit is already worn by the avatar's first instance, so the clone gets the next
  // one.
  EXPECT_EQ(suit_slot, 1);
  EXPECT_EQ(support->FeatureUseCount(suit), 2);
  // Only the suit was cloned: the hair stays with the first instance, and each avatar slot keeps a
  // list of its own.
  EXPECT_EQ(support->GetAvatarFeatures(body_slot, body).size(), 1u);
  // The avatar's second instance goes first: the clone on it takes its own
  // skeleton back.
  ASSERT_EQ(gx_create_render_object_instance(handle_.get(), body, &body_slot), 0);
  ASSERT_EQ(gx_clone_feature_to_avatar_model(handle_.get(), body_slot, body, suit, &suit_slot), 0);
  gxrender::AssimpSceneAnimator* suit_bones = suit->animated_entity->animator();
  // Makes sure the bone can be found before the avatar's instance goes, so the lookup after it can
  // be dereferenced.
  ASSERT_NE(suit_bones->FindBoneNode("Bip001 Head", uint32_t(suit_slot)), nullptr);
  // Only this avatar instance goes; the suit's instance on it lives on and must again find its
  // pelvis in its own skeleton.
  ASSERT_EQ(gx_destroy_render_object_instance(handle_.get(), body_slot, body), 0);
  EXPECT_EQ(suit_bones->FindBoneNode("Bip001 Head", uint32_t(suit_slot))->parent,
            suit_bones->FindBoneNode("Bip001 Pelvis", uint32_t(suit_slot)));
  // Destroying the avatar leaves the features' records of it behind nowhere,
  // and the features stay on their own skeletons: their next update reads
  // no node of the avatar (ASan reports a use after free otherwise).
  ASSERT_EQ(gx_destroy_render_object(handle_.get(), body), 0);
  EXPECT_TRUE(support->GetAvatarFeatures(0, body).empty());
  for (gx_render_object_t* feature : {hair, suit}) {
    gxrender::AssimpSceneAnimator* bones = feature->animated_entity->animator();
    for (uint32_t slot = 0; slot < 2; ++slot) {
      gxrender::SceneAnimNode* head = bones->FindBoneNode("Bip001 Head", slot);
      // A feature need not have an instance in both slots; a slot without the bone is skipped.
      if (head == nullptr) continue;
      SCOPED_TRACE(feature->name + " " + std::to_string(slot));
      EXPECT_EQ(head->parent, bones->FindBoneNode("Bip001 Pelvis", slot));
      // Climbs to the top of the tree. Had a link into the avatar survived, the climb would end
      // somewhere other than at this instance's own root.
      const gxrender::SceneAnimNode* top = head;
      while (top->parent != nullptr) top = top->parent;
      EXPECT_EQ(top, bones->GetInstanceRootNode(slot));
      // Recomputes the transforms from the parents down, so it would touch a node of the avatar if
      // one were still linked.
      bones->UpdateInstanceTransforms(slot);
    }
  }
  gx_update_render_objects(handle_.get());
}

// The loader that scenes call for their models. A layout means that the model is already in
// memory; without one the path is read from disk. The layout arrives as const, so a local copy is
// handed on.
std::shared_ptr<gxrender::CAssimpMesh> LoadAvatarSceneModel(gxrender::CCacheResourceManager* cache,
                                                            const gxrender::ModelLayout* layout,
                                                            const std::string& path) {
  if (layout != nullptr) {
    gxrender::ModelLayout copy = *layout;
    return gxrender::CreateAssimpMeshFromMemory(cache, path, copy, false, true);
  }
  return gxrender::CreateAssimpMeshFromFile(cache, path, false, true);
}

TEST_F(AvatarGL, SceneNodeAvatarsBakeTheirTransformAndTakeSceneEyes) {
  // The loader is set for the process and not for one handle, so the test's last line clears it
  // again for the tests that follow.
  gxrender::SetSceneModelLoader(&LoadAvatarSceneModel);
  Write("two.gltf", gxtest::TwoMeshModel());
  // Children are indices into the gameobject array, so root holds the five nodes after it. Each
  // node brings its own case: head is baked, the eyes give offsets, kept retains its transform and
  // flat has a scale that can't be inverted.
  Write("face.metascene", R"({"gameobject": [
      {"name": "root", "children": [1, 2, 3, 4, 5]},
      {"name": "head", "translation": [0, 0, 2], "scale": [2, 2, 2],
       "meshrenderer": {"mesh": "two.gltf", "submesh": "left"}},
      {"name": "eyeL", "translation": [-0.25, 0.5, 1], "meshrenderer": {"mesh": "two.gltf", "submesh": "right"}},
      {"name": "eyeR", "translation": [0.25, 0.5, 1], "meshrenderer": {"mesh": "two.gltf", "submesh": "right"}},
      {"name": "kept", "translation": [0, 0, 3], "meshrenderer": {"mesh": "two.gltf", "submesh": "right"}},
      {"name": "flat", "scale": [1, 1, 0], "meshrenderer": {"mesh": "two.gltf", "submesh": "right"}}],
    "scene": {"nodes": [0]}})");
  gxrender::MetaScene* scene = nullptr;
  ASSERT_EQ(gx_load_metascene(handle_.get(), &scene, Path("face.metascene").c_str(), "face", 0), 0);
  // Holds the bytes that blob points into, so it has to outlive the calls that take the blob.
  std::string blob_bytes =
      face3d_test::BlendShapeImage(face3d_test::CubeShapes(53), 0, 0, face3d_test::CubeTriangles());
  gx_memory_file_t blob;
  blob.data = reinterpret_cast<unsigned char*>(&blob_bytes[0]);
  blob.size = blob_bytes.size();

  gx_render_object_t* avatar = nullptr;
  ASSERT_EQ(gx_face3d_create_avatar_model_from_metascene(handle_.get(), scene, "head", &blob, &avatar, 1, 0), 0);
  // The object's name is the scene's name followed by the node's name.
  EXPECT_EQ(avatar->name, "facehead");
  EXPECT_EQ(avatar->projection, 0);
  EXPECT_EQ(avatar->face3d_avatar, 1);
  EXPECT_EQ(scene->render_order, 0);
  gxrender::GameObject* head = avatar->game_object;
  EXPECT_TRUE(head->excluded);
  // Baked: the node's transform moved into the vertices (x2, then z + 2).
  EXPECT_EQ(head->translation.z, 0.0f);
  // The node's own transform is back at the identity; otherwise it would be applied a second time
  // to vertices that already contain it.
  EXPECT_EQ(head->scale.x, 1.0f);
  gxrender::MeshRenderer* renderer = head->meshRenderer();
  // The file has two meshes, so the renderer's first sub-mesh index is needed to find the one this
  // node draws.
  gxrender::MeshBuffer* left =
      renderer->GetMeshEntity()->mesh()->meshGroup->meshes[renderer->GetSubMeshIndices()->meshIndices[0]];
  for (const gxrender::Vertex& v : left->vertices) {
    EXPECT_EQ(v.position[2], 2.0f);
    // x is scaled by 2 with no shift: -1 becomes -2, and 0 stays 0.
    EXPECT_TRUE(v.position[0] == -2.0f || v.position[0] == 0.0f);
    // The inverse transpose of a scale by 2 halves the normal, so it must be brought back to
    // length 1.
    EXPECT_NEAR(v.normal[2], 1.0f, 1e-6);  // unit length after the inverse transpose
  }
  // The same node again: the existing object, face data made again.
  gx_render_object_t* again = nullptr;
  // Asking again must not bake again: the caller gets the first object back, and a message is
  // reported.
  ASSERT_EQ(gx_face3d_create_avatar_model_from_metascene(handle_.get(), scene, "head", &blob, &again, 1, 0), 0);
  EXPECT_EQ(again, avatar);
  EXPECT_TRUE(reports_.Contains("face3d data already exist for object"));
  // Mode 2 keeps the transform; a missing blob without own blend shapes fails.
  gx_render_object_t* kept = nullptr;
  // The object is created before the face data is looked for, so kept is set although the call
  // returns -4.
  EXPECT_EQ(gx_face3d_create_avatar_model_from_metascene(handle_.get(), scene, "kept", nullptr, &kept, 2, 1), -4);
  EXPECT_EQ(kept->game_object->translation.z, 3.0f);
  EXPECT_TRUE(reports_.Contains("mesh with blendshape not found: facekept"));
  // A singular node transform keeps the normals instead of writing NaN.
  gx_render_object_t* flat = nullptr;
  // A z scale of 0 makes the determinant 0, so there is no inverse to transform the normals with.
  // The avatar is still created.
  ASSERT_EQ(gx_face3d_create_avatar_model_from_metascene(handle_.get(), scene, "flat", &blob, &flat, 1, 1), 0);
  gxrender::MeshRenderer* flat_renderer = flat->game_object->meshRenderer();
  for (const gxrender::Vertex& v :
       flat_renderer->GetMeshEntity()->mesh()->meshGroup->meshes[flat_renderer->GetSubMeshIndices()->meshIndices[0]]
           ->vertices) {
    EXPECT_EQ(v.normal[2], 1.0f);
  }
  gx_render_object_t* none = nullptr;
  // No node has this name, so there is nothing to make an avatar from.
  EXPECT_EQ(gx_face3d_create_avatar_model_from_metascene(handle_.get(), scene, "nose", &blob, &none, 1, 1), -1);

  // Eyes from scene nodes: offsets from the nodes' positions, drawn as roots.
  ASSERT_EQ(gx_add_avatar_eyes_from_metascene(handle_.get(), scene, "eyeL", "eyeR", avatar), 0);
  CFace3DSupport* support = Face3DSupportOf(handle_.get());
  Face3DComponent* eye = support->GetComponent(0, avatar, 1);
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->object->name, "faceeyeR");
  // The x of eyeR's translation in the scene file.
  EXPECT_EQ(eye->offset[12], 0.25f);
  EXPECT_TRUE(eye->object->game_object->rootOnly);
  EXPECT_EQ(eye->object->projection, 0);
  // A missing right node fails the whole call, and the message says which eye it was.
  EXPECT_EQ(gx_add_avatar_eyes_from_metascene(handle_.get(), scene, "eyeL", "nose", avatar), -1);
  EXPECT_TRUE(reports_.Contains("add right eye to avatar failed."));
  gxrender::SetSceneModelLoader(nullptr);
}

// Three nodes draw one mesh of one cached model. Baking and fitting one of
// them as an avatar writes into mesh buffers of its own: the other nodes
// keep their vertices, and the second avatar bakes only its own transform.
TEST_F(AvatarGL, SceneNodeAvatarsBakeAndFitTheirOwnCopyOfASharedMesh) {
  gxrender::SetSceneModelLoader(&LoadAvatarSceneModel);
  // The three nodes share this one text, so they name the same file and sub-mesh and differ only
  // in their transforms.
  const std::string cube = R"("meshrenderer": {"mesh": "cube.gltf", "submesh": "cube"})";
  Write("three.metascene", R"({"gameobject": [{"name": "root", "children": [1, 2, 3]},
      {"name": "a", "translation": [0, 0, 2], )" + cube + R"(},
      {"name": "b", "scale": [3, 3, 3], )" + cube + R"(},
      {"name": "c", "translation": [5, 0, 0], )" + cube + R"(}], "scene": {"nodes": [0]}})");
  gxrender::MetaScene* scene = nullptr;
  ASSERT_EQ(gx_load_metascene(handle_.get(), &scene, Path("three.metascene").c_str(), "three", 0),
            0);
  // Looks the buffer up anew on each call, because making an avatar gives the node another buffer
  // and a pointer kept from before would still name the shared one.
  auto buffer_of = [&](const char* node) {
    gxrender::MeshRenderer* r = scene->FindGameObject(node)->meshRenderer();
    return r->GetMeshEntity()->mesh()->meshGroup->meshes[r->GetSubMeshIndices()->meshIndices[0]];
  };
  const gxrender::MeshBuffer* shared = buffer_of("c");
  ASSERT_EQ(buffer_of("a"), shared);
  // A copy of the values, not a reference: it has to keep the state from before the bakes, even if
  // one wrote into the shared buffer.
  const std::vector<gxrender::Vertex> base = shared->vertices;
  ASSERT_EQ(base.size(), 8u);
  std::string blob_bytes = face3d_test::BlendShapeImage(face3d_test::CubeShapes(53), 0, 0,
                                                        face3d_test::CubeTriangles());
  gx_memory_file_t blob;
  blob.data = reinterpret_cast<unsigned char*>(&blob_bytes[0]);
  blob.size = blob_bytes.size();
  gx_render_object_t* a = nullptr;
  gx_render_object_t* b = nullptr;
  for (gx_render_object_t** avatar : {&a, &b}) {
    const char* node = avatar == &a ? "a" : "b";
    ASSERT_EQ(gx_face3d_create_avatar_model_from_metascene(handle_.get(), scene, node, &blob, avatar,
                                                           1, 0),
              0);
  }
  std::vector<float> c = Coefficients();
  // Only a is fitted; b is baked and c is left as loaded, so each node shows a different stage.
  ASSERT_EQ(gx_fit_avatar_model(handle_.get(), 0, a, 0, nullptr, c.data(), 0), 0);
  const gx_face3d_mesh_t* fitted = Face3DSupportOf(handle_.get())->FindFace3DData(0, a)->mesh;
  ASSERT_EQ(fitted->vertex_count, 8);
  EXPECT_NE(buffer_of("a"), buffer_of("b"));
  EXPECT_NE(buffer_of("a"), buffer_of("c"));
  EXPECT_NE(buffer_of("b"), buffer_of("c"));
  bool moved = false;
  for (size_t i = 0; i < base.size(); ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(buffer_of("a")->vertices[i].position[k], fitted->vertices[3 * i + k]);
      // b has its scale baked in and nothing else: x = 1 becomes 3. Had it started from a's
      // buffer, the 2 in z would show up here too.
      EXPECT_EQ(buffer_of("b")->vertices[i].position[k], 3.0f * base[i].position[k]);
      EXPECT_EQ(buffer_of("c")->vertices[i].position[k], base[i].position[k]);
      // Compared with a's baked position, which lies 2 further in z. Without that term the bake
      // alone would count as movement.
      moved = moved || fitted->vertices[3 * i + k] != base[i].position[k] + (k == 2 ? 2.0f : 0.0f);
    }
  }
  EXPECT_TRUE(moved);
  // c was not made an avatar, so its translation stays in the node and is not moved into vertices.
  EXPECT_EQ(scene->FindGameObject("c")->translation.x, 5.0f);
  EXPECT_TRUE(scene->IsReady());
  EXPECT_EQ(gx_update_render_objects(handle_.get()), 0);
  gxrender::SetSceneModelLoader(nullptr);
}

// Two nodes draw one skinned mesh. The avatar made from one of them gets an
// entity, buffers and skeleton animator of its own: its fit leaves the other
// node's vertices as they were, and the shared entity keeps playing for the
// other node.
TEST_F(AvatarGL, SceneNodeAvatarsFitTheirOwnCopyOfASharedSkinnedMesh) {
  gxrender::SetSceneModelLoader(&LoadAvatarSceneModel);
  Write("chain.gltf", gxtest::ChainModelGltf(2));  // 8 vertices, like the blend shapes
  const std::string chain = R"("skinnedmeshrenderer": {"skinnedmesh": "chain.gltf", "submesh": "strip"})";
  Write("two.metascene", R"({"gameobject": [{"name": "root", "children": [1, 2]},
      {"name": "a", "translation": [0, 0, 2], )" + chain + R"(},
      {"name": "b", "translation": [5, 0, 0], )" + chain + R"(}], "scene": {"nodes": [0]}})");
  gxrender::MetaScene* scene = nullptr;
  ASSERT_EQ(gx_load_metascene(handle_.get(), &scene, Path("two.metascene").c_str(), "two", 0), 0);
  auto renderer_of = [&](const char* node) {
    return static_cast<gxrender::SkinnedMeshRenderer*>(scene->FindGameObject(node)->skinnedRenderer());
  };
  // Gives null when the renderer's entity is not an animated one, which the assertions below rule
  // out before it is used.
  auto entity_of = [&](const char* node) {
    return dynamic_cast<gxrender::CAnimatedMeshEntity*>(renderer_of(node)->meshEntity);
  };
  auto buffer_of = [&](const char* node) {
    gxrender::SkinnedMeshRenderer* r = renderer_of(node);
    return r->GetMeshEntity()->mesh()->meshGroup->meshes[r->GetSubMeshIndices()->meshIndices[0]];
  };
  ASSERT_NE(entity_of("a"), nullptr);
  // The starting point of the test: both nodes play one entity, so a write through one would reach
  // the other.
  ASSERT_EQ(entity_of("a"), entity_of("b"));
  ASSERT_NE(entity_of("b")->animator(), nullptr);
  // Copied before the avatar is made, to serve as the reference for both nodes afterwards.
  const std::vector<gxrender::Vertex> base = buffer_of("b")->vertices;
  ASSERT_EQ(base.size(), 8u);
  std::string blob_bytes = face3d_test::BlendShapeImage(face3d_test::CubeShapes(53), 0, 0,
                                                        face3d_test::CubeTriangles());
  gx_memory_file_t blob;
  blob.data = reinterpret_cast<unsigned char*>(&blob_bytes[0]);
  blob.size = blob_bytes.size();
  gx_render_object_t* a = nullptr;
  ASSERT_EQ(gx_face3d_create_avatar_model_from_metascene(handle_.get(), scene, "a", &blob, &a, 1, 0), 0);
  std::vector<float> c = Coefficients();
  ASSERT_EQ(gx_fit_avatar_model(handle_.get(), 0, a, 0, nullptr, c.data(), 0), 0);
  const gx_face3d_mesh_t* fitted = Face3DSupportOf(handle_.get())->FindFace3DData(0, a)->mesh;
  ASSERT_EQ(fitted->vertex_count, 8);

  // Fetched after the avatar was made: node a's renderer now points at another entity than it did
  // above.
  gxrender::CAnimatedMeshEntity* own = entity_of("a");
  gxrender::CAnimatedMeshEntity* shared = entity_of("b");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own, shared);
  EXPECT_EQ(own->skinnedRenderer, renderer_of("a"));
  // An entity points back at one renderer. Once a has its own, the shared one must name b and not
  // the node that left it.
  EXPECT_EQ(shared->skinnedRenderer, renderer_of("b"));
  ASSERT_NE(own->animator(), nullptr);
  EXPECT_NE(own->animator(), shared->animator());
  // The copy keeps the same animation clips, although it plays them through an animator of its
  // own.
  EXPECT_EQ(own->mesh()->GetAnimationClipIds(), shared->mesh()->GetAnimationClipIds());
  bool moved = false;
  for (size_t i = 0; i < base.size(); ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(buffer_of("a")->vertices[i].position[k], fitted->vertices[3 * i + k]);
      EXPECT_EQ(buffer_of("b")->vertices[i].position[k], base[i].position[k]);
      moved = moved || fitted->vertices[3 * i + k] != base[i].position[k];
    }
    for (int k = 0; k < 4; ++k) {
      // The fit replaces positions only; the weights must survive, or the copied mesh would no
      // longer follow its bones.
      EXPECT_EQ(buffer_of("a")->vertices[i].bone_weights[k], base[i].bone_weights[k]);
    }
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(scene->IsReady());
  // Updates both entities once after the split, the avatar's own and the one that b still uses.
  EXPECT_EQ(gx_update_render_objects(handle_.get()), 0);
  gxrender::SetSceneModelLoader(nullptr);
}

}  // namespace
