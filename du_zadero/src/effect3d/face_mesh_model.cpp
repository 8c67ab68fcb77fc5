// The face-mesh model's CPU side: the default mesh, the FBX import into
// sub-meshes, the two dictionaries and the blend shapes. The GPU pass is in
// face_mesh_render.cpp.
#include "effect3d/face_mesh_model.h"

#include <assimp/Importer.hpp>
#include <assimp/BaseImporter.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

#include "dz/text_mark.h"
#include "effect3d/micro_plastic_instance.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"
#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Package FBX bytes come without a format hint: only the FBX reader looks at
// them (several other text readers run past the end of a malformed buffer).
void KeepOnlyFbxReader(Assimp::Importer& importer) {
  // Walks from the last reader down because each removal shifts the later ones forward by one;
  // counting up would skip the reader that moved into the freed slot.
  for (size_t i = importer.GetImporterCount(); i-- > 0;) {
    Assimp::BaseImporter* reader = importer.GetImporter(i);
    if (reader == nullptr) continue;
    std::set<std::string> extensions;
    reader->GetExtensionList(extensions);
    if (extensions.count("fbx") != 0) continue;
    importer.UnregisterLoader(reader);  // hands the reader back
    delete reader;
  }
}

// The single-precision distance between default point P and FBX point F
// turned into default orientation (x, z, -y), below the double 1e-4.
bool FaceMeshPointsMatch(const float* P, const float* F) {
  // Cheap rejection: a coordinate difference this large cannot give a
  // distance below the bound.
  const float dx = P[0] - F[0];
  // Only x can be tested before the turn, as it is the one axis both orientations share. The limit
  // is twice the distance bound, so rounding cannot reject a true match here. A NaN difference
  // passes this test but fails the final comparison, so it counts as no match.
  if (std::fabs(dx) > 2e-4f) return false;
  // Default y pairs with FBX z, and default z with minus FBX y. P = (0.1, 0.2, 0.3) and F = (0.1,
  // -0.3, 0.2) give differences of 0, 0 and 0, a match.
  const float dy = P[1] - F[2];
  const float dz = P[2] + F[1];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return static_cast<double>(d) < 1e-4;
}

}  // namespace

std::vector<float> ParseObjVertexLines(const std::string& text) {
  std::vector<float> vertices;
  for (const std::string& line : split_string(text, "\n")) {
    const std::vector<std::string> pieces = split_string(line, " ");
    // A line counts whole or not at all, which keeps the result a multiple of three floats; the
    // dictionary builds index it as size / 3 points.
    if (pieces.size() != 4 || pieces[0] != "v") continue;
    for (size_t i = 1; i < 4; ++i) vertices.push_back(string_to_float(pieces[i]));
  }
  return vertices;
}

// ---- FaceSubMesh ----

void FaceSubMesh::setWeight(int b, float weight) {
  // The weight vector is empty until convertBlendShapes has succeeded, so before that every index
  // ends here.
  if (b < 0 || b >= weights.size()) {
    DZ_LOGE("the input index %d is out for range %d", b, static_cast<int>(weights.size()));
    return;
  }
  // The exact comparison keeps the cached delta valid when a caller sends the same weight again
  // every frame.
  if (weights[b] == weight) return;
  weights[b] = weight;
  dirty = true;
}

