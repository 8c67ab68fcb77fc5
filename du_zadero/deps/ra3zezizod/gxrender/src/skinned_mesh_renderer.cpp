// The skinned mesh renderer's blend shapes: extraction from the imported
// morph targets, per-instance weights, and the blended positions and
// normals written into the mesh buffer before a draw.
#include <assimp/scene.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/blend_shapes.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_group.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"

namespace gxrender {

namespace {

// "name_1": a duplicate channel of another target.
bool IsDuplicateChannelName(const std::string& name) {
  // Only one digit after the underscore counts: "smile_1" matches, "smile_12" does not, and "_1"
  // is too short because some name must come before the suffix.
  const size_t n = name.size();
  return n >= 3 && name[n - 1] >= '0' && name[n - 1] <= '9' && name[n - 2] == '_';
}

// Range ends are summed in 64 bits but reported with %d, so they are clamped first: 2147483647 + 1
// is shown as 2147483647.
int SaturatedBlendInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v); }

}  // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(GameObject* owner) : MeshRenderer(owner), mBlendShapes(new BlendShapes()) {}

SkinnedMeshRenderer::~SkinnedMeshRenderer() {
  // These arrays are owned here and come from new[] in RecalculateNormals and
  // CalculateVertexNormal; ones that were never allocated are null, which delete[] accepts.
  delete[] mNormalMesh.vertices;
  delete[] mNormalMesh.normals;
  delete[] mNormalMesh.triangles;
}

MeshRenderer* SkinnedMeshRenderer::Clone(GameObject* newOwner) {
  auto* copy = new SkinnedMeshRenderer(newOwner);
  copy->CopyFrom(*this);
  return copy;
}

std::vector<float> SkinnedMeshRenderer::BaseWeights() const {
  std::vector<float> w(static_cast<size_t>(std::max(mExpressionCount, 0)), 0.0f);
  // Column 0 is the base mesh and the others are deltas, so 1, 0, 0 reproduces the undeformed
  // mesh. The guard covers the time before loading, when there are no columns.
  if (!w.empty()) w[0] = 1.0f;
  return w;
}

void SkinnedMeshRenderer::UpdateBounds() {
  // Without an entity or a selection the previous bounds stay; with an entity of another type they
  // end up reset.
  if (!meshEntity || !mSelection) return;
  bounds.Reset();
  if (auto* animated = dynamic_cast<CAnimatedMeshEntity*>(meshEntity)) {
    animated->ExtendBoundsWithNode(*mSelection, Mat4(), bounds);
  }
}

void SkinnedMeshRenderer::Draw(const RenderContext* context, const Mat4& world, int pass, int instance) {
  if (!MatchesPass(pass, instance)) {
    // An instance that does not belong to this pass is not drawn, so its blend shapes are not
    // computed either.
    CheckHasMaterial(instance);
    return;
  }
  if (HasBlendShapes()) {
    // Loading is put off until the first draw that needs it. If it fails the count stays 0,
    // UpdateBlendShapes gives up at its first test, the mesh is drawn with the vertices it has,
    // and the next draw tries again.
    if (mExpressionCount == 0) LoadBlendShapes();
    // Must run before the base class draws, because it rewrites the vertex buffer that the draw
    // reads.
    UpdateBlendShapes(true, instance);
  }
  MeshRenderer::Draw(context, world, pass, instance);
}

// ---- weights ----

bool SkinnedMeshRenderer::EnsureLoaded(const char* message) {
  // A count of 0 means nothing is loaded yet, so the setters can be called before the first draw.
  // Once this returns true there is at least the base column.
  if (mExpressionCount == 0 && !LoadBlendShapes()) {
    GX3D_REPORT("%s", message);
    return false;
  }
  return true;
}

bool SkinnedMeshRenderer::CheckRange(int64_t start, int64_t count, bool baseIndexed, const char* format1,
                                     const char* format2) {
  // Widened to 64 bits so that a large start plus a large count cannot overflow. Negative values
  // are not caught here; callers refuse them first.
  const int64_t end = start + count;
  // With baseIndexed, index 0 is the base column; without it, index 0 is the first target in
  // column 1, so one entry fewer fits. For 5 columns and start 0, a count of 5 passes in the first
  // case, but only up to 4 in the second.
  if (baseIndexed ? end > mExpressionCount : end >= mExpressionCount) {
    GX3D_REPORT(baseIndexed ? format1 : format2, mExpressionCount, SaturatedBlendInt(end));
    return false;
  }
  return true;
}

