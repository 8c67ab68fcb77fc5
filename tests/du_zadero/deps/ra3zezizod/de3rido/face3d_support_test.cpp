// The avatar layer without GL: face data on face3d resources, eye
// components, in-memory blend shapes, expression fits, the feature registry
// with the handle's object releases, and the stateless helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Face3DSupport/face3d_support.h"
#include "cube_blendshapes.h"
#include "de3rido/de3rido_avatar.h"
#include "de3rido/gx_memory_pak.h"
#include "de3rido_test_kit.h"
#include "gxrender/blend_shapes.h"
#include "gxrender/scene_components.h"
#include "gxrender_test_kit.h"

namespace {

using de3rido_test::AddNodeObject;
using de3rido_test::Handle;
using face3d_test::BlendShapeImage;
using face3d_test::CubeShapes;
using face3d_test::CubeTriangles;

// Borrows the string's buffer, so the string must outlive the returned value and must not be
// resized while it is in use.
gx_memory_file_t FileOf(std::string& bytes) {
  gx_memory_file_t file;
  file.data = reinterpret_cast<unsigned char*>(&bytes[0]);
  file.size = bytes.size();
  return file;
}

// Render objects belong to the handle's list, while the scene nodes beneath them belong to nodes_.
// The support object is reached through the handle.
class Face3DSupportTest : public ::testing::Test {
 protected:
  // The blob holds a 24 by 53 matrix: x, y and z of 8 vertices per column, with the neutral shape
  // in column 0 and 52 expression shapes after it. Block 2 is empty here.
  Face3DSupportTest() : cube_(BlendShapeImage(CubeShapes(53), 0, 0, CubeTriangles())) {}

  // Face data on the cube's blend shapes, with the library's mesh.
  int MakeAvatar(gx_render_object_t* avatar, int slot) {
    BlendShapeArrays arrays;
    gx_memory_file_t file = FileOf(cube_);
    // -100 keeps an unreadable blob apart from the codes that creating the face data returns.
    if (ReadBlendShapeBlob(&file, &arrays) != 0) return -100;
    return support()->CreateFace3DDataFromArrays(slot, avatar, arrays.vertices.data(), arrays.vertex_rows,
                                                 arrays.vertex_cols, arrays.indices.data(), arrays.index_rows,
                                                 arrays.index_cols);
  }
  CFace3DSupport* support() { return Face3DSupportOf(handle_.get()); }

  std::string cube_;
  // Declared before the handle, so reports made while the handle is created or destroyed are
  // captured too.
  gxtest::ReportCapture reports_;
  Handle handle_{gx_create_render_handle(545)};
  std::vector<std::unique_ptr<gxrender::GameObject>> nodes_;
};

TEST_F(Face3DSupportTest, BlobReadsBothMatricesAndRefusesMalformedSizes) {
  BlendShapeArrays arrays;
  gx_memory_file_t file = FileOf(cube_);
  ASSERT_EQ(ReadBlendShapeBlob(&file, &arrays), 0);
  EXPECT_EQ(arrays.vertex_rows, 24);
  EXPECT_EQ(arrays.vertex_cols, 53);
  // Columns are contiguous: 24 * 7 skips to column 7 and 3 * 7 is the x of vertex 7, so this is
  // element 189. The expected value is the cube's 1 plus shape 7's displacement of 0.07.
  EXPECT_EQ(arrays.vertices[3 * 7 + 24 * 7], 1.0f + 0.07f);
  EXPECT_EQ(arrays.indices, CubeTriangles());

  // Each case overwrites the row and column counts at the front of a good blob, cuts its tail, or
  // both. 24 by 54 claims 96 bytes more than the 5088 stored. The truncated case ends 4 bytes into
  // the index values, after both later headers.
  struct Case {
    const char* what;
    int32_t rows, cols;
    size_t keep;  // bytes of the good blob kept after the header
  };
  const Case cases[] = {
      {"negative rows", -24, 53, std::string::npos},
      {"negative columns", 24, -1, std::string::npos},
      {"product past 2^31", 0x7fffffff, 0x7fffffff, std::string::npos},
      {"product past the size", 24, 54, std::string::npos},
      {"truncated index block", 24, 53, 8 + 24 * 53 * 4 + 8 + 8 + 4},
      {"header only", 24, 53, 8},
  };
  for (const Case& c : cases) {
    // npos keeps the whole blob. The shortest case still keeps 8 bytes, which is exactly what the
    // two copies below overwrite.
    std::string bytes = cube_.substr(0, c.keep);
    std::memcpy(&bytes[0], &c.rows, 4);
    std::memcpy(&bytes[4], &c.cols, 4);
    gx_memory_file_t bad = FileOf(bytes);
    EXPECT_EQ(ReadBlendShapeBlob(&bad, &arrays), -4) << c.what;
  }
  // A non-empty block 2 is skipped by its header.
  std::string skipped = BlendShapeImage(CubeShapes(53), 2, 3, CubeTriangles());
  // Its 2 by 3 size moves the index block further back, so the indices match only if the reader
  // works out the skip from that header.
  gx_memory_file_t with_block2 = FileOf(skipped);
  ASSERT_EQ(ReadBlendShapeBlob(&with_block2, &arrays), 0);
  EXPECT_EQ(arrays.indices, CubeTriangles());
}

TEST_F(Face3DSupportTest, FaceDataLifecycle) {
  gx_render_object_t* avatar = AddNodeObject(handle_.get(), "avatar", nodes_);
  // The state goes from 0 to 3 with the first face data and, as the end of the test shows, stays 3
  // after all of it is removed.
  EXPECT_EQ(support()->fitting_state(), 0);
  EXPECT_EQ(support()->CreateFace3DDataForInstance(avatar, 1), -1);  // unknown avatar
  ASSERT_EQ(MakeAvatar(avatar, 0), 0);
  EXPECT_EQ(support()->fitting_state(), 3);
  Face3DData* first = support()->FindFace3DData(0, avatar);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->mesh, nullptr);
  // 24 rows divided by 3 coordinates.
  EXPECT_EQ(first->mesh->vertex_count, 8);