// Works in two ways: with dirty set it multiplies the delta columns by the weights and caches the
// sum, otherwise it only adds the cached sum to the new base. The early returns leave both
// positions and dirty as they were, and updateFaceSubMesh reads these two to learn whether the
// shapes were applied.
void FaceSubMesh::applyBlendShapes(const std::vector<float>& base) {
  if (columnCount <= 0) {
    DZ_LOGE("no blend shape data collected");
    return;
  }
  if (dirty) {
    if (positionMatrix.cols() != weights.size() + 1) {
      DZ_LOGE("blend shaped size not match weight size. %d, %d",
              static_cast<int>(positionMatrix.cols()), static_cast<int>(weights.size()));
      return;
    }
    if (static_cast<size_t>(positionMatrix.rows()) != base.size()) {
      DZ_LOGE("blendshape update vertex num mismatch with base vertex num.");
      return;
    }
  } else if (static_cast<size_t>(delta.size()) != base.size()) {
    DZ_LOGE("blendshape update vertex num mismatch with base vertex num.");
    return;
  }
  positions.resize(base.size());
  const Eigen::Index n = static_cast<Eigen::Index>(base.size());
  Eigen::Map<Eigen::VectorXf> out(positions.data(), n);
  const Eigen::Map<const Eigen::VectorXf> in(base.data(), n);
  if (dirty) {
    // Column 0 (the base) has weight 0: the product over the delta columns,
    // a block of rows at a time so that the sum reads the delta from cache.
    delta.resize(n);
    const Eigen::Index N = weights.size();
    constexpr Eigen::Index kRows = 1024;
    for (Eigen::Index r = 0; r < n; r += kRows) {
      // The last block may be shorter: 2500 rows are done as 1024, 1024 and 452.
      const Eigen::Index rows = std::min(kRows, n - r);
      delta.segment(r, rows).noalias() = positionMatrix.block(r, 1, rows, N) * weights;
      out.segment(r, rows) = in.segment(r, rows) + delta.segment(r, rows);
    }
  } else {
    // The usual case for a tracked face: the base moves every frame while the weights stand still,
    // so no matrix product is needed.
    out = in + delta;
  }
  dirty = false;
}

// ---- construction and loading ----

FaceMeshModel::FaceMeshModel() : importFlags_(aiProcess_Triangulate | aiProcess_FlipUVs) {
  loadDefaultObj();
}

FaceMeshModel::~FaceMeshModel() {
  // Waits for a load or another holder of the model mutex to finish before the sub-meshes go away.
  std::lock_guard<std::mutex> lock(mutex_);
  for (FaceSubMesh& mesh : subMeshes_) mesh = FaceSubMesh();
  subMeshes_.clear();
  // The GL wrappers release themselves after this body, on the GL thread.
}

void FaceMeshModel::loadDefaultObj() {
  // Parsed once per process: every render manager makes a face-mesh model,
  // and parsing the built-in mesh text was most of the cost of creating an
  // engine. Never freed, so models made during exit still find it.
  static const std::vector<float>* const kDefaultVertices = [] {
    const std::string text = GetBuiltinScriptString("defaultFaceMeshObj");
    return new std::vector<float>(text.empty() ? std::vector<float>()
                                               : ParseObjVertexLines(text));
  }();
  // Each model keeps its own copy. If the built-in text was empty the copy is empty too, and both
  // dictionary builds then return -4.
  defaultVertices_ = *kDefaultVertices;
}

int FaceMeshModel::loadFbx(const uint8_t* buffer, int64_t length, const std::string& fbxName,
                           const std::string& faceSubMeshName, std::map<int, int>& fbxToObj,
                           std::map<int, std::vector<int>>& objToFbx, uint64_t* loadNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted before the import, so a failed load gets a number as well; it may already have thrown
  // away the mesh of the load before it.
  ++loadCount_;
  if (loadNumber) *loadNumber = loadCount_;
  int result = importFbx(buffer, length, fbxName);
  // The order matters: selection searches the sub-meshes the import made, and both dictionaries
  // need the face index that selection sets. A failure after the import stops the chain but leaves
  // the imported sub-meshes in place.
  if (result == 0) result = selectFaceSubMesh(faceSubMeshName);
  if (result == 0) result = buildFbxToObjDictionary(fbxToObj);
  if (result == 0) result = buildObjToFbxDictionary(objToFbx);
  return result;
}

// Drops only what came from an FBX or was derived from it. The default vertices, the application's
// triangle list and the load count survive, so the next import can rely on them.
void FaceMeshModel::resetLoaded() {
  subMeshes_.clear();
  faceIndex_ = -1;
  vertexPairs_.clear();
  fbxToObj_.clear();
  objToFbx_.clear();
}

// Takes no lock itself, unlike loadFbx.
void FaceMeshModel::clear() { resetLoaded(); }

