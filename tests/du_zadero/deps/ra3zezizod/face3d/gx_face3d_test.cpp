// The C interface: result codes, messages and the engine's calling order.
#include <gtest/gtest.h>

#include <cmath>

#include "cube_blendshapes.h"
#include "temp_file.h"
#include "face3d/gx_face3d.h"

namespace {

using face3d_test::BlendShapeImage;
using face3d_test::CubeShapes;
using face3d_test::CubeTriangles;

// Fixture that gives each test its own handle: SetUp creates it and TearDown destroys it, whatever
// the test made on it. Resource ids are not restarted with the handle, so the tests compare ids
// with one another, as in id + 1, and never with a fixed number.
class Face3d : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gx_face3d_create_handle(&h_), 0); }
  void TearDown() override { gx_face3d_destroy_handle(h_); }

  // Runs fn while stdout is redirected, returns its result code and leaves the printed text in
  // *out, replacing what was there. Calls cannot be nested, because googletest allows one stdout
  // capture at a time. Tests that ignore the text still use this to keep expected messages out of
  // the log.
  int Capture(const std::function<int()>& fn, std::string* out) {
    testing::internal::CaptureStdout();
    const int rc = fn();
    *out = testing::internal::GetCapturedStdout();
    return rc;
  }

  gx_face3d_handle_t* h_ = nullptr;
};

TEST_F(Face3d, CreateResourceFromFile) {
  const dz_test::TempFile good(BlendShapeImage(CubeShapes(53), 0, 0, CubeTriangles()), "_good.bin");
  const dz_test::TempFile cols52(BlendShapeImage(CubeShapes(52), 2, 3, CubeTriangles()), "_52.bin");
  // Dropping a single byte leaves the last block incomplete, which is the smallest possible
  // truncation. The expected message names block 3.
  std::string image = BlendShapeImage(CubeShapes(47), 0, 0, CubeTriangles());
  const dz_test::TempFile cut(image.substr(0, image.size() - 1), "_cut.bin");
  // Rows hold x, y and z in turn, so a valid count is a multiple of 3. Seven rows make two
  // vertices and a stray value, and must be refused although the 53 columns are fine.
  Eigen::MatrixXf seven = CubeShapes(53).topRows(7);
  const dz_test::TempFile rows7(BlendShapeImage(seven, 0, 0, {}), "_rows7.bin");

  struct Case {
    const char* path;
    bool null_handle, null_out;
    int rc;
    // A null path and a missing file give the same text, with a count of 0, since neither yields
    // any columns. The null handle and null output cases print nothing and differ only in their
    // codes, -2 and -4.
    const char* message;
  } cases[] = {
      {nullptr, false, false, -1, "=== face3d === blendshape count not supported: 0\n"},
      {"/nonexistent/face3d.bin", false, false, -1, "=== face3d === blendshape count not supported: 0\n"},
      {cols52.c_str(), false, false, -1, "=== face3d === blendshape count not supported: 52\n"},
      {cut.c_str(), false, false, -1, "=== face3d === blendshape data is truncated or malformed in block 3\n"},
      {rows7.c_str(), false, false, -1, "=== face3d === invalid blendshape layout: rows 7, columns 53, indices 0\n"},
      {good.c_str(), true, false, -2, ""},
      {good.c_str(), false, true, -4, ""},
  };
  // A marker value: every failing call in the loop must leave the output id untouched, which is
  // checked once after the loop.
  int id = 12345;
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Capture([&] { return gx_face3d_creat_resource(c.null_handle ? nullptr : h_, c.path,
                                                            c.null_out ? nullptr : &id); },
                      &out),
              c.rc)
        << (c.path ? c.path : "null");
    EXPECT_EQ(out, c.message);
  }
  EXPECT_EQ(id, 12345);
  ASSERT_EQ(gx_face3d_creat_resource(h_, good.c_str(), &id), 0);
  int instance = -1;
  ASSERT_EQ(gx_face3d_creat_expression_instance(h_, id, &instance), 0);
  // The first expression instance of a resource has id 0. The mesh sizes below follow from the
  // input: 24 rows / 3 = 8 vertices and 36 indices / 3 = 12 triangles.
  EXPECT_EQ(instance, 0);
  gx_face3d_mesh_t* mesh = nullptr;
  ASSERT_EQ(gx_face3d_creat_mesh(h_, id, &mesh), 0);
  EXPECT_EQ(mesh->vertex_count, 8);
  EXPECT_EQ(mesh->triangle_count, 12);
}