  // A new instance shares slot 0's resource, with its own expression and no mesh.
  ASSERT_EQ(support()->CreateFace3DDataForInstance(avatar, 3), 0);
  // Slot numbers need not be consecutive: slots 1 and 2 have no face data.
  Face3DData* third = support()->FindFace3DData(3, avatar);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->resource_id, first->resource_id);
  // Separate expression instances over one resource let each slot hold its own fitted expression
  // without a second copy of the shapes.
  EXPECT_NE(third->expression_instance, first->expression_instance);
  EXPECT_EQ(third->mesh, nullptr);

  // Again on slot 0: reported, and the newer record (its own resource) kept.
  const int old_resource = first->resource_id;
  // The old resource id is copied out beforehand because this call replaces the record that first
  // points to.
  ASSERT_EQ(MakeAvatar(avatar, 0), 0);
  char expected[128];
  // The printed form of %p depends on the platform, so the expected text is built with the same
  // format instead of being written out.
  std::snprintf(expected, sizeof expected, "==== de3rido error ==== face3d data already exist for object: %p!",
                static_cast<void*>(avatar));
  EXPECT_EQ(reports_.Count(expected), 1);
  EXPECT_NE(support()->FindFace3DData(0, avatar)->resource_id, old_resource);

  // One slot: the record goes, the resource stays for the others.
  support()->RemoveFace3DData(3, avatar);
  EXPECT_EQ(support()->FindFace3DData(3, avatar), nullptr);
  // Creating slot 4 succeeds only because the shared resource outlived slot 3's record.
  EXPECT_EQ(support()->CreateFace3DDataForInstance(avatar, 4), 0);
  // All slots: every resource is destroyed and the avatar forgotten.
  const int resource = support()->FindFace3DData(0, avatar)->resource_id;
  // The resource id is read before this call, since afterwards no record is left to read it from.
  support()->RemoveFace3DData(kGxAllSlots, avatar);
  EXPECT_EQ(support()->FindFace3DData(0, avatar), nullptr);
  gx_face3d_mesh_t* mesh = nullptr;
  // Asking the library for a mesh of the old id is the probe: -1 means the resource itself is
  // gone, not just the avatar's records.
  EXPECT_EQ(gx_face3d_creat_mesh(support()->face3d_handle(), resource, &mesh), -1);
  EXPECT_EQ(support()->fitting_state(), 3);
}