int FaceMeshModel::importFbx(const uint8_t* buffer, int64_t length, const std::string& name) {
  // Tested before the reset, so an empty buffer leaves the previous model usable, whereas bytes
  // that cannot be parsed leave no model at all.
  if (buffer == nullptr || length <= 0) {
    DZ_LOGE("the input fbx buffer is empty.");
    return -1;
  }
  resetLoaded();
  // An ASCII FBX behind a byte order mark is read from its text.
  const size_t mark = dz::Utf8MarkLength(buffer, static_cast<size_t>(length));
  // The text readers expect a terminating zero after the bytes.
  std::vector<uint8_t> terminated(static_cast<size_t>(length) - mark + 1, 0);
  // With 100 input bytes and a three-byte mark, 97 bytes are copied into a buffer of 98, whose
  // last byte stays zero.
  std::memcpy(terminated.data(), buffer + mark, static_cast<size_t>(length) - mark);
  Assimp::Importer importer;
  KeepOnlyFbxReader(importer);
  // The scene belongs to the importer and is valid only until FreeScene, so the conversions below
  // copy everything they keep.
  const aiScene* scene =
      importer.ReadFileFromMemory(terminated.data(), terminated.size(), importFlags_, "");
  if (scene == nullptr || scene->mNumMeshes == 0 || scene->mMeshes == nullptr) {
    DZ_LOGE("load fbx %s failed.", name.c_str());
    return -4;
  }
  fbxName_ = name;
  // Sized up front so that a sub-mesh has the same index as its Assimp mesh. A mesh that cannot be
  // converted leaves an empty entry instead of shifting the ones behind it.
  subMeshes_.resize(scene->mNumMeshes);
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    const aiMesh* mesh = scene->mMeshes[i];
    if (mesh == nullptr) continue;
    convertMesh(static_cast<int>(i), mesh);
    // Must follow convertMesh: the deltas are taken against the positions and triangles which that
    // call stored.
    convertBlendShapes(mesh, static_cast<int>(i));
  }
  importer.FreeScene();
  return 0;
}

void FaceMeshModel::convertMesh(int i, const aiMesh* mesh) {
  const unsigned V = mesh->mNumVertices;
  if (V == 0 || mesh->mNumFaces == 0 || mesh->mVertices == nullptr || mesh->mFaces == nullptr) {
    DZ_LOGE("mesh vertex/face number invalid");
    return;
  }
  FaceSubMesh sub;
  sub.name = mesh->mName.C_Str();
  const bool hasBones = mesh->mNumBones > 0 && mesh->mBones != nullptr;
  if (hasBones) {
    sub.boneIds.resize(V);
    sub.boneWeights.resize(V);
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
      const aiBone* bone = mesh->mBones[b];
      if (bone == nullptr || bone->mWeights == nullptr) continue;
      for (unsigned w = 0; w < bone->mNumWeights; ++w) {
        const aiVertexWeight& weight = bone->mWeights[w];
        // The bone lists have exactly V entries, so a larger vertex id would write past them. Only
        // this one influence is lost; the rest of the bone is kept.
        if (weight.mVertexId >= V) {
          DZ_LOGE("bone %u names vertex %u of %u, dropped", b, weight.mVertexId, V);
          continue;
        }
        sub.boneIds[weight.mVertexId].push_back(static_cast<int>(b));
        sub.boneWeights[weight.mVertexId].push_back(weight.mWeight);
      }
    }
  }
  const aiVector3D* uv = mesh->mTextureCoords[0];
  // The import flags do not ask Assimp to compute tangents, so these arrays are filled only when
  // the mesh arrives with both kinds.
  const bool tangents = mesh->mTangents != nullptr && mesh->mBitangents != nullptr;
  sub.positions.reserve(3 * size_t(V));
  sub.texcoords.reserve(2 * size_t(V));
  for (unsigned v = 0; v < V; ++v) {
    const aiVector3D& p = mesh->mVertices[v];
    sub.positions.insert(sub.positions.end(), {p.x, p.y, p.z});
    // Missing coordinates become zeros so that the array still holds two floats for every vertex.
    if (uv != nullptr)
      sub.texcoords.insert(sub.texcoords.end(), {uv[v].x, uv[v].y});
    else
      sub.texcoords.insert(sub.texcoords.end(), {0.0f, 0.0f});
    if (mesh->mNormals != nullptr) {
      const aiVector3D& n = mesh->mNormals[v];
      sub.normals.insert(sub.normals.end(), {n.x, n.y, n.z});
    }
    if (tangents) {
      const aiVector3D& t = mesh->mTangents[v];
      const aiVector3D& b = mesh->mBitangents[v];
      sub.tangents.insert(sub.tangents.end(), {t.x, t.y, t.z});
      sub.bitangents.insert(sub.bitangents.end(), {b.x, b.y, b.z});
    }
    if (hasBones) {
      std::vector<float>& weights = sub.boneWeights[v];
      float sum = 0.0f;
      for (float w : weights) sum += w;
      // Weights are rescaled to sum to 1 only when they are clearly off: 0.5 and 0.3 sum to 0.8
      // and become 0.625 and 0.375. A sum of 0.995 is close enough to stay, and one nearer to zero
      // than 0.01 is left alone because dividing by it would blow the weights up.
      if (!weights.empty() && std::fabs(sum - 1.0f) > 0.01f && std::fabs(sum) >= 0.01f) {
        const float scale = 1.0f / sum;
        for (float& w : weights) w *= scale;
      }
    }
  }
  sub.indices.reserve(3 * size_t(mesh->mNumFaces));
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    // Triangulation splits larger polygons but leaves points and lines as faces of one or two
    // indices; those end here.
    if (face.mNumIndices != 3 || face.mIndices == nullptr) {
      DZ_LOGE("current face vertex count not supported: %d, face index: %d",
              static_cast<int>(face.mNumIndices), static_cast<int>(f));
      continue;
    }
    // An index past the vertices would make GL read past the client arrays.
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      if (face.mIndices[k] >= V) {
        DZ_LOGE("face index exceeds limit: %u, face index: %u", face.mIndices[k], f);
        inside = false;
      }
    }
    // The whole triangle is dropped, never a single corner, so the index count stays a multiple of
    // three.
    if (!inside) continue;
    sub.indices.insert(sub.indices.end(), {face.mIndices[0], face.mIndices[1], face.mIndices[2]});
  }
  subMeshes_[size_t(i)] = sub;
}