void SkinnedMeshRenderer::SetBlendShapeWeight2(const float* weights, int count, int start, int instance,
                                               bool baseIndexed, bool additive, bool onlyIfChanged) {
  if (!EnsureLoaded("==== de3rido error ==== no blendshape data while SetBlendShapeWeight")) return;
  if (start < 0 || count < 0 || (count > 0 && !weights)) {
    GX3D_REPORT("==== de3rido error ==== [SetBlendShapeWeight2] refused: start %d, count %d", start, count);
    return;
  }
  if (!CheckRange(start, count, baseIndexed,
                  "==== de3rido error ==== [SetBlendShapeWeight2_1] failed: have %d expressions but set %d expression.",
                  "==== de3rido error ==== [SetBlendShapeWeight2_2] failed: have %d expressions but set %d expression.")) {
    return;
  }
  const size_t columns = static_cast<size_t>(mExpressionCount);
  std::vector<float>& current = mWeights[instance];
  // First use of this instance, or a vector made for another column count: start again from the
  // plain base mesh with all factors at 1, and remember that start for additive calls.
  if (current.size() != columns) {
    current = BaseWeights();
    mInitialWeights[instance] = current;
    mWeightFactors[instance].assign(columns, 1.0f);
  }
  // Offset of the first column to write: start 2 means column 2 when base-indexed and column 3
  // otherwise. CheckRange has already proved that o + count stays within the columns.
  const size_t o = static_cast<size_t>(start) + (baseIndexed ? 0u : 1u);
  bool changed = !onlyIfChanged;
  // Compared with the stored weights, which a rejected call leaves alone, so slow drift is not
  // lost: from 0.50, a call with 0.53 is dropped, but a later 0.56 differs by 0.06 and is taken.
  for (int i = 0; i < count && !changed; ++i) changed = std::fabs(weights[i] - current[o + size_t(i)]) >= 0.04f;
  // UpdateBlendShapes reads this flag to decide whether the instance can skip its recalculation.
  mWeightsChanged[instance] = changed;
  if (!changed) return;
  // A vector made elsewhere (morph animation) adds to the base weights.
  auto initial = mInitialWeights.find(instance);
  const std::vector<float> base =
      initial != mInitialWeights.end() && initial->second.size() == columns ? initial->second : BaseWeights();
  // Additive weights are added to the initial ones and not to the current ones, so repeating a
  // call does not accumulate: 0.2 on a target whose initial weight is 0 gives 0.2 each time.
  for (int i = 0; i < count; ++i) current[o + size_t(i)] = additive ? weights[i] + base[o + size_t(i)] : weights[i];
}

void SkinnedMeshRenderer::SetBlendShapeWeight(const float* weights, int count, int instance, bool baseIndexed,
                                              bool additive, bool onlyIfChanged) {
  SetBlendShapeWeight2(weights, count, 0, instance, baseIndexed, additive, onlyIfChanged);
}

void SkinnedMeshRenderer::SetSingleBlendShapeWeight(int index, int instance, bool additive, bool onlyIfChanged,
                                                    float value) {
  // The index is base-indexed, so 0 changes the weight of the base mesh itself and 1 is the first
  // target.
  SetBlendShapeWeight2(&value, 1, index, instance, true, additive, onlyIfChanged);
}

void SkinnedMeshRenderer::SetRandomBlendShapeWeights(int instance) {
  if (!EnsureLoaded("==== de3rido error ==== no blendshape data while SetBlendShapeWeight")) return;
  std::vector<float> w(static_cast<size_t>(mExpressionCount));
  for (float& v : w) v = static_cast<float>(std::rand()) / 2147483647.0f;
  // The base keeps full weight; a random value here would scale the whole mesh toward the origin
  // instead of only mixing the targets.
  w[0] = 1.0f;
  SetBlendShapeWeight2(w.data(), mExpressionCount, 0, instance, true, false, false);
}