TEST_F(Face3DSupportTest, ComponentsAndTheirRelease) {
  gx_render_object_t* avatar = AddNodeObject(handle_.get(), "avatar", nodes_);
  gx_render_object_t* eye = AddNodeObject(handle_.get(), "left_eye", nodes_);
  gx_render_object_t* other = AddNodeObject(handle_.get(), "other", nodes_);
  ASSERT_EQ(MakeAvatar(avatar, 0), 0);
  gxrender::Mat4 offset;
  // Element 12 is the x translation, as matrices are stored column by column.
  offset[12] = 0.5f;
  EXPECT_EQ(support()->AttachComponent(0, avatar, eye, 0, offset), 0);
  // A second component of the same type is reported and dropped, and the first stays attached. The
  // return value is 0 all the same, so only the report tells the two outcomes apart.
  EXPECT_EQ(support()->AttachComponent(0, avatar, other, 0, gxrender::Mat4()), 0);
  EXPECT_EQ(reports_.Count("==== de3rido error ==== already had the compType:0"), 1);
  // Slot 1 has no face data, so nothing is attached. This also returns 0 and is visible only in
  // the report.
  EXPECT_EQ(support()->AttachComponent(1, avatar, other, 1, gxrender::Mat4()), 0);
  EXPECT_TRUE(reports_.Contains("can not find this Avatar render_object"));

  gxrender::Mat4 got;
  EXPECT_EQ(support()->GetComponent(avatar, 0, 0, &got), eye);
  EXPECT_EQ(got[12], 0.5f);
  // The offset pointer may be null when only the object is wanted.
  EXPECT_EQ(support()->GetComponent(avatar, 0, 1, nullptr), nullptr);

  // Moving the avatar moves the eye by its offset.
  avatar->face3d_avatar = 1;
  // The flag set above marks the object as an avatar by hand, because MakeAvatar goes straight to
  // the support object. The eye lands at the avatar's 1 plus its own offset of 0.5.
  gx_translate_render_object(handle_.get(), avatar, 0, 1.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(eye->matrices[0][12], 1.5f);

  // Destroying the eye leaves no pointer behind (a later placement would
  // write through it).
  ASSERT_EQ(gx_destroy_render_object(handle_.get(), eye), 0);
  EXPECT_EQ(support()->GetComponent(avatar, 0, 0, nullptr), nullptr);
  // Repeats the move that wrote to the eye earlier, now that the eye has been freed.
  gx_translate_render_object(handle_.get(), avatar, 0, 1.0f, 0.0f, 0.0f);
  // Destroying the avatar drops its face data.
  ASSERT_EQ(gx_destroy_render_object(handle_.get(), avatar), 0);
  EXPECT_EQ(support()->FindFace3DData(0, avatar), nullptr);
}

TEST_F(Face3DSupportTest, ExpressionFitWritesTheLibrarysCoefficients) {
  gx_render_object_t* avatar = AddNodeObject(handle_.get(), "avatar", nodes_);
  ASSERT_EQ(MakeAvatar(avatar, 0), 0);
  float coefficients[53];
  // Gives values from 0 to 0.78, starting over at index 40, so all inputs lie between 0 and 1.
  for (int i = 0; i < 53; ++i) coefficients[i] = 0.02f * float(i % 40);
  // The fit overwrites coefficients in place, so the reference fit and the check of the last
  // element need this copy.
  float input[53];
  std::memcpy(input, coefficients, sizeof input);
  Face3DPose pose;
  // A stale 7 shows that the fit writes the pose: it must come back as 0.
  pose.angles[1] = 7.0;
  ASSERT_EQ(support()->FitExpression(coefficients, 0, avatar, nullptr, &pose), 0);
  EXPECT_EQ(pose.angles[1], 0.0);

  // The same fit on a library handle of our own.
  gx_face3d_handle_t* library = nullptr;
  ASSERT_EQ(gx_face3d_create_handle(&library), 0);
  const std::vector<int32_t> triangles = CubeTriangles();
  // Eigen stores matrices by column by default, which is the layout of the blob, so both handles
  // receive the same numbers.
  const Eigen::MatrixXf shapes = CubeShapes(53);
  int resource = -1, instance = -1;
  ASSERT_EQ(gx_face3d_create_resource_bs(library, shapes.data(), 24, 53, triangles.data(), int(triangles.size()),
                                         &resource),
            0);
  ASSERT_EQ(gx_face3d_creat_expression_instance(library, resource, &instance), 0);
  ASSERT_EQ(gx_face3d_fit_expression(library, resource, instance, input, nullptr, 1), 0);
  float want[52];
  ASSERT_EQ(gx_face3d_get_expression(library, resource, instance, want, 52), 0);
  gx_face3d_destroy_handle(library);
  // Both sides run the same library calculation on the same input, so the results must be equal to
  // the last bit.
  for (int i = 0; i < 52; ++i) EXPECT_EQ(coefficients[i], want[i]) << i;
  // The array has 53 entries but the library yields 52, and the last must keep the caller's value.
  EXPECT_EQ(coefficients[52], input[52]);

  // Unknown avatar: nothing to do; known avatar, empty slot: reported.
  EXPECT_EQ(support()->FitExpression(coefficients, 0, nullptr, nullptr, nullptr), 0);
  // An empty slot on a known avatar returns 0 like a successful fit, and only the report shows
  // that nothing was fitted.
  EXPECT_EQ(support()->FitExpression(coefficients, 5, avatar, nullptr, nullptr), 0);
  EXPECT_TRUE(reports_.Contains("can not find this Avatar render_object"));
  EXPECT_EQ(support()->FitMesh(coefficients, 5, avatar, nullptr), 0);
  // Without a library handle every fit is refused.
  support()->ReleaseAll();
  // The same avatar and slot fitted above. The refusal comes from the released library handle,
  // which is checked before the avatar is looked up.
  EXPECT_EQ(support()->FitExpression(coefficients, 0, avatar, nullptr, nullptr), -6);
  EXPECT_EQ(support()->FitMesh(coefficients, 0, avatar, nullptr), -6);
  // Returns 0 after ReleaseAll, so the support object can be started again in place.
  EXPECT_EQ(support()->Reinitialize(), 0);
}

TEST_F(Face3DSupportTest, BlendShapePathWritesTheLibrarysWeights) {
  gx_render_object_t* avatar = AddNodeObject(handle_.get(), "avatar", nodes_);
  // The node has no blend shapes yet, neither on itself nor on a child, so attaching fails with -4
  // and the report names the object.
  EXPECT_EQ(gx_attach_avatar_model_from_object(handle_.get(), nullptr, avatar), -4);
  EXPECT_TRUE(reports_.Contains("no blendshapes found in input object: avatar"));
  // A child (owned by its parent) with a skinned renderer holding 52 shapes.
  auto* child = new gxrender::GameObject(nullptr);
  ASSERT_TRUE(avatar->game_object->AddChild(child));
  gxrender::SkinnedMeshRenderer* renderer = child->GetOrCreateSkinnedMeshRenderer();
  gxrender::BlendShapes shapes;
  shapes.vertices = Eigen::MatrixXf::Constant(24, 53, 0.25f);
  // Column 0 is the neutral shape and keeps an empty name. Columns 1 to 52 are named, which is why
  // the renderer later returns 52 weights and not 53.
  shapes.names.assign(53, "");
  for (int k = 1; k < 53; ++k) shapes.names[k] = "shape" + std::to_string(k);
  renderer->SetBlendShapeData(shapes);
  ASSERT_EQ(gx_attach_avatar_model_from_object(handle_.get(), nullptr, avatar), 0);
  EXPECT_EQ(avatar->face3d_avatar, 1);
  // Face data made from an object has no library mesh, unlike data made from arrays: the renderer
  // deforms the vertices itself.
  EXPECT_EQ(support()->FindFace3DData(0, avatar)->mesh, nullptr);

  std::vector<float> c(53);
  // 5 and 53 share no factor, so i * 5 modulo 53 visits each number once. The inputs are 53
  // different values up to 0.936, and two swapped coefficients would show.
  for (int i = 0; i < 53; ++i) c[i] = 0.018f * float((i * 5) % 53);
  const std::vector<float> input = c;
  ASSERT_EQ(gx_fit_avatar_model(handle_.get(), 0, avatar, 1, nullptr, c.data(), 0), 0);
  gx_face3d_handle_t* library = nullptr;
  ASSERT_EQ(gx_face3d_create_handle(&library), 0);
  int resource = -1, instance = -1;
  // An empty resource is enough for the reference, because the coefficients on this path do not
  // depend on vertex data.
  ASSERT_EQ(gx_face3d_create_empty_resource(library, &resource), 0);
  ASSERT_EQ(gx_face3d_creat_expression_instance(library, resource, &instance), 0);
  ASSERT_EQ(gx_face3d_fit_expression(library, resource, instance, input.data(), nullptr, 1), 0);
  float want[52];
  ASSERT_EQ(gx_face3d_get_expression(library, resource, instance, want, 52), 0);
  gx_face3d_destroy_handle(library);
  std::vector<float> weights;
  renderer->GetBlendShapeWeights(0, weights);
  ASSERT_EQ(weights.size(), 52u);
  for (int i = 0; i < 52; ++i) {
    EXPECT_EQ(c[i], want[i]) << i;
    // The result goes to two places, the caller's array and the weights of the renderer's instance
    // 0, and both must match the library.
    EXPECT_EQ(weights[i], want[i]) << i;
  }
  // Reset: 52 zero weights.
  ASSERT_EQ(gx_reset_avatar_expression(handle_.get(), avatar), 0);
  renderer->GetBlendShapeWeights(0, weights);
  for (float w : weights) EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(gx_set_face3d_fit_version(handle_.get(), 2), 0);
  EXPECT_EQ(gx_set_face3d_fit_version(nullptr, 2), -2);
}

TEST_F(Face3DSupportTest, FeatureRegistryCountsUsesAndForgetsReleasedObjects) {
  gx_render_object_t* avatar = AddNodeObject(handle_.get(), "avatar", nodes_);
  gx_render_object_t* glasses = AddNodeObject(handle_.get(), "glasses", nodes_);
  gx_render_object_t* hat = AddNodeObject(handle_.get(), "hat", nodes_);
  FeatureDescription d;
  d.bone_name = "Bip001 Head";
  d.position[0] = 1, d.position[1] = 2, d.position[2] = 3;
  d.scale[0] = d.scale[1] = d.scale[2] = 2;
  // The quaternion is ordered x, y, z, w: half of 90 degrees is 45, whose sine and cosine are both
  // sqrt(0.5).
  d.rotation[2] = std::sqrt(0.5f), d.rotation[3] = std::sqrt(0.5f);  // 90 degrees about z
  ASSERT_EQ(support()->AddFeatureRecord(0, avatar, 0, glasses, d, false), 0);
  ASSERT_EQ(support()->AddFeatureRecord(0, avatar, 0, glasses, d, false), 0);
  // Adding the same feature to the same slot twice counts two uses but leaves a single entry in
  // the slot's map.
  EXPECT_EQ(support()->FeatureUseCount(glasses), 2);
  // This is the test's own copy of the map, so the matrix reference taken from it below stays
  // valid while the registry changes.
  FeatureMap features = support()->GetAvatarFeatures(0, avatar);
  ASSERT_EQ(features.size(), 1u);
  const gxrender::Mat4& m = features.begin()->second.local;
  // T x R x S: x goes to 2y, then moves by (1, 2, 3).
  EXPECT_NEAR(m[0], 0.0f, 1e-6);
  // Scale turns the x axis into (2, 0, 0) and the rotation then turns that into (0, 2, 0), the
  // first column of the matrix. Translation comes last, so it is neither scaled nor rotated.
  EXPECT_NEAR(m[1], 2.0f, 1e-6);
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[14], 3.0f);
  EXPECT_EQ(features.begin()->second.bone_name, "Bip001 Head");

  // The hat has not been added to the registry at this point.
  EXPECT_EQ(support()->SetFeatureVisibility(handle_.get(), 0, avatar, 0, hat, 1), -1);
  EXPECT_TRUE(reports_.Contains("==== de3rido error ==== can not find this feature."));
  EXPECT_EQ(support()->SetFeatureVisibility(handle_.get(), 0, avatar, 0, glasses, 0), 0);
  EXPECT_EQ(glasses->visible[0], 0);

  // A clone on avatar slot 1 uses the glasses' slot 1; removing it leaves
  // the description to the other use.
  int clone = -1;
  ASSERT_EQ(gx_create_render_object_instance(handle_.get(), glasses, &clone), 0);
  ASSERT_EQ(clone, 1);
  support()->AddFeatureRecord(1, avatar, clone, glasses, d, true);
  // Two uses from avatar slot 0 and one from the clone on avatar slot 1.
  EXPECT_EQ(support()->FeatureUseCount(glasses), 3);
  ASSERT_EQ(support()->RemoveFeature(handle_.get(), 1, avatar, clone, glasses), 0);
  // Removing the feature also destroys the clone's instance, and the original in slot 0 stays.
  EXPECT_EQ(glasses->instances, std::set<int>{0});
  EXPECT_EQ(support()->GetFeatureDescription(glasses).bone_name, "Bip001 Head");
  EXPECT_EQ(support()->RemoveFeature(handle_.get(), 1, avatar, clone, glasses), -1);
  EXPECT_TRUE(support()->GetAvatarFeatures(1, avatar).empty());
  ASSERT_EQ(support()->AddFeatureRecord(0, avatar, 0, hat, d, false), 0);
  // Walking every feature of the slot while each removal edits the map;
  // each removal destroys the feature's last slot, releasing the object.
  ASSERT_EQ(support()->RemoveAllFeatures(handle_.get(), 0, avatar), 0);
  EXPECT_TRUE(support()->GetAvatarFeatures(0, avatar).empty());
  EXPECT_EQ(support()->RemoveAllFeatures(handle_.get(), 0, avatar), -1);
  // The glasses and the hat each lost their last instance above, which took them out of the
  // handle's list as well.
  EXPECT_EQ(handle_->render_objects.size(), 1u);  // only the avatar left
}