void FaceMeshModel::convertBlendShapes(const aiMesh* mesh, int i) {
  if (i < 0 || i >= subMeshCount()) {
    DZ_LOGE("index not valid at %d", i);
    return;
  }
  if (mesh->mNumAnimMeshes == 0 || mesh->mAnimMeshes == nullptr) {
    DZ_LOGE("input mesh not valid");
    return;
  }
  FaceSubMesh& sub = subMeshes_[size_t(i)];
  const Eigen::Index T = static_cast<Eigen::Index>(sub.indices.size() / 3);
  sub.faces.resize(3, T);
  for (Eigen::Index t = 0; t < T; ++t)
    for (int k = 0; k < 3; ++k) sub.faces(k, t) = static_cast<int>(sub.indices[size_t(3 * t + k)]);
  sub.blendShapeNames.clear();
  // The mesh name takes slot 0 to line the names up with the matrix columns: weight j belongs to
  // name j + 1 and column j + 1.
  sub.blendShapeNames.push_back(mesh->mName.C_Str());
  const unsigned N = mesh->mNumAnimMeshes;
  for (unsigned j = 0; j < N; ++j)
    sub.blendShapeNames.push_back(mesh->mAnimMeshes[j] ? mesh->mAnimMeshes[j]->mName.C_Str() : "");

  const Eigen::Index rows = static_cast<Eigen::Index>(sub.positions.size());
  const size_t V = sub.positions.size() / 3;
  sub.positionMatrix.resize(rows, N + 1);
  sub.normalMatrix.resize(rows, N + 1);
  sub.positionMatrix.col(0) = Eigen::Map<const Eigen::VectorXf>(sub.positions.data(), rows);
  // A mesh without normals gets zero normal columns.
  if (sub.normals.size() == sub.positions.size())
    sub.normalMatrix.col(0) = Eigen::Map<const Eigen::VectorXf>(sub.normals.data(), rows);
  else
    sub.normalMatrix.col(0).setZero();
  for (unsigned j = 0; j < N; ++j) {
    const aiAnimMesh* shape = mesh->mAnimMeshes[j];
    // One unusable shape gives up all of them. Returning here leaves columnCount at 0 and the
    // weights empty, so the sub-mesh is treated as having no blend shapes.
    if (shape == nullptr || shape->mVertices == nullptr || shape->mNumVertices != V) {
      DZ_LOGE("blendshape vertices count and base mesh vertice count mismatch.");
      return;
    }
    auto column = sub.positionMatrix.col(j + 1);
    for (size_t v = 0; v < V; ++v) {
      const aiVector3D& p = shape->mVertices[v];
      const Eigen::Index r = static_cast<Eigen::Index>(3 * v);
      // Assimp stores a shape as full positions, so the base is subtracted. Base (1, 2, 3) and
      // shape (1, 2.5, 3.2) differ by (0, 0.5, 0.2), which is stored turned as (0, 0.2, -0.5).
      const float dx = p.x - sub.positionMatrix(r, 0);
      const float dy = p.y - sub.positionMatrix(r + 1, 0);
      const float dz = p.z - sub.positionMatrix(r + 2, 0);
      // Deltas live in the default-mesh orientation.
      column(r) = dx;
      column(r + 1) = dz;
      column(r + 2) = -dy;
    }
    auto normalColumn = sub.normalMatrix.col(j + 1);
    if (shape->mNormals != nullptr) {
      for (size_t v = 0; v < V; ++v)
        for (int k = 0; k < 3; ++k) {
          const Eigen::Index r = static_cast<Eigen::Index>(3 * v) + k;
          normalColumn(r) = shape->mNormals[v][static_cast<unsigned>(k)] - sub.normalMatrix(r, 0);
        }
    } else {
      normalColumn.setZero();
    }
  }
  // Set only after every column is filled, since a count above 0 is what tells applyBlendShapes
  // that the matrix can be used. The dirty mark makes the first application compute the delta,
  // which is still empty.
  sub.columnCount = static_cast<int>(N + 1);
  sub.weights = Eigen::VectorXf::Zero(N);
  sub.dirty = true;
}