void SkinnedMeshRenderer::SetBlendShapeWeightFactor(const float* factors, int count, int start, int instance,
                                                    bool baseIndexed) {
  if (!EnsureLoaded("==== de3rido error ==== no blendshape data while SetBlendShapeWeightFactor")) return;
  if (start < 0 || count < 0 || (count > 0 && !factors)) {
    GX3D_REPORT("==== de3rido error ==== [SetBlendShapeWeightFactor] refused: start %d, count %d", start, count);
    return;
  }
  if (!CheckRange(
          start, count, baseIndexed,
          "==== de3rido error ==== [SetBlendShapeWeightFactor] failed: have %d expressions but set %d expression factor.",
          "==== de3rido error ==== [SetBlendShapeWeightFactor2] failed: have %d expressions but set %d expression factor.")) {
    return;
  }
  std::vector<float>& f = mWeightFactors[instance];
  // A missing vector, or one of another size, is filled with 1 first, so columns outside the given
  // range hold the neutral factor.
  if (f.size() != static_cast<size_t>(mExpressionCount)) f.assign(static_cast<size_t>(mExpressionCount), 1.0f);
  // Same offset rule as for the weights: without baseIndexed, factor 0 with start 0 goes to column
  // 1.
  const size_t o = static_cast<size_t>(start) + (baseIndexed ? 0u : 1u);
  std::copy(factors, factors + count, f.begin() + static_cast<std::ptrdiff_t>(o));
}

void SkinnedMeshRenderer::GetBlendShapeWeights(uint32_t instance, std::vector<float>& out) const {
  auto it = mWeights.find(static_cast<int>(instance));
  // An instance without weights leaves out as the caller passed it, so an old content is not
  // cleared.
  if (it == mWeights.end() || it->second.empty()) return;
  // Leaves out the base weight: stored 1, 0.3, 0 comes back as 0.3, 0. That is the layout
  // SetBlendShapeWeight takes with baseIndexed false.
  out.assign(it->second.begin() + 1, it->second.end());
}

int SkinnedMeshRenderer::GetBlendShapeCount() {
  if (mExpressionCount == 0 && !LoadBlendShapes()) {
    GX3D_REPORT("==== de3rido error ==== no blendshape available while mBlendShapes.vertices.cols()");
    return 0;
  }
  // Includes the base column, so a mesh with 3 morph targets reports 4.
  return mExpressionCount;
}

bool SkinnedMeshRenderer::RemoveInstance(int instance) {
  if (!mWeights.count(instance)) return false;
  // Has to come before the erase, since UpdateBlendShapes returns early once mWeights is empty.
  if (mWeights.size() == 1) UpdateBlendShapes(true, 10);
  mWeights.erase(instance);
  mWeightFactors.erase(instance);
  mFaceMeshVertices.erase(instance);
  return true;
}

bool SkinnedMeshRenderer::GetBlendShapeData(BlendShapes& out) const {
  out.names = mBlendShapes->names;
  out.vertices = mBlendShapes->vertices;
  // Targets are stored as deltas and handed out as full positions: base 2 with delta 0.5 becomes
  // 2.5. Starting at 1 keeps the base from being added to itself. The normals in out are not
  // filled.
  for (Eigen::Index k = 1; k < out.vertices.cols(); ++k) out.vertices.col(k) += out.vertices.col(0);
  out.faces = mBlendShapes->faces;
  return true;
}

void SkinnedMeshRenderer::SetBaseVertices(const std::vector<float>& positions) {
  if (mBlendShapes->vertices.cols() == 0 ||
      static_cast<Eigen::Index>(positions.size()) != mBlendShapes->vertices.rows()) {
    GX3D_REPORT("==== de3rido error ==== base vertices of %d floats do not fit the blend shapes",
                static_cast<int>(positions.size()));
    return;
  }
  // Only the base column changes. The targets are deltas, so they now apply on top of the new
  // base; the vector must hold three floats per vertex, in the order of the loaded mesh.
  mBlendShapes->vertices.col(0) = Eigen::Map<const Eigen::VectorXf>(positions.data(), Eigen::Index(positions.size()));
}