// Features are looked up by object pointer. A later object may be allocated at the same address,
// so an entry left behind would pass for a feature of the new object.
TEST_F(Face3DSupportTest, DestroyedFeatureLeavesNoEntry) {
  gx_render_object_t* avatar = AddNodeObject(handle_.get(), "avatar", nodes_);
  gx_render_object_t* tail = AddNodeObject(handle_.get(), "tail", nodes_);
  FeatureDescription d;
  d.bone_name = "tail";
  ASSERT_EQ(support()->AddFeatureRecord(0, avatar, 0, tail, d, false), 0);
  ASSERT_EQ(gx_destroy_render_object(handle_.get(), tail), 0);
  EXPECT_TRUE(support()->GetAvatarFeatures(0, avatar).empty());
  EXPECT_EQ(support()->FeatureUseCount(tail), 0);
  // An unknown object yields an empty description instead of an error.
  EXPECT_TRUE(support()->GetFeatureDescription(tail).bone_name.empty());
}

TEST_F(Face3DSupportTest, FaceMeshDictionariesAndSlots) {
  const int32_t first[3] = {4, 5, 6};
  // The last number is the count. A null pointer with a count of 5 and a negative count of -2 both
  // become empty lists, so the lists after them keep their positions.
  const gx_vertex_index_list_t lists[3] = {{first, 0, 3}, {nullptr, 0, 5}, {first, 0, -2}};
  ASSERT_EQ(gx_set_facemesh_vertex_lists_dic(handle_.get(), lists, 3), 0);
  EXPECT_EQ(handle_->face_mesh_vertex_lists[0], (std::vector<int32_t>{4, 5, 6}));
  EXPECT_TRUE(handle_->face_mesh_vertex_lists[1].empty());  // null indices: an empty list
  EXPECT_TRUE(handle_->face_mesh_vertex_lists[2].empty());
  // An empty batch is refused with -1 and a null handle with -2.
  EXPECT_EQ(gx_set_facemesh_vertex_lists_dic(handle_.get(), lists, 0), -1);
  EXPECT_EQ(gx_set_facemesh_vertex_lists_dic(nullptr, lists, 3), -2);

  const gx_face_mesh_point_pair_t pairs[2] = {{5, 7}, {5, 9}};
  ASSERT_EQ(gx_set_facemesh_fbx_to_detect_vertices_dic(handle_.get(), pairs, 2), 0);
  // Both pairs have the key 5, and the later one wins.
  EXPECT_EQ(handle_->face_mesh_points, (std::map<int32_t, int32_t>{{5, 9}}));
  EXPECT_EQ(gx_set_facemesh_fbx_to_detect_vertices_dic(handle_.get(), nullptr, 2), -1);
  EXPECT_TRUE(reports_.Contains("==== de3rido error ==== dic input invalid."));

  // Instance slots outside 0-9 are refused before any id is read.
  gx_render_object_t* face = AddNodeObject(handle_.get(), "face", nodes_);
  const gx_face_morph_params_t params = {1, 0, 0, 0.5f, 1.0f, 0};
  const float vertices[3] = {0, 0, 0};
  // Covers one below the range, one above it and a number far beyond it.
  for (int slot : {-1, 10, 1 << 20}) {
    EXPECT_EQ(gx_update_facemesh_morph_animation(handle_.get(), face, &params, slot), -1) << slot;
    EXPECT_EQ(gx_update_facemesh_object_vertices(handle_.get(), face, vertices, 3, nullptr, 0, nullptr, slot), -1)
        << slot;
  }
  // Slot 0 is in range, so the call returns 0 although the object has no mesh and only a report
  // says so. The first parameter still reaches the handle as its texture rotation.
  EXPECT_EQ(gx_update_facemesh_morph_animation(handle_.get(), face, &params, 0), 0);
  EXPECT_TRUE(reports_.Contains("no mesh render in gameobject."));
  EXPECT_EQ(handle_->texture_rotation, 1);
  EXPECT_EQ(gx_update_facemesh_object_vertices(handle_.get(), face, nullptr, 3, nullptr, 0, nullptr, 0), -1);
  // The point map set on the handle above does not make this object count as having one.
  EXPECT_EQ(gx_has_facemesh_point_dic(handle_.get(), face), 0);
}