// The name must match exactly, and the first of several equal names wins. When nothing matches,
// the face index keeps its value, which is -1 straight after an import.
int FaceMeshModel::selectFaceSubMesh(const std::string& name) {
  if (subMeshes_.empty()) {
    DZ_LOGE("no mesh loaded yet");
    return -4;
  }
  for (size_t s = 0; s < subMeshes_.size(); ++s) {
    if (subMeshes_[s].name == name) {
      faceIndex_ = static_cast<int>(s);
      return 0;
    }
  }
  DZ_LOGE("no submesh named %s found", name.c_str());
  return -4;
}

// ---- dictionaries ----

namespace {
// The checks both dictionary builds start with.
int CheckDictionaryInputs(int faceIndex, int subMeshCount, bool defaultEmpty) {
  // Also catches -1, the index while no face sub-mesh has been selected.
  if (faceIndex < 0 || faceIndex >= subMeshCount) {
    DZ_LOGE("face submesh index is not with range of submeshes %d", faceIndex);
    return -4;
  }
  if (defaultEmpty) {
    DZ_LOGE("the default object is not initiated yet.");
    return -4;
  }
  return 0;
}
}  // namespace

int FaceMeshModel::buildFbxToObjDictionary(std::map<int, int>& map) {
  const int check = CheckDictionaryInputs(faceIndex_, subMeshCount(), defaultVertices_.empty());
  if (check != 0) return check;
  const FaceSubMesh& face = subMeshes_[size_t(faceIndex_)];
  const int V = face.vertexCount();
  // Entries from the package's index dictionary name a face vertex and a
  // default vertex; anything outside those is dropped.
  for (auto it = map.begin(); it != map.end();) {
    if (it->first < 0 || it->first >= V || it->second < 0) {
      DZ_LOGE("index dictionary entry %d -> %d dropped (face vertices: %d)", it->first,
              it->second, V);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
  const size_t defaultCount = defaultVertices_.size() / 3;
  if (face.positions.size() >= 3 && defaultVertices_.size() >= 3) {
    for (int i = 0; i < V; ++i) {
      if (map.count(i) != 0) continue;  // the caller's entry wins
      const float* F = &face.positions[size_t(3 * i)];
      // The first default vertex within the bound is taken. Several face vertices at one place, as
      // along a texture seam, may all map to the same default vertex.
      for (size_t j = 0; j < defaultCount; ++j) {
        if (FaceMeshPointsMatch(&defaultVertices_[3 * j], F)) {
          map.emplace(i, static_cast<int>(j));
          break;
        }
      }
    }
  }
  // Every face vertex needs a default vertex: the per-frame fit sizes the
  // face positions by the dictionary.
  if (map.size() != static_cast<size_t>(V)) {
    DZ_LOGE("loaded fbx not compatible with the original obj.");
    // The partial dictionary is kept even though the build fails, and the caller's map holds the
    // same entries.
    fbxToObj_ = map;
    return -4;
  }
  fbxToObj_ = map;
  return 0;
}

int FaceMeshModel::buildObjToFbxDictionary(std::map<int, std::vector<int>>& map) {
  const int check = CheckDictionaryInputs(faceIndex_, subMeshCount(), defaultVertices_.empty());
  if (check != 0) return check;
  // Unlike the other dictionary, this one takes nothing from the caller: earlier entries are
  // discarded.
  map.clear();
  const FaceSubMesh& face = subMeshes_[size_t(faceIndex_)];
  const size_t V = face.positions.size() / 3;
  const size_t defaultCount = defaultVertices_.size() / 3;
  for (size_t i = 0; i < defaultCount; ++i) {
    std::vector<int> list;
    if (face.positions.size() >= 3) {
      const float* P = &defaultVertices_[3 * i];
      for (size_t j = 0; j < V; ++j) {
        if (FaceMeshPointsMatch(P, &face.positions[3 * j])) {
          list.push_back(static_cast<int>(j));
          break;
        }
      }
    }
    // Every default vertex gets an entry, so one without a face vertex shows up as an empty list
    // and not as a missing key.
    map.emplace(static_cast<int>(i), std::move(list));
  }
  objToFbx_ = map;
  return 0;
}

// ---- the application's triangle list ----

int FaceMeshModel::setFaceMeshList(const int32_t* triples, int32_t count) {
  // Null is refused before the old list is touched. A non-null pointer with a count of 0 or less
  // clears the list and succeeds.
  if (triples == nullptr) {
    DZ_LOGE("input face list is null");
    return -1;
  }
  faceTriangles_.clear();
  if (count > 0) faceTriangles_.assign(triples, triples + 3 * static_cast<size_t>(count));
  return 0;
}

// ---- weights ----

FaceSubMesh* FaceMeshModel::subMesh(int s) {
  // The pointer leads into the sub-mesh vector, so it must not be kept across an import or a
  // clear.
  return s >= 0 && s < subMeshCount() ? &subMeshes_[size_t(s)] : nullptr;
}

const FaceSubMesh* FaceMeshModel::subMesh(int s) const {
  return s >= 0 && s < subMeshCount() ? &subMeshes_[size_t(s)] : nullptr;
}

int FaceMeshModel::setBlendShapeWeight(int s, int b, float weight) {
  FaceSubMesh* sub = subMesh(s);
  if (sub == nullptr) {
    DZ_LOGE("no submesh to set weight for index: %d, sub mesh size: %d", s, subMeshCount());
    return -4;
  }
  if (b < 0 || b >= sub->weights.size()) {
    DZ_LOGE("submesh %s have no weight to set at %d", sub->name.c_str(), b);
    return -4;
  }
  // This only stores the weight and marks the sub-mesh; its positions change at the next bake or
  // face update.
  sub->setWeight(b, weight);
  return 0;
}

int FaceMeshModel::getBlendShapeWeight(int s, int b, float* out) const {
  const FaceSubMesh* sub = subMesh(s);
  if (sub == nullptr) {
    DZ_LOGE("no submesh to get for index: %d", s);
    return -4;
  }
  if (b < 0 || b >= sub->weights.size() || out == nullptr) {
    DZ_LOGE("submesh %s have no weight to get at %d", sub->name.c_str(), b);
    return -4;
  }
  *out = sub->weights[b];
  return 0;
}

// ---- blend shapes ----

void FaceMeshModel::bakeBlendShape(int s) {
  FaceSubMesh* sub = subMesh(s);
  if (sub == nullptr) {
    DZ_LOGE("input index %d of %s no within range of %d", s, "bakeBlendShapeof", subMeshCount());
    return;
  }
  // The base is taken from column 0, the positions as imported, and not from the current ones.
  // Repeated bakes therefore start afresh instead of piling deltas on deltas.
  std::vector<float> base;
  if (sub->positionMatrix.cols() > 0) {
    base.resize(static_cast<size_t>(sub->positionMatrix.rows()));
    Eigen::Map<Eigen::VectorXf>(base.data(), sub->positionMatrix.rows()) = sub->positionMatrix.col(0);
  }
  sub->applyBlendShapes(base);
}

void FaceMeshModel::bakeAllBlendShapes(bool skipFace) {
  // The face can be left out because updateFaceSubMesh puts its deltas on the fitted positions; a
  // bake here would replace those with the imported shape.
  for (int s = 0; s < subMeshCount(); ++s)
    if (!(skipFace && s == faceIndex_)) bakeBlendShape(s);
}

// The positions go in as the fitted face and come back with the deltas added, so the caller has to
// supply newly fitted ones each time or the shapes would add up. With blend shapes loaded, their
// size must equal the rows of the face's position matrix. On failure the old texture coordinates
// stay.
int FaceMeshModel::updateFaceSubMesh(std::vector<float>& positions,
                                     const std::vector<float>& texcoords) {
  FaceSubMesh* face = faceSubMesh();
  if (face == nullptr) {
    DZ_LOGE("no submesh is face submesh");
    return -4;
  }
  if (face->columnCount <= 0) {
    // No blend shapes: the face is drawn as fitted.
    face->positions = positions;
  } else {
    face->applyBlendShapes(positions);
    // The shapes did not apply (sizes disagree): the face positions would be
    // last frame's or the FBX's own.
    if (face->positions.size() != positions.size() || face->dirty) return -4;
    positions = face->positions;
  }
  face->texcoords = texcoords;
  return 0;
}

// ---- queries and auxiliaries ----

int FaceMeshModel::setFaceSubMeshIndex(int s) {
  // The cast lets one comparison reject both ends: -1 becomes a huge unsigned number.
  if (static_cast<unsigned>(s) >= subMeshes_.size()) {
    DZ_LOGE("the input index is larger than size for submeshes:%d, %d", s, subMeshCount());
    return -4;
  }
  faceIndex_ = s;
  return 0;
}

int FaceMeshModel::getFaceIndices(std::vector<uint32_t>& out) const {
  const FaceSubMesh* face = subMesh(faceIndex_);
  if (face == nullptr) {
    DZ_LOGE("face submesh not valid %d", faceIndex_);
    return -4;
  }
  out = face->indices;
  return 0;
}

// Records every pair of default and face vertices closer than the bound, comparing x, y and z as
// they stand, without the turn that FaceMeshPointsMatch applies. Pairs are appended and only
// resetLoaded empties the list, so a second call on the same mesh repeats them.
void FaceMeshModel::buildVertexPairs() {
  const FaceSubMesh* face = subMesh(faceIndex_);
  if (face == nullptr) {
    DZ_LOGE("no mesh of face in fbx assigned.");
    return;
  }
  const size_t defaultCount = defaultVertices_.size() / 3;
  const size_t V = face->positions.size() / 3;
  for (size_t i = 0; i < defaultCount; ++i) {
    const float* P = &defaultVertices_[3 * i];
    for (size_t j = 0; j < V; ++j) {
      const float* F = &face->positions[3 * j];
      const float dx = P[0] - F[0], dy = P[1] - F[1], dz = P[2] - F[2];
      if (static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz)) < 1e-4)
        vertexPairs_.emplace_back(static_cast<int>(i), static_cast<int>(j));
    }
  }
}