bool SkinnedMeshRenderer::ApplyFaceMesh(std::vector<float>& positions, int instance) {
  auto face = mFaceMeshVertices.find(instance);
  if (face == mFaceMeshVertices.end() || face->second.size() != positions.size() ||
      static_cast<Eigen::Index>(positions.size()) != mBlendShapes->vertices.rows() ||
      mBlendShapes->vertices.cols() == 0) {
    return false;
  }
  mSkipFaceMeshRefresh = true;
  for (size_t i = 0; i < positions.size(); ++i) {
    // Swaps the base for the face mesh while keeping the offset that the expression added: base
    // 1.0, position 1.2 and face 3.0 give 3.2. All sizes were compared above, so one index serves
    // the three arrays, and on a mismatch positions is left untouched.
    positions[i] = positions[i] - mBlendShapes->vertices(Eigen::Index(i), 0) + face->second[i];
  }
  return true;
}

// ---- loading ----

bool SkinnedMeshRenderer::HasBlendShapes() {
  // Once data is loaded the answer no longer depends on the entity or the scene.
  if (mExpressionCount > 0) return true;
  auto* animated = dynamic_cast<CAnimatedMeshEntity*>(meshEntity);
  // GetSubMeshIndices has to succeed before mSelection is dereferenced further down.
  if (!animated || !GetSubMeshIndices()) return false;
  if (!animated->mesh() || !animated->mesh()->IsReady()) return false;
  AssimpSceneAnimator* animator = animated->animator();
  const aiScene* scene = animator ? animator->scene() : nullptr;
  if (!scene || mSelection->meshIndices.empty()) return false;
  // One selected mesh with morph targets is enough; indices outside the scene are passed over.
  for (int index : mSelection->meshIndices) {
    if (index >= 0 && static_cast<unsigned>(index) < scene->mNumMeshes && scene->mMeshes[index] &&
        scene->mMeshes[index]->mNumAnimMeshes > 0) {
      return true;
    }
  }
  return false;
}

bool SkinnedMeshRenderer::LoadBlendShapes() {
  if (!HasBlendShapes()) return false;
  if (mExpressionCount > 0) return true;
  // HasBlendShapes has just checked the entity, its animator and the scene, so they are used here
  // without null tests.
  auto* animated = dynamic_cast<CAnimatedMeshEntity*>(meshEntity);
  const aiScene* scene = animated->animator()->scene();
  const std::vector<MeshBuffer*>& buffers = animated->mesh()->meshGroup->meshes;
  const bool faceSwap = animated->face_mesh_enabled() && animated->axis_swapped() == 1;
  const aiMesh* source = nullptr;
  MeshBuffer* buffer = nullptr;
  for (int index : mSelection->meshIndices) {
    if (index < 0 || static_cast<unsigned>(index) >= scene->mNumMeshes || static_cast<size_t>(index) >= buffers.size()) {
      GX3D_REPORT("==== de3rido error ==== FATAL, mesh index excceeds aiscene[%d]/mesh_buffer[%d] limit.",
                  static_cast<int>(scene->mNumMeshes), static_cast<int>(buffers.size()));
      continue;
    }
    const aiMesh* m = scene->mMeshes[index];
    // The first selected mesh that has both targets and a buffer is taken; targets of further
    // selected meshes are not loaded.
    if (m && m->mNumAnimMeshes > 0 && buffers[size_t(index)]) {
      source = m;
      buffer = buffers[size_t(index)];
      break;
    }
  }
  if (!source) return false;
  const Eigen::Index n = static_cast<Eigen::Index>(buffer->vertices.size());
  const Eigen::Index k = static_cast<Eigen::Index>(source->mNumAnimMeshes);
  // Everything is collected in a local copy and handed over at the end, so a failure halfway
  // leaves the renderer's own data and its count of 0 as they were.
  BlendShapes data;
  // Integer division drops an incomplete triangle at the end of the index list.
  const Eigen::Index faces = static_cast<Eigen::Index>(buffer->indices.size() / 3);
  data.faces.resize(3, faces);
  for (Eigen::Index f = 0; f < faces; ++f) {
    for (int c = 0; c < 3; ++c) data.faces(c, f) = static_cast<int32_t>(buffer->indices[size_t(3 * f + c)]);
  }
  // Targets without normals, or with invalid numbers, keep zero deltas
  // where nothing is copied.
  data.vertices.setZero(3 * n, k + 1);
  data.normals.setZero(3 * n, k + 1);
  data.names.assign(size_t(k + 1), std::string());
  for (Eigen::Index v = 0; v < n; ++v) {
    for (int c = 0; c < 3; ++c) {
      data.vertices(3 * v + c, 0) = buffer->vertices[size_t(v)].position[c];
      data.normals(3 * v + c, 0) = buffer->vertices[size_t(v)].normal[c];
    }
  }
  for (Eigen::Index j = 0; j < k; ++j) {
    const aiAnimMesh* target = source->mAnimMeshes[j];
    data.names[size_t(j + 1)] = target ? target->mName.C_Str() : "";
    // The deltas pair target and base vertices by index, so a target with another vertex count
    // cannot be used, and one such target fails the whole load.
    if (!target || static_cast<Eigen::Index>(target->mNumVertices) != n || !target->mVertices) {
      GX3D_REPORT("==== de3rido error ==== blenshape vertext number [#%d] mismatch with base mesh [#%d]",
                  target ? static_cast<int>(target->mNumVertices) : 0, static_cast<int>(n));
      return false;
    }
    bool invalid = false;
    for (Eigen::Index v = 0; v < n; ++v) {
      const aiVector3D& p = target->mVertices[v];
      invalid = invalid || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
      // Stored relative to the base: base 1.0 and target 1.25 give 0.25, which lets a weighted sum
      // of the columns build the final shape. Column 0 must therefore be filled before this loop.
      for (int c = 0; c < 3; ++c) data.vertices(3 * v + c, j + 1) = p[c] - data.vertices(3 * v + c, 0);
    }
    if (invalid) GX3D_REPORT("==== de3rido error ==== No. #%d blendshape vertex has invalid float numbers.", int(j));
    if (!target->mNormals) continue;
    invalid = false;
    for (Eigen::Index v = 0; v < n; ++v) {
      const aiVector3D& p = target->mNormals[v];
      invalid = invalid || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
      for (int c = 0; c < 3; ++c) data.normals(3 * v + c, j + 1) = p[c] - data.normals(3 * v + c, 0);
    }
    if (invalid) GX3D_REPORT("==== de3rido error ==== No. #%d blendshape normal has invalid float numbers.", int(j));
  }
  if (faceSwap) {
    for (Eigen::Index col = 0; col <= k; ++col) {
      for (Eigen::Index v = 0; v < n; ++v) {
        // Turns (x, y, z) into (x, z, -y), so (1, 2, 3) becomes (1, 3, -2). The turn is linear, so
        // deltas can be treated like the base column. Both values are read first because the next
        // line overwrites y.
        const float y = data.vertices(3 * v + 1, col), z = data.vertices(3 * v + 2, col);
        data.vertices(3 * v + 1, col) = z;
        data.vertices(3 * v + 2, col) = -y;
      }
    }
  }
  SetBlendShapeData(data);
  return true;
}