TEST(Face3DHelpers, IdentityTest) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(IsIdentityMatrix(m), 1);
  // Off by 0.00005 still passes and off by 0.0002 does not, so the tolerance lies between the two.
  m[5] = 1.00005f;
  EXPECT_EQ(IsIdentityMatrix(m), 1);
  m[4] = 0.0002f;
  EXPECT_EQ(IsIdentityMatrix(m), 0);
  m[4] = 0.0f;
  // Element 4 is back at 0, so only the NaN can fail the test. Comparisons with NaN are false, so
  // a check that merely looks for differences above the tolerance would let it through.
  m[15] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(IsIdentityMatrix(m), 0);
}

TEST(Face3DHelpers, EyeBoxMapping) {
  float r[14] = {};
  r[4] = 0, r[6] = 100, r[8] = 25;  // t = 0.25
  r[10] = 2, r[11] = 6;             // a = 3
  r[1] = 0, r[3] = 40, r[9] = 30;   // u = (0.75 - 0.5) * 1.5 + 0.5 = 0.875
  r[12] = 0, r[13] = 8;             // b = 7
  float a = 0, b = 0;
  // The first output is 2 + 0.25 * (6 - 2) = 3 and the second is 0 + 0.875 * (8 - 0) = 7.
  EXPECT_EQ(MapEyeBoxToRanges(r, &a, &b), 1);
  EXPECT_FLOAT_EQ(a, 3.0f);
  EXPECT_FLOAT_EQ(b, 7.0f);
  r[3] = 5;  // too short: a written, b not
  b = -1;
  // The return value covers the second output only: on 0 the first has still been written, and the
  // -1 put in b must survive.
  EXPECT_EQ(MapEyeBoxToRanges(r, &a, &b), 0);
  EXPECT_EQ(b, -1.0f);
}

