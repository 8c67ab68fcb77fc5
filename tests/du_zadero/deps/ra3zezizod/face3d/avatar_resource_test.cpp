// Blend-shape resources: mesh records, expression instances, the product that
// applies an expression and the 47-shape weight conversion.
#include <gtest/gtest.h>

#include <random>

#include "cube_blendshapes.h"
#include "face3d/avatar_resource.h"

namespace face3d {
namespace {

using face3d_test::CubeShapes;
using face3d_test::CubeTriangles;

// The matrix is column-major, so data() hands the library one whole shape after another: rows are
// three per vertex, columns are shapes. A refused layout is only recorded as a failure, because
// ASSERT cannot be used in a function that returns a value, and the caller still gets the empty
// resource.
std::unique_ptr<AvatarResource> MakeResource(const Eigen::MatrixXf& shapes,
                                             const std::vector<int32_t>& indices) {
  auto r = std::make_unique<AvatarResource>();
  EXPECT_TRUE(r->SetBlendShapes(shapes.data(), int(shapes.rows()), int(shapes.cols()),
                                indices.data(), int(indices.size())));
  return r;
}

// Positions 1 and up each get less than 0.05, and position 0 takes what is left so the weights sum
// to 1 up to rounding. With 52 draws averaging 0.025 the sum is about 1.3, so the neutral weight
// is usually negative, near -0.3.
ExpressionVector RandomExpression(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0.0f, 0.05f);
  ExpressionVector e(kExpressionSize);
  float sum = 0;
  for (int p = 1; p < kExpressionSize; ++p) sum += (e[p] = u(rng));
  e[0] = 1 - sum;
  return e;
}

// gtest allows one stdout capture at a time, so fn must not start its own. An expectation failing
// inside fn also prints to stdout and so ends up in the returned text.
std::string Captured(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

TEST(AvatarResource, MeshStartsAsNeutralFaceAndFreshInstanceRestoresIt) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  Eigen::MatrixXf shapes(3000, 53);
  for (int64_t k = 0; k < shapes.size(); ++k) shapes.data()[k] = u(rng);
  // Seven indices make two full triangles and one left over.
  auto r = MakeResource(shapes, {0, 1, 2, 2, 1, 3, 4});
  gx_face3d_mesh_t* mesh = r->CreateMesh();
  ASSERT_EQ(mesh->vertex_count, 1000);
  EXPECT_EQ(mesh->triangle_count, 2);  // the trailing index is not copied
  EXPECT_EQ(mesh->normals, nullptr);
  EXPECT_EQ(mesh->normal_count, 0);
  for (int k = 0; k < 3000; ++k) ASSERT_EQ(mesh->vertices[k], shapes(k, 0));
  for (int k = 0; k < 6; ++k) EXPECT_EQ(mesh->triangles[k], (std::vector<int>{0, 1, 2, 2, 1, 3}[k]));

  // 5 lies outside the -1..1 range of the random shapes, so a vertex that was not rewritten cannot
  // pass the check below.
  std::fill_n(mesh->vertices, 3000, 5.0f);
  const int id = r->CreateExpressionInstance();
  ASSERT_TRUE(r->UpdateVertices(id, false, mesh));
  // Exact equality holds because a fresh instance weighs the neutral column with 1 and every other
  // column with 0.
  for (int k = 0; k < 3000; ++k) ASSERT_EQ(mesh->vertices[k], shapes(k, 0));
}

TEST(AvatarResource, UpdateVerticesMatchesDoubleProduct) {
  std::mt19937 rng(11);
  // 53 shapes take the expression as it is, while 47 shapes need it converted first; the expected
  // product below makes the same choice.
  for (int shape_count : {53, 47}) {
    const Eigen::MatrixXf shapes = CubeShapes(shape_count);
    auto r = MakeResource(shapes, CubeTriangles());
    gx_face3d_mesh_t* mesh = r->CreateMesh();
    const int id = r->CreateExpressionInstance();
    for (int trial = 0; trial < 5; ++trial) {
      const ExpressionVector e = RandomExpression(rng);
      r->SetExpression(id, e);
      // Passing true asks for normals as well, one for each of the 8 cube vertices.
      ASSERT_TRUE(r->UpdateVertices(id, true, mesh));
      const Eigen::VectorXf w = shape_count == 53 ? Eigen::VectorXf(e) : ConvertExpressionTo47(e);
      const Eigen::VectorXd expected = shapes.cast<double>() * w.cast<double>();
      // The tolerance is absolute up to magnitude 1 and relative above it: an expected 0.25 may be
      // off by 1e-5, an expected 2 by 2e-5.
      for (int k = 0; k < 24; ++k)
        EXPECT_NEAR(mesh->vertices[k], expected[k], 1e-5 * std::max(1.0, std::abs(expected[k])));
      EXPECT_EQ(mesh->normal_count, 8);
    }
  }
}

TEST(AvatarResource, ExpressionTo47FollowsItsSourceTable) {
  ExpressionVector e(kExpressionSize);
  // Each position gets its own value, so a slot reading the wrong source shows up: slot 3 must
  // hold 0.006, from position 6.
  for (int p = 0; p < kExpressionSize; ++p) e[p] = 0.001f * p;
  e[20] = 0.2f;   // below the 0.25 dead zone
  e[21] = 0.63f;  // 0.5 past the 0.13 dead zone
  e[1] = 3.0f;    // slots 1 and 2 are limited to 1
  e[8] = 2.0f;
  const Eigen::VectorXf w = ConvertExpressionTo47(e);
  ASSERT_EQ(w.size(), 47);
  // slot <- expression position, transcribed from the 47-shape layout.
  const int table[][2] = {{3, 6},   {4, 13},  {5, 2},   {6, 9},   {7, 3},   {8, 10},
                          {9, 7},   {10, 14}, {11, 4},  {12, 11}, {13, 5},  {14, 12}, {15, 43},
                          {16, 44}, {17, 45}, {18, 46}, {19, 47}, {20, 15}, {21, 16}, {22, 18},
                          {23, 17}, {24, 22}, {25, 23}, {26, 26}, {27, 27}, {28, 24}, {29, 25},
                          {30, 36}, {31, 37}, {32, 28}, {33, 29}, {34, 33}, {35, 32}, {38, 42},
                          {41, 34}, {42, 35}, {44, 48}, {45, 49}, {46, 50}};
  for (auto [slot, pos] : table) EXPECT_EQ(w[slot], e[pos]) << slot;
  EXPECT_EQ(w[1], 1.0f);
  EXPECT_EQ(w[2], 1.0f);
  // Position 20 feeds slot 39 and position 21 feeds slot 40, each less its dead zone: 0.2 is under
  // 0.25 and gives 0, 0.63 - 0.13 gives 0.5.
  EXPECT_EQ(w[39], 0.0f);
  EXPECT_FLOAT_EQ(w[40], 0.5f);
  // Three slots average two positions each; here slot 36 is (0.040 + 0.041) / 2 = 0.0405.
  EXPECT_EQ(w[36], (e[40] + e[41]) * 0.5f);
  EXPECT_EQ(w[37], (e[37] + e[38]) * 0.5f);
  EXPECT_EQ(w[43], (e[51] + e[52]) * 0.5f);
  // The comparison is exact, so the floats are added in slot order; another order could round
  // differently.
  float sum = 0;
  for (int s = 1; s < 47; ++s) sum += w[s];
  EXPECT_EQ(w[0], 1.0f - sum);
  // Past the dead zones only the excess is kept.
  e[20] = 0.45f;
  e[21] = 0.2f;
  const Eigen::VectorXf past = ConvertExpressionTo47(e);
  // 0.45 - 0.25 leaves 0.2, and 0.2 - 0.13 leaves 0.07.
  EXPECT_FLOAT_EQ(past[39], 0.2f);
  EXPECT_FLOAT_EQ(past[40], 0.07f);
  // A vector of the wrong length yields 47 zeros, with not even the neutral slot set.
  EXPECT_EQ(ConvertExpressionTo47(ExpressionVector::Ones(52)), Eigen::VectorXf::Zero(47));
}

TEST(AvatarResource, MismatchesPrintAndChangeNothing) {
  auto r = MakeResource(CubeShapes(53), CubeTriangles());
  gx_face3d_mesh_t* mesh = r->CreateMesh();
  const int id = r->CreateExpressionInstance();
  // The record now claims 7 vertices against the 8 of the shapes, which both calls below must
  // notice before writing.
  mesh->vertex_count = 7;
  const float before = mesh->vertices[3];
  EXPECT_EQ(Captured([&] { EXPECT_FALSE(r->UpdateVertices(id, true, mesh)); }),
            "=== face3d === input mesh vertex(#7) and inner blend shape vertex(#8) mismatch.\n");
  EXPECT_EQ(Captured([&] { EXPECT_FALSE(r->ResetMesh(true, mesh)); }),
            "=== face3d === input mesh vertex(#7) and inner blend shape vertex(#8) mismatch.\n");
  EXPECT_EQ(mesh->vertices[3], before);
  // Both refused calls asked for normals, so the count check has to come before any are stored in
  // the record.
  EXPECT_EQ(mesh->normals, nullptr);
  mesh->vertex_count = 8;

  // The first instance has id 0, so id + 1 names none. In the expected text the space after the
  // last hex escape ends it; a hex digit there would be read into the escape.
  EXPECT_EQ(Captured([&] { EXPECT_FALSE(r->UpdateVertices(id + 1, true, mesh)); }),
            "=== face3d === Expression instance not found: 1\xEF\xBC\x8C while UpdateVertices\n");
  EXPECT_EQ(Captured([&] { r->SetExpression(id, ExpressionVector::Ones(52)); }),
            "=== face3d === input expression vec is invalid, row: 52\n");
  // The length is right this time, so it is the lookup that fails.
  EXPECT_EQ(Captured([&] { r->SetExpression(9, ExpressionVector::Ones(53)); }),
            "=== face3d === Expression instance not found: 9\n");
  EXPECT_EQ(r->FindInstance(id)->expression[0], 1.0f);
  EXPECT_EQ(Captured([&] { r->GetSmoothPreSeq(9); }),
            "=== face3d === Expression instance not found: 9\xEF\xBC\x8C while get SmoothPreSeq\n");
  EXPECT_EQ(Captured([&] {
              EXPECT_FALSE(r->SetExpressionAndUpdate(id, ExpressionVector::Ones(47), false, mesh));
            }),
            "=== face3d === input expression dim is invalid: 47, expected: 53\n");
}

// Loading accepts 52 shapes; the mismatch only surfaces when the 53 weights meet the 52 columns.
TEST(AvatarResource, ShapeCountOtherThan47Or53IsRefusedByTheProduct) {
  auto r = MakeResource(CubeShapes(52), CubeTriangles());
  gx_face3d_mesh_t* mesh = r->CreateMesh();
  const int id = r->CreateExpressionInstance();
  // Neutral vertex 0 has x = 0, so a 2 that survives shows nothing was written.
  std::fill_n(mesh->vertices, 24, 2.0f);
  EXPECT_EQ(Captured([&] { EXPECT_FALSE(r->UpdateVertices(id, false, mesh)); }),
            "=== face3d === input expression dim is invalid: 53, expected: 52\n");
  EXPECT_EQ(mesh->vertices[0], 2.0f);
}

TEST(AvatarResource, RefusesLayoutsThatCannotMakeMeshes) {
  const Eigen::MatrixXf shapes = CubeShapes(53);
  AvatarResource r;
  // The refusals print messages; the capture only keeps them out of the test log.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(r.SetBlendShapes(shapes.data(), 7, 1, nullptr, 0));   // rows not 3 x vertices
  EXPECT_FALSE(r.SetBlendShapes(shapes.data(), 24, 0, nullptr, 0));  // no neutral column
  EXPECT_FALSE(r.SetBlendShapes(shapes.data(), 24, 53, nullptr, 3));
  EXPECT_FALSE(r.SetBlendShapes(shapes.data(), -3, 53, nullptr, 0));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.blend_shapes().size(), 0);
  // Even without shapes a record is returned, so callers must look at its counts rather than test
  // for null.
  gx_face3d_mesh_t* mesh = r.CreateMesh();
  EXPECT_EQ(mesh->vertex_count, 0);
  EXPECT_EQ(mesh->triangle_count, 0);
}

TEST(AvatarResource, IdsAndRecordOwnership) {
  AvatarResource a, b;
  // Ids come from a counter shared by all resources, so this holds only while nothing else creates
  // one between a and b.
  EXPECT_EQ(b.id(), a.id() + 1);
  EXPECT_EQ(a.CreateExpressionInstance(), 0);
  EXPECT_EQ(a.CreateExpressionInstance(), 1);
  // Destroying the newest instance is the telling case: an id taken from the current count or
  // highest id would be 1 again.
  a.DestroyExpressionInstance(1);
  EXPECT_EQ(a.FindInstance(1), nullptr);
  EXPECT_EQ(a.CreateExpressionInstance(), 2);  // ids are not reused

  gx_face3d_mesh_t* mine = a.CreateMesh();
  gx_face3d_mesh_t* other = b.CreateMesh();
  // A resource releases only records it made itself; the other one keeps its record and its count.
  EXPECT_FALSE(a.ReleaseMesh(other));
  EXPECT_EQ(b.mesh_count(), 1u);
  EXPECT_TRUE(a.ReleaseMesh(mine));
  EXPECT_EQ(a.mesh_count(), 0u);
  EXPECT_FALSE(a.ReleaseMesh(mine));
}

}  // namespace
}  // namespace face3d