void SkinnedMeshRenderer::SetBlendShapeData(const BlendShapes& source) {
  const Eigen::Index rows = source.vertices.rows();
  const Eigen::Index columns = source.vertices.cols();
  BlendShapes& b = *mBlendShapes;
  // Columns left over after dropped duplicates hold zero deltas.
  b.vertices.setZero(rows, columns);
  b.normals.setZero(rows, columns);
  b.names.assign(size_t(columns), std::string());
  b.faces = source.faces;
  // Counts every column of the source, including those that stay zero because a duplicate was
  // dropped, so the matrix width and the weight vectors keep the same length.
  mExpressionCount = static_cast<int>(columns);
  if (columns == 0) return;
  // Normals of another shape than the vertices are ignored, and the columns then stay zero.
  const bool withNormals = source.normals.rows() == rows && source.normals.cols() == columns;
  b.vertices.col(0) = source.vertices.col(0);
  if (withNormals) b.normals.col(0) = source.normals.col(0);
  Eigen::Index i = 1;
  for (Eigen::Index j = 1; j < columns && i < columns; ++j) {
    const std::string name = size_t(j) < source.names.size() ? source.names[size_t(j)] : std::string();
    // Later targets close the gap: base, "smile", "smile_1", "frown" become base, "smile", "frown"
    // and one zero column. A missing name is empty and does not count as a duplicate.
    if (IsDuplicateChannelName(name)) continue;
    b.names[size_t(i)] = name;
    b.vertices.col(i) = source.vertices.col(j);
    if (withNormals) b.normals.col(i) = source.normals.col(j);
    ++i;
  }
}

// ---- update ----

