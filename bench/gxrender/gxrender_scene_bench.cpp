// Scene documents and blend shapes: reading a 2 MB document of 500 objects
// and 20 particle systems against a bare picojson parse of the same text
// (bar: 3), and one blend-shape update with normals of 1,220 vertices x 53
// columns against Eigen's matrix-vector product alone (bar: 1.5; the update
// also recomputes welded normals and writes the vertex array).
#include <picojson.h>

#include <Eigen/Dense>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "gl/eagl_context.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/blend_shapes.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/meta_scene.h"
#include "gxrender/meta_scene_parser.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"

namespace {

using namespace gxrender;

// Takes log messages and drops them, so that printing them is not part of the read time.
void QuietBench(const char*) {}

std::string Curve() {
  // The length has to equal the number of entries in each array: three keys, rising from 0 to 1
  // and back.
  return R"({"mode": "curve", "curve": {"length": 3, "time": [0, 0.5, 1], "value": [0, 1, 0],)"
         R"( "intangent": [0, 0, 0], "outtangent": [0, 0, 0]}})";
}

// About 2 MB: 20 particle systems with every module and 500 objects with a
// light, a spring bone, colliders and a legacy material (a long name) each.
const std::string& BigDocument() {
  // Built once, on the first call, so both sides of the pair read the same bytes. The 500 names of
  // 3,500 characters alone make up 1.75 MB.
  static const std::string text = [] {
    std::string d = "{\"particlesystemarray\": [";
    for (int s = 0; s < 20; ++s) {
      if (s) d += ",";
      d += "{\"path\": \"fx/s" + std::to_string(s) + ".json\", \"startup_module\": {\"startlifetime\": " + Curve() +
           ", \"startcolor\": {\"mode\": \"gradient\", \"gradient\": {\"alphatimekey\": [0, 1], \"alphavalue\": [1, 0],"
           " \"colortimekey\": [0, 1], \"colorvalue\": [1, 1, 1, 0, 0, 0]}}}, \"emission_module\": {\"rateovertime\": " +
           Curve() + ", \"bursts\": [[0, 5, 10, 1, 0.1]]}, \"shape_module\": {\"shape\": \"cone\"}, \"size_module\":"
           " {\"size\": " + Curve() + "}, \"rotation_module\": {\"rotatez\": " + Curve() + "}, \"velocity_module\":"
           " {\"xspeed\": " + Curve() + "}, \"render_module\": {\"psmaterialdef\": {\"shader\": \"particles/additive\"}},"
           " \"trail_module\": {\"lifetime\": " + Curve() + "}}";
    }
    d += "], \"gameobject\": [";
    std::string padding(3500, 'x');
    for (int i = 0; i < 500; ++i) {
      if (i) d += ",";
      // Children form chains of ten: object 0 lists 1, and so on until 8 lists 9, which lists
      // none. The scene nodes written at the end, 0, 10 and on to 490, are the heads of these 50
      // chains. Objects 0, 25 and on to 475 refer to s0 to s19, so each particle system is used
      // once.
      d += "{\"name\": \"o" + std::to_string(i) + "\", \"instanceId\": " + std::to_string(i) +
           ", \"rotation\": [0, 0, 0, 1], \"scale\": [1, 1, 1], \"translation\": [0.5, 0.25, 0.125],"
           " \"children\": [" + (i + 1 < 500 && i % 10 != 9 ? std::to_string(i + 1) : std::string()) + "],"
           " \"light\": {\"type\": \"point\", \"color\": [1, 1, 1, 1]},"
           " \"dynamicbones\": [{\"rootbonename\": \"b\", \"gravity\": [0, -1, 0], \"colliders\": [\"c\"]}],"
           " \"dynamicbonecolliders\": [{\"center\": [0, 0, 0], \"radius\": 0.1}],"
           " \"meshrenderer\": {\"mesh\": \"\", \"materialdef\": {\"name\": \"" + padding +
           "\", \"diffuse_matcolor\": [1, 1, 1, 1], \"shader\": \"transparent\"}}" +
           (i % 25 == 0 ? ", \"particlesystemrenderer\": {\"particlesystem\": \"fx/s" + std::to_string(i / 25) + ".json\"}"
                        : std::string()) + "}";
    }
    d += "], \"scene\": {\"nodes\": [";
    for (int i = 0; i < 500; i += 10) d += (i ? ", " : "") + std::to_string(i);
    return d + "]}}";
  }();
  return text;
}

void ReadDocument(benchmark::State& st) {
  gx3d_set_log_callback(&QuietBench);
  CCacheResourceManager cache(nullptr);
  const std::string& text = BigDocument();
  for (auto _ : st) {
    // Registered systems are dropped between reads (thread restarts untimed).
    st.PauseTiming();
    cache.ReleaseAll();
    st.ResumeTiming();
    MetaSceneParser parser(&cache);
    int result = 0;
    // The unique_ptr takes over the raw pointer the parser returns. The scene is destroyed at the
    // end of the iteration, inside the timing, just as the peer's picojson value is.
    std::unique_ptr<MetaScene> scene(parser.LoadSceneFromBuffer(text.data(), text.size(), &result));
    benchmark::DoNotOptimize(scene.get());
  }
  st.counters["bytes"] = double(text.size());
}

void ParseDocument(benchmark::State& st) {
  const std::string& text = BigDocument();
  for (auto _ : st) {
    picojson::value v;
    std::string err = picojson::parse(v, text);
    benchmark::DoNotOptimize(v);
  }
}

// Each of the two benchmarks builds its own fixture; the fixed seed gives both the same shapes and
// weights. The cache is declared first because the mesh is built on its address, so it is also
// destroyed last.
struct BlendFixture {
  static constexpr int kVertices = 1220;
  static constexpr int kColumns = 53;
  CCacheResourceManager cache{nullptr};
  std::shared_ptr<CAssimpMesh> mesh = std::make_shared<CAssimpMesh>(&cache);
  std::unique_ptr<CMeshEntity> entity;
  SkinnedMeshRenderer renderer{nullptr};
  MeshBuffer* buffer = new MeshBuffer(false);
  Eigen::VectorXf weights = Eigen::VectorXf::Zero(kColumns);
  BlendFixture() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // A 20 x 61 grid of vertices.
    const int w = 20, h = kVertices / w;
    buffer->vertices.resize(kVertices);
    for (int y = 0; y + 1 < h; ++y)
      for (int x = 0; x + 1 < w; ++x) {
        const uint32_t a = uint32_t(y * w + x);
        // Two triangles per grid cell: for a = 0 they are (0, 1, 21) and (0, 21, 20). The 19 x 60
        // cells give 2,280 triangles. A braced list in a range-for needs one element type, hence
        // the casts of w.
        for (uint32_t i : {a, a + 1, a + uint32_t(w) + 1, a, a + uint32_t(w) + 1, a + uint32_t(w)})
          buffer->indices.push_back(i);
      }
    mesh->meshGroup->meshes.push_back(buffer);
    entity.reset(new CMeshEntity(mesh, nullptr));
    BlendShapes source;
    // Each column is one shape, with x, y and z of each vertex stacked into 3,660 rows. Column 0
    // holds the base grid, where vertex 45 sits at (5, 2, 0); the other 52 hold small random
    // values within 0.01 of zero.
    source.vertices.resize(3 * kVertices, kColumns);
    for (int v = 0; v < kVertices; ++v) {
      source.vertices(3 * v, 0) = float(v % w);
      source.vertices(3 * v + 1, 0) = float(v / w);
      source.vertices(3 * v + 2, 0) = 0.0f;
    }
    for (int c = 1; c < kColumns; ++c)
      for (int r = 0; r < 3 * kVertices; ++r) source.vertices(r, c) = 0.01f * u(rng);
    source.normals = Eigen::MatrixXf::Zero(3 * kVertices, kColumns);
    source.names.assign(kColumns, "s");
    // One column per triangle, so corner c of face f comes from index 3 * f + c of the flat list.
    source.faces.resize(3, Eigen::Index(buffer->indices.size() / 3));
    for (Eigen::Index f = 0; f < source.faces.cols(); ++f)
      for (int c = 0; c < 3; ++c) source.faces(c, f) = int32_t(buffer->indices[size_t(3 * f + c)]);
    renderer.meshEntity = entity.get();
    renderer.mSelection = std::make_shared<SubmeshMapping>();
    renderer.mSelection->meshIndices = {0};
    renderer.SetBlendShapeData(source);
    std::vector<float> wv(kColumns - 1);
    // Moves the range from -1..1 to 0..1, so -0.5 becomes 0.25. There are 52 weights, one for each
    // column except the base.
    for (float& x : wv) x = 0.5f * (u(rng) + 1.0f);
    renderer.SetBlendShapeWeight(wv.data(), kColumns - 1, 0, false, false, false);
    // Reads 53 floats although 52 were passed in, so the stored list must also hold a weight for
    // column 0. Assigning the map to a vector copies the values, and the peer then multiplies by
    // the same weights as the renderer.
    weights = Eigen::Map<const Eigen::VectorXf>(renderer.mWeights.at(0).data(), kColumns);
  }
};