// Moves face vertices through the pairs, so buildVertexPairs has to run first; with no pairs this
// changes nothing and still returns 0. The points are indexed by default vertex, and face vertices
// without a pair stay where they are.
int FaceMeshModel::updateFaceVertices(const std::vector<std::array<float, 3>>& points) {
  FaceSubMesh* face = faceSubMesh();
  if (face == nullptr) {
    DZ_LOGE("no submesh of face to update.");
    return -4;
  }
  const int V = face->vertexCount();
  for (const auto& pair : vertexPairs_) {
    const int i = pair.first, j = pair.second;
    // The pairs may be older than the points or the face positions, so both indices are checked
    // again; a bad pair is skipped and the others still apply.
    if (i < 0 || j < 0 || static_cast<size_t>(i) >= points.size() || j >= V) {
      DZ_LOGE("point index error obj: %d, fbx %d", i, j);
      continue;
    }
    std::copy(points[size_t(i)].begin(), points[size_t(i)].end(), &face->positions[size_t(3 * j)]);
  }
  return 0;
}

// Collects the vertices on the open border of the face, roughly in walking order, and appends them
// to the output without clearing it. Triangles (0, 1, 2) and (2, 1, 3) share the edge 1-2, which
// drops out, and the remaining edges are chained to give 0, 1, 3, 2.
int FaceMeshModel::getFaceBoundary(std::vector<int>& out) const {
  const FaceSubMesh* face = subMesh(faceIndex_);
  if (face == nullptr) {
    DZ_LOGE("face mesh index %d exceeds mesh count %d", faceIndex_, subMeshCount());
    return -4;
  }
  struct Edge {
    uint32_t from, to;
    size_t triangle;
  };
  std::vector<Edge> edges;
  const std::vector<uint32_t>& ix = face->indices;
  for (size_t k = 0; k + 2 < ix.size(); k += 3) {
    edges.push_back({ix[k], ix[k + 1], k});
    edges.push_back({ix[k + 1], ix[k + 2], k});
    edges.push_back({ix[k + 2], ix[k], k});
  }
  // An edge met in both directions is shared by two triangles.
  std::unordered_set<uint64_t> directed;
  // The start vertex fills the high 32 bits and the end vertex the low ones, so 1 to 2 and 2 to 1
  // are different keys. The test relies on neighbouring triangles having the same winding;
  // otherwise both would list the edge in one direction and it would count as border.
  for (const Edge& e : edges) directed.insert((uint64_t(e.from) << 32) | e.to);
  std::vector<Edge> boundary;
  for (const Edge& e : edges)
    if (directed.count((uint64_t(e.to) << 32) | e.from) == 0) boundary.push_back(e);
  // Puts behind each edge one that starts where it ends. If there is none, the order simply goes
  // on with the next edge, so separate loops follow one another.
  for (size_t n = 0; n + 1 < boundary.size(); ++n) {
    for (size_t m = n + 1; m < boundary.size(); ++m) {
      if (boundary[m].from == boundary[n].to) {
        std::swap(boundary[n + 1], boundary[m]);
        break;
      }
    }
  }
  for (const Edge& e : boundary) {
    if (3 * size_t(e.from) + 2 >= face->positions.size()) continue;
    const float* P = &face->positions[3 * size_t(e.from)];
    const double x = P[0], y = P[1];
    // Border points inside this box are left out: (0, -0.9, 0.1) is dropped, while (0.8, -0.9,
    // 0.1) is kept because its x lies outside.
    const bool inBox = x > -0.7 && x < 0.7 && y < -0.7 && P[2] > -0.5f && P[2] < 0.5f;
    if (!inBox) out.push_back(static_cast<int>(e.from));
  }
  return 0;
}

// ---- kind renderer ----

GXRenderInstance* FaceMeshModel::createInstance(GXInsideBaseModule* module, int32_t) {
  // The target id plays no part: every instance made here is handed this same model. The new
  // object goes to the caller as a raw pointer.
  return new GX3DMicroPlasticInstance(module, this);
}

std::unique_ptr<GXKindRenderer> MakeFaceMeshModel(const GXRenderKindArgs&) {
  return std::make_unique<FaceMeshModel>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