MeshBuffer* SkinnedMeshRenderer::TargetBuffer() {
  if (!mSelection || mSelection->meshIndices.empty() || !meshEntity || !meshEntity->mesh() ||
      !meshEntity->mesh()->meshGroup) {
    return nullptr;
  }
  const int index = mSelection->meshIndices.front();
  const std::vector<MeshBuffer*>& buffers = meshEntity->mesh()->meshGroup->meshes;
  // A negative index would turn into a huge size_t in the cast, so it is tested first.
  if (index < 0 || static_cast<size_t>(index) >= buffers.size()) return nullptr;
  return buffers[size_t(index)];
}

bool SkinnedMeshRenderer::UpdateBlendShapes(bool withNormals, int instance) {
  if (!HasBlendShapes() || mExpressionCount == 0) return false;
  auto* animated = dynamic_cast<CAnimatedMeshEntity*>(meshEntity);
  AssimpSceneAnimator* animator = animated ? animated->animator() : nullptr;
  const bool faceMesh = meshEntity && meshEntity->face_mesh_enabled();
  const bool morphAnimation = animator && instance >= 0 && animator->HasInstanceMorphWeights(uint32_t(instance));
  auto changed = mWeightsChanged.find(instance);
  // Nothing changed since the last update, so the buffer can stay. Face meshes and morph animation
  // bring in values that the flag does not track, and an instance without a flag is also computed.
  if (changed != mWeightsChanged.end() && !changed->second && !faceMesh && !morphAnimation) return true;

  const size_t columns = static_cast<size_t>(mExpressionCount);
  if (morphAnimation && !faceMesh) {
    std::map<int, float> morph;
    // Instance in the upper half, object id in the lower: instance 2 and object 5 give
    // 0x200000005. The inner cast to 32 bits keeps sign bits out of the other half.
    const uint64_t key = (uint64_t(uint32_t(instance)) << 32) | uint32_t(owner() ? owner()->objectId : 0);
    if (animated->FindPlayState(key) && animator->GetInstanceMorphWeights(0, uint32_t(instance), morph)) {
      std::vector<float>& w = mWeights[instance];
      if (w.size() != columns) w = BaseWeights();
      std::vector<float>& f = mWeightFactors[instance];
      if (f.size() != columns) f.assign(columns, 1.0f);
      for (const auto& entry : morph) {
        // Morph channel n drives column n + 1, because column 0 is the base. With 4 columns,
        // channel 2 writes column 3 and channel 3 is ignored. Columns without an entry keep their
        // earlier weight.
        if (entry.first >= 0 && size_t(entry.first) + 1 < w.size()) w[size_t(entry.first) + 1] = entry.second;
      }
    }
  }
  // With no weights for any instance the mesh buffer is left as it is.
  if (mWeights.empty()) return false;

  const BlendShapes& b = *mBlendShapes;
  Eigen::VectorXf p(b.vertices.rows());
  auto weights = mWeights.find(instance);
  if (weights != mWeights.end() && weights->second.size() == columns) {
    // Straight into p: no temporary and copy.
    p.noalias() = b.vertices * Eigen::Map<const Eigen::VectorXf>(weights->second.data(), Eigen::Index(columns));
  } else {
    // An instance with no weights, or with a vector of another length, gets the base shape; the
    // product above needs exactly one weight per column. There, base 2 with deltas 0.5 and -1 and
    // weights 1, 0.5, 0.1 gives 2.15.
    p = b.vertices.col(0);
  }
  auto face = mFaceMeshVertices.find(instance);
  if (faceMesh && face != mFaceMeshVertices.end() && static_cast<Eigen::Index>(face->second.size()) == p.size()) {
    mSkipFaceMeshRefresh = true;
    // Puts the face mesh in place of the base column and keeps the weighted deltas, the same
    // exchange as in ApplyFaceMesh.
    p += Eigen::Map<const Eigen::VectorXf>(face->second.data(), p.size()) - b.vertices.col(0);
  }
  // Runs on the final positions and before the copy below, which takes the normals from column 0
  // of the stored ones.
  if (withNormals) RecalculateNormals(p.data(), size_t(p.size()));

  if (!mSelection || mSelection->meshIndices.empty()) return true;
  MeshBuffer* buffer = TargetBuffer();
  if (!buffer) {
    GX3D_REPORT("==== de3rido error ==== blendshape update has no mesh buffer at the selection's first index");
    return false;
  }
  // Without equal counts the loop below would read p past its end or leave vertices unset.
  if (static_cast<Eigen::Index>(buffer->vertices.size() * 3) != p.size()) {
    GX3D_REPORT("==== de3rido error ==== blendshape update vertex number [#%d] mismatch with base vertex number: [#%zu]",
                static_cast<int>(p.size() / 3), buffer->vertices.size());
    return false;
  }
  const bool normalsFit = withNormals && b.normals.rows() == p.size() && b.normals.cols() > 0;
  for (size_t v = 0; v < buffer->vertices.size(); ++v) {
    for (int c = 0; c < 3; ++c) {
      buffer->vertices[v].position[c] = p(Eigen::Index(3 * v + size_t(c)));
      if (normalsFit) buffer->vertices[v].normal[c] = b.normals(Eigen::Index(3 * v + size_t(c)), 0);
    }
  }
  buffer->bounds.Reset();
  // Whole vertices are uploaded, so the attributes that were not touched above are sent again with
  // their present values.
  buffer->vertex_buffer.UpdateContent(0, static_cast<int64_t>(buffer->vertices.size() * sizeof(Vertex)),
                                      buffer->vertices.data());
  return true;
}

