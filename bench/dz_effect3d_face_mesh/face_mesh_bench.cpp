// The face-mesh model's load and per-frame CPU work, and the draw calls of
// its render.
#include <GLES3/gl3.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "effect3d/micro_plastic_instance.h"
#include "face_mesh_test_kit.h"
#include "gl/eagl_context.h"
#include "effect/module/inside_base_module.h"

namespace {
// Running total of glDrawElements calls that pass through the wrapper below. BM_RenderDraws sets
// it back to zero after its first update, so draws made during setup stay out of the per-frame
// figure.
int64_t gDraws = 0;
}

extern "C" {
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
// Relies on the linker's wrap option: calls to glDrawElements are bound to the __wrap_ name, and
// the __real_ name reaches the GL function itself. The arguments go through unchanged, so counting
// does not alter what is drawn.
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++gDraws;
  __real_glDrawElements(mode, count, type, indices);
}
}

namespace {

using namespace dovoradad::ar::effect;
using Access = FaceMeshModelTestAccess;

// The text is generated on the first call and kept for the life of the process. The callers fetch
// it before their timed loops, so generating it is not measured, and both importers read the same
// bytes.
const std::string& FaceText() {
  static const std::string text = face_mesh_kit::FaceFbxText();
  return text;
}

// ---- import: ours against the bare importer on the same bytes ----

void BM_ImportOurs(benchmark::State& state) {
  const std::string& text = FaceText();
  // One model serves all iterations, so from the second pass on the import runs on a model that
  // has been imported into before.
  FaceMeshModel model;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        model.importFbx(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()), "f"));
}
void BM_ImportPeer(benchmark::State& state) {
  const std::string& text = FaceText();
  for (auto _ : state) {
    // The buffer is one byte longer than the text and zero-filled, so the text ends in a zero
    // byte, which is counted in the size passed on. The copy, the importer's construction and the
    // release of its scene all fall inside the timed loop.
    std::vector<char> bytes(text.size() + 1, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    Assimp::Importer importer;
    benchmark::DoNotOptimize(importer.ReadFileFromMemory(
        bytes.data(), bytes.size(), aiProcess_Triangulate | aiProcess_FlipUVs, ""));
  }
}
DZ_BENCH_PAIR("import_fbx_face", BM_ImportOurs, BM_ImportPeer);

// A face sub-mesh of the 2530 default points in FBX axes, one vertex each
// (an importer splits them per corner; this is the unsplit case).
FaceSubMesh UnsplitFace() {
  const auto& d = face_mesh_kit::DefaultFaceMesh();
  FaceSubMesh face;
  face.name = "face";
  // The vertices are a flat x, y, z list, so 2530 points are 7590 floats and v steps over whole
  // triples.
  for (size_t v = 0; v < d.vertices.size() / 3; ++v) {
    const auto f = face_mesh_kit::ToFbxAxes(&d.vertices[3 * v]);
    face.positions.insert(face.positions.end(), f.begin(), f.end());
  }
  return face;
}

// ---- dictionaries, 2530 x 2530 (absolute: <= 50 ms) ----

void BM_Dictionaries(benchmark::State& state) {
  FaceMeshModel model;
  Access::subMeshes(model).push_back(UnsplitFace());
  model.setFaceSubMeshIndex(0);
  for (auto _ : state) {
    // Both maps are new in each pass, so each build starts from empty maps; the time includes
    // freeing them.
    std::map<int, int> fbxToObj;
    std::map<int, std::vector<int>> objToFbx;
    benchmark::DoNotOptimize(model.buildFbxToObjDictionary(fbxToObj));
    benchmark::DoNotOptimize(model.buildObjToFbxDictionary(objToFbx));
  }
}
BENCHMARK(BM_Dictionaries)->Name("dictionaries_2530x2530")->Unit(benchmark::kMillisecond);

// ---- blend shapes: the delta with new weights each frame against Eigen's
// product alone ----

FaceSubMesh ShapedFace() {
  FaceSubMesh face = UnsplitFace();
  const Eigen::Index rows = Eigen::Index(face.positions.size());
  // One row per coordinate, 7590 for 2530 points. The random fill covers all four columns, and the
  // next line then replaces column 0 with the base positions, so the order matters. The three
  // weights belong to the three columns that remain.
  face.positionMatrix = Eigen::MatrixXf::Random(rows, 4);
  face.positionMatrix.col(0) = Eigen::Map<Eigen::VectorXf>(face.positions.data(), rows);
  face.columnCount = 4;
  face.weights = Eigen::VectorXf::Zero(3);
  return face;
}

void BM_DeltaOurs(benchmark::State& state) {
  FaceSubMesh face = ShapedFace();
  // A separate copy, so the base stays the same in each pass even though face.positions is handed
  // to the blend as part of face.
  const std::vector<float> base = face.positions;
  float w = 0.0f;
  for (auto _ : state) {
    // The weight grows before each call (0.001, then 0.002), so a result kept for an unchanged
    // weight could not be used again.
    face.setWeight(0, w += 0.001f);
    face.applyBlendShapes(base);
    benchmark::DoNotOptimize(face.positions.data());
  }
}
void BM_DeltaPeer(benchmark::State& state) {
  FaceSubMesh face = ShapedFace();
  // Four weights for four columns: w(0) stays zero, so the base column adds nothing and the
  // product is the offset alone.
  Eigen::VectorXf w = Eigen::VectorXf::Zero(4);
  Eigen::VectorXf delta(face.positionMatrix.rows());
  for (auto _ : state) {
    w(1) += 0.001f;
    // noalias lets Eigen write the product straight into delta without a temporary. That is valid
    // only because delta shares no storage with the matrix or with w.
    delta.noalias() = face.positionMatrix * w;
    benchmark::DoNotOptimize(delta.data());
  }
}
DZ_BENCH_PAIR("blend_shape_delta_2530", BM_DeltaOurs, BM_DeltaPeer);

// ---- draw calls per render: one per sub-mesh ----

class BenchModule : public GXInsideBaseModule, public GXMicroPlasticFrameSource {
 public:
  BenchModule() : GXInsideBaseModule(nullptr, nullptr) {}
  int moduleType() override { return 22; }
  FaceMeshModel* faceMeshModel() const override { return model; }
  const std::vector<float>& drawPositions() const override { return positions; }
  const std::vector<float>& drawTexcoords() const override { return texcoords; }
  const float* inverseMatrix() const override { return inverse; }
  const std::map<int32_t, GXKeypointTriangle>& keypointMap() const override { return keys; }
  // Borrowed, not owned: BM_RenderDraws points it at a local model declared before the module, so
  // the model outlives it.
  FaceMeshModel* model = nullptr;
  std::vector<float> positions, texcoords;
  float inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::map<int32_t, GXKeypointTriangle> keys;
};

void BM_RenderDraws(benchmark::State& state) {
  // Static, so the context is created once although the benchmark library may enter this function
  // several times; later entries only make it current again.
  static dovoradad::EaglContext context(3);
  if (!context.makeCurrent()) return state.SkipWithError("no GL context");
  FaceMeshModel model;
  std::map<int, int> fbxToObj;
  std::map<int, std::vector<int>> objToFbx;
  const std::string& text = FaceText();
  if (model.loadFbx(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()), "f", "face",
                    fbxToObj, objToFbx) != 0)
    return state.SkipWithError("face did not load");
  const auto& d = face_mesh_kit::DefaultFaceMesh();
  model.setFaceMeshList(d.triangles.data(), int32_t(d.triangles.size() / 3));
  BenchModule module;
  module.model = &model;
  module.positions = d.vertices;
  // Two texture coordinates per three position floats: 7590 floats give 2 * 7590 / 3 = 5060
  // values, all 0.5. Multiplying first keeps the integer division exact.
  module.texcoords.assign(2 * d.vertices.size() / 3, 0.5f);
  GLuint textures[2];
  glGenTextures(2, textures);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    // A null pointer allocates the 256 x 256 storage without uploading pixels, so the contents are
    // undefined; only the cost and the number of draws matter here.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  GX3DMicroPlasticInstance instance(&module, &model);
  GXRenderFrameContext frame;
  frame.width = frame.height = 256;
  frame.inputTexture = textures[0];
  frame.outputTexture = textures[1];
  // Runs once, outside the loop, so the timed part is render alone.
  instance.update(frame);
  gDraws = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    instance.render(frame);
    // Waits until the GL work of this pass is done, so its cost lands in the pass that issued it.
    glFinish();
    ++calls;
  }
  // Draws divided by renders; with three sub-meshes and one draw for each, 300 draws over 100
  // renders give 3, to be compared with the counter below.
  state.counters["draws/frame"] = double(gDraws) / double(calls);
  state.counters["sub-meshes"] = model.subMeshCount();
  glDeleteTextures(2, textures);
}
BENCHMARK(BM_RenderDraws)->Name("render_draw_calls")->Unit(benchmark::kMillisecond);

}  // namespace