TEST(Face3DHelpers, EyeballOffsetSkipsCoincidentCorners) {
  // unused
  std::vector<float> points(212, 0.0f);
  // First eye: corners (0, 0) and (10, 0), centre (6, 2).
  points[2 * 55] = 10;
  // Second eye: corners coincide at (20, 20).
  points[2 * 58] = points[2 * 58 + 1] = points[2 * 61] = points[2 * 61 + 1] = 20;
  const float centres[4] = {6, 2, 21, 21};
  const float both[2] = {0.9f, 0.9f};
  float v = 0, h = 0;
  EXPECT_EQ(EstimateEyeballOffset(points.data(), centres, both, &v, &h), 1);
  // The first eye's corners have their midpoint at (5, 0) and lie 10 apart. The centre (6, 2) is
  // off by (1, 2), and 60 / 10 scales that to 6 across and 12 down. The second eye has a width of
  // 0 to divide by, so it is left out and does not halve the average.
  EXPECT_FLOAT_EQ(v, 2.0f * 60.0f / 10.0f);
  EXPECT_FLOAT_EQ(h, 1.0f * 60.0f / 10.0f);
  // 0.5 is not enough for an eye to count, while 0.9 is. With no eye left, the outputs are set to
  // 0 and do not keep the earlier result.
  const float none[2] = {0.5f, 0.1f};
  EXPECT_EQ(EstimateEyeballOffset(points.data(), centres, none, &v, &h), 0);
  EXPECT_EQ(v, 0.0f);
  // The one eye that passes on its score is the one with coincident corners, so nothing remains to
  // estimate from.
  const float second_only[2] = {0.0f, 0.9f};
  EXPECT_EQ(EstimateEyeballOffset(points.data(), centres, second_only, &v, &h), 0);
}

}  // namespace