void UpdateBlendShapes(benchmark::State& st) {
  static dovoradad::EaglContext context(3);
  if (!context.makeCurrent()) {
    st.SkipWithError("no GL context");
    return;
  }
  // Built after the context is current and destroyed before it, since the context is static and
  // outlives this local.
  BlendFixture f;
  for (auto _ : st) {
    // The weights themselves stay the same, so the flag is raised again before each call to ask
    // for a full update rather than one that finds nothing changed.
    f.renderer.mWeightsChanged[0] = true;
    benchmark::DoNotOptimize(f.renderer.UpdateBlendShapes(true, 0));
  }
}

void EigenProduct(benchmark::State& st) {
  BlendFixture f;
  Eigen::VectorXf p;
  for (auto _ : st) {
    // noalias lets Eigen write straight into p without a temporary, which is valid because p is
    // neither operand. Each turn costs 3,660 x 53 = 193,980 multiply-adds, and p keeps its storage
    // after the first.
    p.noalias() = f.renderer.mBlendShapes->vertices * f.weights;
    benchmark::DoNotOptimize(p.data());
  }
}

}  // namespace

DZ_BENCH_PAIR("scene_document_2MB", ReadDocument, ParseDocument);
DZ_BENCH_PAIR("blend_shapes_1220x53", UpdateBlendShapes, EigenProduct);