TEST_F(Face3d, CreateResourceFromBufferAndArrays) {
  const Eigen::MatrixXf cube = CubeShapes(53);
  const std::vector<int32_t> tri = CubeTriangles();
  const std::string image = BlendShapeImage(cube, 2, 3, tri);
  const std::string cols52 = BlendShapeImage(CubeShapes(52), 0, 0, tri);
  const std::string huge = std::string("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8) + std::string(16, '\0');
  int id = -7;
  std::string out;
  EXPECT_EQ(gx_face3d_creat_resource_from_buffer(nullptr, image.data(), image.size(), &id), -2);
  EXPECT_EQ(gx_face3d_creat_resource_from_buffer(h_, image.data(), image.size(), nullptr), -4);
  // Bad data in a buffer is reported as -4, whereas the same kind of fault in a file gives -1.
  // Here the image is cut to its first 100 bytes. As with files, id must keep its old value.
  EXPECT_EQ(Capture([&] { return gx_face3d_creat_resource_from_buffer(h_, image.data(), 100, &id); }, &out), -4);
  EXPECT_EQ(Capture([&] { return gx_face3d_creat_resource_from_buffer(h_, huge.data(), huge.size(), &id); }, &out), -4);
  EXPECT_EQ(id, -7);
  // The buffer call accepts 52 columns, a count that the file call refuses with -1. Callers cannot
  // rely on both entry points applying the same column check.
  EXPECT_EQ(gx_face3d_creat_resource_from_buffer(h_, cols52.data(), cols52.size(), &id), 0);
  EXPECT_EQ(gx_face3d_creat_resource_from_buffer(h_, nullptr, 0, &id), 0);  // empty blocks

  EXPECT_EQ(gx_face3d_create_resource_bs(nullptr, cube.data(), 24, 53, tri.data(), 36, &id), -2);
  EXPECT_EQ(gx_face3d_create_resource_bs(h_, cube.data(), 24, 53, tri.data(), 36, nullptr), -4);
  // The array form takes rows, columns and index count separately, so each can be wrong alone: 7
  // rows are no whole vertices, then a negative index count, then a null shape array with non-zero
  // sizes. All give -4.
  EXPECT_EQ(Capture([&] { return gx_face3d_create_resource_bs(h_, cube.data(), 7, 53, tri.data(), 36, &id); }, &out), -4);
  EXPECT_EQ(out, "=== face3d === invalid blendshape layout: rows 7, columns 53, indices 36\n");
  EXPECT_EQ(Capture([&] { return gx_face3d_create_resource_bs(h_, cube.data(), 24, 53, tri.data(), -1, &id); }, &out), -4);
  EXPECT_EQ(Capture([&] { return gx_face3d_create_resource_bs(h_, nullptr, 24, 53, tri.data(), 36, &id); }, &out), -4);
  ASSERT_EQ(gx_face3d_create_resource_bs(h_, cube.data(), 24, 53, tri.data(), 36, &id), 0);
  int id2 = -1;
  ASSERT_EQ(gx_face3d_create_resource_from_data(h_, {cube.data(), 24, 53}, {tri.data(), 36}, &id2), 0);
  // Both creations succeeded back to back, so their ids are consecutive. The struct form draws
  // from the same sequence as the plain argument form.
  EXPECT_EQ(id2, id + 1);

  int empty = -1;
  EXPECT_EQ(gx_face3d_create_empty_resource(nullptr, &empty), -2);
  // Unlike the other creators, which answer -4 to a null output, this one reports success.
  EXPECT_EQ(gx_face3d_create_empty_resource(h_, nullptr), 0);
  ASSERT_EQ(gx_face3d_create_empty_resource(h_, &empty), 0);
  EXPECT_EQ(empty, id2 + 1);  // the null-out call made nothing
  // An empty resource matches an empty record, which has no vertex array.
  gx_face3d_mesh_t none{};
  EXPECT_EQ(gx_face3d_reset_mesh(h_, empty, &none, 0), 0);
}

TEST_F(Face3d, ResourceIdsAreUniqueAcrossHandles) {
  gx_face3d_handle_t* other = nullptr;
  ASSERT_EQ(gx_face3d_create_handle(&other), 0);
  int a = -1, b = -1;
  ASSERT_EQ(gx_face3d_create_empty_resource(h_, &a), 0);
  ASSERT_EQ(gx_face3d_create_empty_resource(other, &b), 0);
  // The id sequence is shared by all handles, so the second handle continues where the first
  // stopped. Lookup is still per handle: below, the other handle does not know id a and answers
  // -1.
  EXPECT_EQ(b, a + 1);
  int instance;
  EXPECT_EQ(gx_face3d_creat_expression_instance(other, a, &instance), -1);
  gx_face3d_destroy_handle(other);
  gx_face3d_destroy_handle(nullptr);
  EXPECT_EQ(gx_face3d_create_handle(nullptr), -1);
}

TEST_F(Face3d, NullHandleAndUnknownIds) {
  float io[52] = {};
  gx_face3d_mesh_t* mesh = nullptr;
  int out;
  // The handle is checked before anything else: id 0 was never created here and the mesh is null,
  // yet each call answers -2.
  EXPECT_EQ(gx_face3d_destroy_resource(nullptr, 0), -2);
  EXPECT_EQ(gx_face3d_creat_mesh(nullptr, 0, &mesh), -2);
  EXPECT_EQ(gx_face3d_release_mesh(nullptr, 0, mesh), -2);
  EXPECT_EQ(gx_face3d_reset_mesh(nullptr, 0, mesh, 1), -2);
  EXPECT_EQ(gx_face3d_creat_expression_instance(nullptr, 0, &out), -2);
  EXPECT_EQ(gx_face3d_destroy_expression_instance(nullptr, 0, 0), -2);
  EXPECT_EQ(gx_face3d_fit_expression(nullptr, 0, 0, io, nullptr, 1), -2);
  EXPECT_EQ(gx_face3d_fit_mesh(nullptr, 0, 0, io, nullptr, 1), -2);
  EXPECT_EQ(gx_face3d_get_expression(nullptr, 0, 0, io, 52), -2);
  EXPECT_EQ(gx_face3d_set_fit_version(nullptr, 2), -2);

  // This test creates no resource, so the id cannot match one. The codes are not uniform:
  // destroying an unknown resource and both fit calls count as success, while the rest answer -1.
  // A caller therefore cannot detect a stale id from the result of a fit.
  const int unknown = -100;
  EXPECT_EQ(gx_face3d_destroy_resource(h_, unknown), 0);
  EXPECT_EQ(gx_face3d_creat_mesh(h_, unknown, nullptr), -1);
  EXPECT_EQ(gx_face3d_creat_mesh(h_, unknown, &mesh), -1);
  EXPECT_EQ(gx_face3d_release_mesh(h_, unknown, mesh), -1);
  EXPECT_EQ(gx_face3d_reset_mesh(h_, unknown, mesh, 1), -1);
  EXPECT_EQ(gx_face3d_creat_expression_instance(h_, unknown, &out), -1);
  EXPECT_EQ(gx_face3d_destroy_expression_instance(h_, unknown, 0), -1);
  EXPECT_EQ(gx_face3d_fit_expression(h_, unknown, 0, io, nullptr, 1), 0);
  EXPECT_EQ(gx_face3d_fit_mesh(h_, unknown, 0, io, nullptr, 1), 0);
  EXPECT_EQ(gx_face3d_get_expression(h_, unknown, 0, io, 52), -1);
}

// Adds a ready cube resource, one expression instance and one mesh to the handle. The base SetUp
// has to run first because every call here needs h_. There is no TearDown of its own; the base one
// destroys the handle.
class Face3dCube : public Face3d {
 protected:
  void SetUp() override {
    Face3d::SetUp();
    cube_ = CubeShapes(53);
    const std::vector<int32_t> tri = CubeTriangles();
    ASSERT_EQ(gx_face3d_create_resource_bs(h_, cube_.data(), 24, 53, tri.data(), 36, &res_), 0);
    ASSERT_EQ(gx_face3d_creat_expression_instance(h_, res_, &inst_), 0);
    ASSERT_EQ(gx_face3d_creat_mesh(h_, res_, &mesh_), 0);
  }
  Eigen::MatrixXf cube_;
  int res_ = -1, inst_ = -1;
  gx_face3d_mesh_t* mesh_ = nullptr;
};

TEST_F(Face3dCube, FitFlagsDecideWhetherTheMeshMoves) {
  float in[52] = {};
  in[19] = 0.8f;  // jaw open: shape 18 moves vertex 2
  // A copy is needed because the fit writes into the same array. Eight vertices of three floats
  // make 24 values.
  std::vector<float> before(mesh_->vertices, mesh_->vertices + 24);
  ASSERT_EQ(gx_face3d_fit_expression(h_, res_, inst_, in, mesh_, 0), 0);
  EXPECT_EQ(std::vector<float>(mesh_->vertices, mesh_->vertices + 24), before);
  EXPECT_EQ(mesh_->normals, nullptr);
  ASSERT_EQ(gx_face3d_fit_expression(h_, res_, inst_, in, mesh_, 1), 0);
  // Vertex 2 starts at float 2 * 3 = 6, so this is its x. Normals appear only now, as the earlier
  // call with flag 0 had to leave both the positions and the null normal pointer alone.
  EXPECT_NE(mesh_->vertices[6], before[6]);
  ASSERT_NE(mesh_->normals, nullptr);
  EXPECT_EQ(mesh_->normal_count, 8);

  float out[52];
  ASSERT_EQ(gx_face3d_get_expression(h_, res_, inst_, out, 52), 0);
  // Shapes are numbered from 1 in the comments and outputs from 0, so shape 18 is read at index
  // 17.
  EXPECT_GT(out[17], 0.0f);
  // -1 lies outside the 0..1 range of real coefficients, so it shows whether anything was written.
  // A length of 51 and an unknown instance both return 0 without writing; only a null output array
  // is an error.
  std::fill_n(out, 52, -1.0f);
  ASSERT_EQ(gx_face3d_get_expression(h_, res_, inst_, out, 51), 0);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(gx_face3d_get_expression(h_, res_, inst_ + 5, out, 52), 0);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(gx_face3d_get_expression(h_, res_, inst_, nullptr, 52), -1);

  // A null coefficient array changes nothing.
  ASSERT_EQ(gx_face3d_get_expression(h_, res_, inst_, out, 52), 0);
  EXPECT_EQ(gx_face3d_fit_mesh(h_, res_, inst_, nullptr, mesh_, 1), -1);
  float again[52];
  ASSERT_EQ(gx_face3d_get_expression(h_, res_, inst_, again, 52), 0);
  EXPECT_EQ(std::vector<float>(out, out + 52), std::vector<float>(again, again + 52));

  // Back to the neutral face.
  ASSERT_EQ(gx_face3d_reset_mesh(h_, res_, mesh_, 0), 0);
  // Compared exactly, without tolerance: reset has to bring back the initial values themselves,
  // with no rounding left over from the fit.
  EXPECT_EQ(std::vector<float>(mesh_->vertices, mesh_->vertices + 24), before);
}

TEST_F(Face3dCube, UnknownInstanceAndMismatchedMesh) {
  float in[52] = {};
  std::string out;
  // An unknown instance is not an error to the caller: the result is 0 and only the log tells. The
  // three lines come in this order because the instance is looked up for smoothing, for the fit
  // and for the vertex update.
  EXPECT_EQ(Capture([&] { return gx_face3d_fit_mesh(h_, res_, 9, in, mesh_, 1); }, &out), 0);
  EXPECT_EQ(out,
            "=== face3d === Expression instance not found: 9\xEF\xBC\x8C while get SmoothPreSeq\n"
            "=== face3d === Expression instance not found: 9\n"
            "=== face3d === Expression instance not found: 9\xEF\xBC\x8C while UpdateVertices\n");
  gx_face3d_mesh_t small{};
  small.vertex_count = 3;
  EXPECT_EQ(Capture([&] { return gx_face3d_reset_mesh(h_, res_, &small, 1); }, &out), -4);
  EXPECT_EQ(out, "=== face3d === input mesh vertex(#3) and inner blend shape vertex(#8) mismatch.\n");
  EXPECT_EQ(gx_face3d_reset_mesh(h_, res_, nullptr, 1), -4);
  gx_face3d_mesh_t no_vertices{};
  // The count matches this time, so the refusal comes from the null vertex array alone. An equal
  // count is not enough to pass.
  no_vertices.vertex_count = 8;
  EXPECT_EQ(gx_face3d_reset_mesh(h_, res_, &no_vertices, 1), -4);
  EXPECT_EQ(gx_face3d_release_mesh(h_, res_, &small), 0);  // not ours: left alone
  EXPECT_EQ(gx_face3d_release_mesh(h_, res_, mesh_), 0);
  EXPECT_EQ(gx_face3d_destroy_expression_instance(h_, res_, inst_), 0);
  // Destroying the same instance twice succeeds both times, as long as its resource exists. Once
  // the resource is gone, creating an instance fails and leaves the output at -1.
  EXPECT_EQ(gx_face3d_destroy_expression_instance(h_, res_, inst_), 0);
  EXPECT_EQ(gx_face3d_destroy_resource(h_, res_), 0);
  int instance = -1;
  EXPECT_EQ(gx_face3d_creat_expression_instance(h_, res_, &instance), -1);
  EXPECT_EQ(instance, -1);
}

TEST_F(Face3dCube, ResetComputesNormalsOnlyWhenAsked) {
  ASSERT_EQ(gx_face3d_reset_mesh(h_, res_, mesh_, 0), 0);
  EXPECT_EQ(mesh_->normals, nullptr);
  ASSERT_EQ(gx_face3d_reset_mesh(h_, res_, mesh_, 2), 0);  // any non-zero flag
  ASSERT_NE(mesh_->normals, nullptr);
  ASSERT_EQ(mesh_->normal_count, 8);
  const float corner = 1.0f / std::sqrt(3.0f);  // vertex 7, where three faces meet
  // The three face normals sum to (1, 1, 1), which normalizes to about 0.577 per component. Vertex
  // 7 starts at float 7 * 3 = 21.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(mesh_->normals[21 + k], corner, 1e-6f) << k;
}

TEST_F(Face3dCube, DestroyedInstanceNoLongerDrivesTheMesh) {
  float in[52] = {};
  in[19] = 0.8f;  // jaw open: shape 18 moves vertex 2
  ASSERT_EQ(gx_face3d_fit_mesh(h_, res_, inst_, in, mesh_, 0), 0);
  const std::vector<float> fitted(mesh_->vertices, mesh_->vertices + 24);
  ASSERT_EQ(gx_face3d_destroy_expression_instance(h_, res_, inst_), 0);

  float out[52];
  std::fill_n(out, 52, -1.0f);
  EXPECT_EQ(gx_face3d_get_expression(h_, res_, inst_, out, 52), 0);
  EXPECT_EQ(out[17], -1.0f);
  // With the input back at zero, a live instance would pull vertex 2 towards neutral. Vertices
  // equal to the fitted ones therefore prove that the destroyed instance no longer has any effect.
  in[19] = 0.0f;
  std::string log;
  EXPECT_EQ(Capture([&] { return gx_face3d_fit_mesh(h_, res_, inst_, in, mesh_, 0); }, &log), 0);
  EXPECT_NE(log.find("while UpdateVertices"), std::string::npos) << log;
  EXPECT_EQ(std::vector<float>(mesh_->vertices, mesh_->vertices + 24), fitted);
}

TEST_F(Face3dCube, FitVersionSwitch) {
  float in[52] = {};
  in[11] = 0.3f;  // feeds position 20, which the second strategy swaps with 21
  // Fits one frame and returns position 20, which is index 19. io serves as input and then output,
  // so in is copied first and stays intact for the next call. The null mesh is accepted even with
  // flag 1, as only the coefficients matter here.
  auto position20 = [&](int instance) {
    float io[52];
    std::copy(in, in + 52, io);
    EXPECT_EQ(gx_face3d_fit_expression(h_, res_, instance, io, nullptr, 1), 0);
    EXPECT_EQ(gx_face3d_get_expression(h_, res_, instance, io, 52), 0);
    return io[19];
  };
  // Each reading uses a new instance, so no earlier fit under another version can affect the
  // value.
  auto fresh = [&] {
    int id;
    EXPECT_EQ(gx_face3d_creat_expression_instance(h_, res_, &id), 0);
    return id;
  };
  EXPECT_FLOAT_EQ(position20(fresh()), 0.3f);
  ASSERT_EQ(gx_face3d_set_fit_version(h_, 2), 0);
  // Setting version 2 again must not toggle the swap back: position 20 then reads 0.0, not 0.3.
  ASSERT_EQ(gx_face3d_set_fit_version(h_, 2), 0);
  EXPECT_EQ(position20(fresh()), 0.0f);
  ASSERT_EQ(gx_face3d_set_fit_version(h_, 7), 0);  // anything but 2 is the first strategy
  EXPECT_FLOAT_EQ(position20(fresh()), 0.3f);
}

TEST_F(Face3d, IndicesOutsideTheMeshAreSkippedInNormals) {
  const Eigen::MatrixXf cube = CubeShapes(53);
  std::vector<int32_t> tri = CubeTriangles();
  tri[0] = -1;
  // Index 4 belongs to triangle 4 / 3 = 1, so triangles 0 and 1 are both bad, one below the range
  // 0..7 and one above it.
  tri[4] = 8;
  int res, inst;
  ASSERT_EQ(gx_face3d_create_resource_bs(h_, cube.data(), 24, 53, tri.data(), 36, &res), 0);
  ASSERT_EQ(gx_face3d_creat_expression_instance(h_, res, &inst), 0);
  gx_face3d_mesh_t* mesh;
  ASSERT_EQ(gx_face3d_creat_mesh(h_, res, &mesh), 0);
  float in[52] = {};
  std::string out;
  // Only the first bad triangle is named, and only in the first frame; the second frame must be
  // silent so that a bad model does not flood the log. Both fits still succeed and all 8 normals
  // exist.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(Capture([&] { return gx_face3d_fit_mesh(h_, res, inst, in, mesh, 1); }, &out), 0);
    EXPECT_EQ(out, frame == 0 ? "=== face3d === triangle 0 has a vertex index outside 0..7, skipped\n" : "");
  }
  EXPECT_EQ(mesh->normal_count, 8);
}

}  // namespace