bool SkinnedMeshRenderer::RecalculateNormals(const float* positions, size_t floatCount) {
  const int32_t vertexCount = static_cast<int32_t>(floatCount / 3);
  // The work arrays are kept between updates and replaced only when the vertex count changes,
  // which saves an allocation on each draw.
  if (mNormalMesh.vertex_count != vertexCount) {
    delete[] mNormalMesh.vertices;
    mNormalMesh.vertices = new float[size_t(vertexCount) * 3];
    mNormalMesh.vertex_count = vertexCount;
  }
  std::copy(positions, positions + size_t(vertexCount) * 3, mNormalMesh.vertices);
  const int32_t triangles = static_cast<int32_t>(mBlendShapes->faces.cols());
  if (mNormalMesh.triangle_count != triangles || !mNormalMesh.triangles) {
    delete[] mNormalMesh.triangles;
    mNormalMesh.triangles = new int32_t[size_t(triangles) * 3 + 1];
    mNormalMesh.triangle_count = triangles;
    // Copied as one block, which relies on the three indices of a triangle lying next to each
    // other in the faces matrix.
    std::copy(mBlendShapes->faces.data(), mBlendShapes->faces.data() + size_t(triangles) * 3, mNormalMesh.triangles);
  }
  if (!CalculateVertexNormal(&mNormalMesh)) return false;
  StoreNormals(mNormalMesh.normals, mNormalMesh.vertex_count);
  return true;
}

void SkinnedMeshRenderer::StoreNormals(const float* normals, int vertexCount) {
  BlendShapes& b = *mBlendShapes;
  if (b.normals.cols() != 1 || b.normals.rows() != 3 * Eigen::Index(vertexCount)) {
    // The first call after loading narrows the matrix to one column: the normal deltas of the
    // targets go, and what remains is the normals of the latest blended shape.
    b.normals.resize(3 * Eigen::Index(vertexCount), 1);
  }
  b.normals.col(0) = Eigen::Map<const Eigen::VectorXf>(normals, 3 * Eigen::Index(vertexCount));
}

bool SkinnedMeshRenderer::CalculateVertexNormal(gx_face3d_mesh_t* mesh) {
  if (!mesh || mesh->vertex_count <= 0 || !mesh->vertices) return false;
  if (mesh->normal_count != mesh->vertex_count || !mesh->normals) {
    // The old array is released with delete[], so a caller's mesh must hold either null or memory
    // from new[] here.
    delete[] mesh->normals;
    mesh->normals = new float[size_t(mesh->vertex_count) * 3];
    mesh->normal_count = mesh->vertex_count;
  }
  // Negative indices turn into huge unsigned ones, which the computation
  // skips like any index past the vertices.
  const size_t triangles = mesh->triangles && mesh->triangle_count > 0 ? size_t(mesh->triangle_count) : 0;
  ComputeWeldedNormals(mesh->vertices, size_t(mesh->vertex_count), reinterpret_cast<const uint32_t*>(mesh->triangles),
                       triangles, mesh->normals);
  return true;
}

}  // namespace gxrender
