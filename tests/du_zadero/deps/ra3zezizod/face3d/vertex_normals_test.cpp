// Smooth vertex normals: unit normal per triangle summed per shared position.
#include <gtest/gtest.h>

#include <cmath>

#include "cube_blendshapes.h"
#include "face3d/avatar_resource.h"

namespace face3d {
namespace {

struct Fixture {
  AvatarResource resource;
  gx_face3d_mesh_t* mesh = nullptr;
  Fixture(const std::vector<float>& positions, const std::vector<int32_t>& indices) {
    EXPECT_TRUE(resource.SetBlendShapes(positions.data(), int(positions.size()), 1, indices.data(),
                                        int(indices.size())));
    mesh = resource.CreateMesh();
  }
  Eigen::Vector3f Normal(int i) const {
    return {mesh->normals[3 * i], mesh->normals[3 * i + 1], mesh->normals[3 * i + 2]};
  }
};

void ExpectNormal(const Eigen::Vector3f& got, Eigen::Vector3f want) {
  want.normalize();
  EXPECT_NEAR((got - want).norm(), 0.0f, 1e-6f) << got.transpose() << " vs " << want.transpose();
}

TEST(VertexNormals, CubeCornersAverageTheirFaces) {
  const Eigen::MatrixXf cube = face3d_test::CubeShapes(1);
  Fixture f(std::vector<float>(cube.data(), cube.data() + 24), face3d_test::CubeTriangles());
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  ASSERT_EQ(f.mesh->normal_count, 8);
  // A corner on a face's split diagonal is in two of its triangles.
  const float want[8][3] = {{-1, -1, -1}, {2, -1, -1}, {-1, 2, -1}, {1, 1, -2},
                            {-1, -1, 2},  {1, -2, 1},  {-2, 1, 1},  {1, 1, 1}};
  for (int i = 0; i < 8; ++i) ExpectNormal(f.Normal(i), Eigen::Vector3f(want[i]));

  // The array is kept while its size fits; a moved cube recomputes in place.
  float* normals = f.mesh->normals;
  for (int k = 0; k < 24; ++k) f.mesh->vertices[k] *= 2.0f;
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  EXPECT_EQ(f.mesh->normals, normals);
  ExpectNormal(f.Normal(7), Eigen::Vector3f(1, 1, 1));
}

TEST(VertexNormals, NearbyPositionsShareANormal) {
  for (float dx : {5e-6f, 2e-5f}) {
    // Two triangles facing +z and +x meet along an edge split into two copies.
    Fixture f({0, 0, 0, 1, 0, 0, 0, 1, 0,        // +z triangle: 0 1 2
               1 + dx, 0, 0, 1 + dx, 1, 0, 1 + dx, 0, 1},  // +x: 3 4 5, vertex 3 ~ 1
              {0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
    if (dx < 1e-5f) {
      ExpectNormal(f.Normal(1), Eigen::Vector3f(1, 0, 1));
      ExpectNormal(f.Normal(3), Eigen::Vector3f(1, 0, 1));
    } else {
      ExpectNormal(f.Normal(1), Eigen::Vector3f(0, 0, 1));
      ExpectNormal(f.Normal(3), Eigen::Vector3f(1, 0, 0));
    }
  }
}

TEST(VertexNormals, AnyCornerOfATriangleMayBeTheFirstVertex) {
  // One triangle in the x = 0 plane, listed from each of its corners: the
  // winding, not the order of the corners, decides the side.
  const std::vector<float> positions = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  const struct {
    std::vector<int32_t> indices;
    float x;
  } cases[] = {{{0, 1, 2}, 1}, {{1, 2, 0}, 1}, {{2, 0, 1}, 1}, {{0, 2, 1}, -1}, {{2, 1, 0}, -1}, {{1, 0, 2}, -1}};
  for (const auto& c : cases) {
    Fixture f(positions, c.indices);
    ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
    for (int i = 0; i < 3; ++i) ExpectNormal(f.Normal(i), Eigen::Vector3f(c.x, 0, 0));
  }
}

TEST(VertexNormals, TrianglesCountAlikeWhateverTheirSize) {
  // A large +z triangle and a small +x one share vertex 0.
  Fixture f({0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0.1f, 0, 0, 0, 0.1f}, {0, 1, 2, 0, 3, 4});
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  ExpectNormal(f.Normal(0), Eigen::Vector3f(1, 0, 1));
  ExpectNormal(f.Normal(1), Eigen::Vector3f(0, 0, 1));
  ExpectNormal(f.Normal(3), Eigen::Vector3f(1, 0, 0));
  // The record's count, not its array, says how many triangles there are.
  f.mesh->triangle_count = 1;
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  ExpectNormal(f.Normal(0), Eigen::Vector3f(0, 0, 1));
}

TEST(VertexNormals, DegenerateAndOutOfRangeTrianglesAddNothing) {
  // Triangle 0 is collinear; vertex 3 is used by it alone. Triangles 2 and 3
  // name vertices that do not exist.
  Fixture f({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 1, 0, 0, 0, 1},
            {0, 1, 3, 0, 4, 5, -1, 4, 5, 0, 4, 6});
  testing::internal::CaptureStdout();
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "=== face3d === triangle 2 has a vertex index outside 0..5, skipped\n");
  ExpectNormal(f.Normal(3), Eigen::Vector3f(0, 0, 1));  // only the collinear triangle
  ExpectNormal(f.Normal(2), Eigen::Vector3f(0, 0, 1));  // in no triangle
  ExpectNormal(f.Normal(4), Eigen::Vector3f(1, 0, 0));
  ExpectNormal(f.Normal(0), Eigen::Vector3f(1, 0, 0));

  // A record without its vertex array is refused.
  gx_face3d_mesh_t no_vertices{};
  no_vertices.vertex_count = 6;
  EXPECT_FALSE(f.resource.CalculateVertexNormal(&no_vertices));
  EXPECT_EQ(no_vertices.normals, nullptr);

  // A mesh of one vertex has it in no triangle either.
  Fixture lone({2, 3, 4}, {});
  ASSERT_TRUE(lone.resource.CalculateVertexNormal(lone.mesh));
  ExpectNormal(lone.Normal(0), Eigen::Vector3f(0, 0, 1));
}

TEST(VertexNormals, GroupingIsKeptWhileTheCountIsUnchanged) {
  Fixture f({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1}, {0, 1, 2, 3, 4, 5});
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  ExpectNormal(f.Normal(1), Eigen::Vector3f(1, 0, 1));
  // Moving vertex 3 away does not split it from vertex 1.
  f.mesh->vertices[9] = 5.0f;
  ASSERT_TRUE(f.resource.CalculateVertexNormal(f.mesh));
  EXPECT_EQ(f.Normal(1), f.Normal(3));

  // New blend shapes group afresh, whatever their vertex count.
  const std::vector<float> apart = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0, 2, 0, 1};
  const std::vector<int32_t> triangles = {0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(f.resource.SetBlendShapes(apart.data(), 18, 1, triangles.data(), 6));
  gx_face3d_mesh_t* fresh = f.resource.CreateMesh();
  ASSERT_TRUE(f.resource.CalculateVertexNormal(fresh));
  ExpectNormal(Eigen::Vector3f(fresh->normals[3], fresh->normals[4], fresh->normals[5]), Eigen::Vector3f(0, 0, 1));

  gx_face3d_mesh_t empty{};
  EXPECT_FALSE(f.resource.CalculateVertexNormal(&empty));
  EXPECT_FALSE(f.resource.CalculateVertexNormal(nullptr));
}

}  // namespace
}  // namespace face3d
