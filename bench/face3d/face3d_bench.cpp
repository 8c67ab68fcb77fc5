/*
 * Times a blendshape face mesh of 5000 vertices and 53 shapes in two ways. One benchmark goes
 * through the handle interface, fitting coefficients into a mesh and reading them back frame by
 * frame. The pair below it isolates the matrix product, setting AvatarResource against a
 * single-threaded OpenBLAS sgemv on the same data. All of them share one synthetic avatar that is
 * built on first use.
 */
#include <cblas.h>

#include <random>
#include <vector>

#include "dz_bench.h"
#include "face3d/avatar_resource.h"
#include "face3d/gx_face3d.h"

namespace {

constexpr int kCols = 50, kRowsOfGrid = 100;  // 5 000 vertices
constexpr int kVertices = kCols * kRowsOfGrid;
constexpr int kShapes = 53;

struct Avatar {
  Eigen::MatrixXf shapes;
  std::vector<int32_t> triangles;
  Avatar() : shapes(3 * kVertices, kShapes) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    for (int j = 0; j < kShapes; ++j) {
      for (int v = 0; v < kVertices; ++v) {
        // Shape 0 is the exact grid; the other 52 add up to 0.02 of noise per coordinate, so no
        // two columns are the same.
        shapes(3 * v, j) = float(v % kCols) + (j ? jitter(rng) : 0.0f);
        shapes(3 * v + 1, j) = float(v / kCols) + (j ? jitter(rng) : 0.0f);
        shapes(3 * v + 2, j) = 0.1f * std::sin(0.3f * v) + (j ? jitter(rng) : 0.0f);
      }
    }
    for (int r = 0; r + 1 < kRowsOfGrid; ++r) {
      for (int c = 0; c + 1 < kCols; ++c) {
        const int a = r * kCols + c, b = a + 1, d = a + kCols, e = d + 1;
        // Splits each grid cell into two triangles: the first cell has a = 0, b = 1, d = 50, e =
        // 51 and yields (0, 1, 51) and (0, 51, 50).
        triangles.insert(triangles.end(), {a, b, e, a, e, d});
      }
    }
  }
};

const Avatar& TheAvatar() {
  static const Avatar avatar;
  return avatar;
}

std::vector<float> Coefficients(int frame) {
  std::vector<float> c(52);
  // Values stay between 0.1 and 0.9 and shift a little from one frame to the next.
  for (int i = 0; i < 52; ++i) c[i] = 0.5f + 0.4f * std::sin(0.1f * frame + i);
  return c;
}

// One engine frame: fit into the mesh with normals, read the coefficients.
void Frame(benchmark::State& state) {
  const Avatar& a = TheAvatar();
  gx_face3d_handle_t* h = nullptr;
  gx_face3d_create_handle(&h);
  int res = -1, inst = -1;
  gx_face3d_create_resource_bs(h, a.shapes.data(), int(a.shapes.rows()), kShapes, a.triangles.data(),
                               int(a.triangles.size()), &res);
  gx_face3d_creat_expression_instance(h, res, &inst);
  gx_face3d_mesh_t* mesh = nullptr;
  gx_face3d_creat_mesh(h, res, &mesh);
  std::vector<std::vector<float>> frames;
  for (int f = 0; f < 64; ++f) frames.push_back(Coefficients(f));
  int f = 0;
  for (auto _ : state) {
    // Cycles through 64 prepared sets; the mask works because 64 is a power of two. The
    // coefficients are read back into the same vector, so from the 65th frame on the input is an
    // earlier output.
    std::vector<float>& io = frames[f++ & 63];
    gx_face3d_fit_mesh(h, res, inst, io.data(), mesh, 1);
    gx_face3d_get_expression(h, res, inst, io.data(), 52);
    benchmark::DoNotOptimize(mesh->normals[0]);
  }
  gx_face3d_destroy_handle(h);
}
BENCHMARK(Frame)->Name("face3d_frame_5000x53")->Unit(benchmark::kMicrosecond);

void ProductOurs(benchmark::State& state) {
  const Avatar& a = TheAvatar();
  face3d::AvatarResource r;
  r.SetBlendShapes(a.shapes.data(), int(a.shapes.rows()), kShapes, a.triangles.data(),
                   int(a.triangles.size()));
  gx_face3d_mesh_t* mesh = r.CreateMesh();
  const int id = r.CreateExpressionInstance();
  face3d::ExpressionVector e = face3d::ExpressionVector::Constant(kShapes, 0.01f);
  // The weights add up to one: 0.48 + 52 * 0.01 = 1.
  e[0] = 0.48f;
  r.SetExpression(id, e);
  for (auto _ : state) {
    r.UpdateVertices(id, false, mesh);
    benchmark::DoNotOptimize(mesh->vertices[0]);
  }
}

void ProductPeer(benchmark::State& state) {
  const Avatar& a = TheAvatar();
  openblas_set_num_threads(1);
  std::vector<float> w(kShapes, 0.01f), y(a.shapes.rows());
  w[0] = 0.48f;
  for (auto _ : state) {
    // Eigen stores matrices by column unless told otherwise, hence ColMajor with the row count,
    // 15000, as leading dimension.
    cblas_sgemv(CblasColMajor, CblasNoTrans, int(a.shapes.rows()), kShapes, 1.0f, a.shapes.data(),
                int(a.shapes.rows()), w.data(), 1, 0.0f, y.data(), 1);
    benchmark::DoNotOptimize(y[0]);
  }
}
DZ_BENCH_PAIR("blendshape_product_15000x53", ProductOurs, ProductPeer);

}  // namespace
