// The mesh renderer component: material tables per render-object instance,
// per-pass selection of the material kind, the entity draws, bounds and the
// per-instance face-mesh vertices.
#include <algorithm>

#include "gxrender/assimp_mesh.h"
#include "gxrender/base_material.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "gxrender/shader_mgr.h"

namespace gxrender {

namespace {

// Entry -1 is the shared default: with keys -1 and 4, instance 4 gets its own entry and instance 7
// gets the shared one. A key that exists but holds null returns null without trying -1.
template <typename T>
T* InstanceOrShared(const std::map<int, std::unique_ptr<T>>& table, int instance) {
  auto it = table.find(instance);
  if (it == table.end()) it = table.find(-1);
  return it == table.end() ? nullptr : it->second.get();
}

// Unlike InstanceOrShared, this never falls back to entry -1, so an instance without its own entry
// gets null.
template <typename T>
T* ExactInstance(const std::map<int, std::unique_ptr<T>>& table, int instance) {
  auto it = table.find(instance);
  return it == table.end() ? nullptr : it->second.get();
}

// Material objects draw in the transparent pass when their passes switch
// the depth test off (toon materials of scene documents).
bool DrawsWithoutDepthTest(const BaseMaterial& material) {
  for (const auto& pass : material.m_passes) {
    if (pass && pass->m_disableDepthTest) return true;
  }
  return false;
}

bool HasPassWithoutProgram(const BaseMaterial& material) {
  for (const auto& pass : material.m_passes) {
    if (pass && !pass->m_program) return true;
  }
  return false;
}

// Grows the buffer's box over its vertices when it is empty.
void FillEmptyBufferBounds(MeshBuffer& buffer) {
  // A valid box is kept even if the vertices have changed since, so code that moves vertices must
  // reset the box first, as RefreshFaceMesh does.
  if (buffer.bounds.IsValid()) return;
  for (const Vertex& v : buffer.vertices) {
    BoundingBox::Extend(buffer.bounds, Vec3(v.position[0], v.position[1], v.position[2]));
  }
}

// A legacy entry is drawn alone, in its own pass; its program is built on
// first use (and retried on the next draw when that fails).
void DrawWithLegacyEntry(CMeshEntity& entity, const RenderContext* context,
                         const std::shared_ptr<SubmeshMapping>& selection, LegacyMaterial* legacy, const Mat4& world,
                         int instance, bool report) {
  CShaderMgr* shaders = context ? context->shader_manager : nullptr;
  if (!legacy->program && !(shaders && shaders->SelectLegacyProgram(legacy, report))) return;
  entity.DrawMeshes(context, selection, legacy, nullptr, nullptr, world, int(legacy->transparent), instance);
}

}  // namespace

MeshRenderer::MeshRenderer(GameObject* owner) : Component(owner) {}
MeshRenderer::~MeshRenderer() = default;

// A renderer without an entity or mesh has nothing to wait for and counts as ready.
bool MeshRenderer::IsReady() {
  if (!meshEntity || !meshEntity->mesh()) return true;
  return meshEntity->mesh()->IsReady();
}

LegacyMaterial* MeshRenderer::GetLegacyMaterial(int instance) const {
  return InstanceOrShared(mLegacyMaterials, instance);
}
StandardMaterialDef* MeshRenderer::GetLegacyStandardMaterial(int instance) const {
  return InstanceOrShared(mLegacyStandardMaterials, instance);
}
ToonMaterialDef* MeshRenderer::GetToonMaterial(int instance) const {
  return InstanceOrShared(mLegacyToonMaterials, instance);
}
BaseMaterial* MeshRenderer::GetStandardMaterial(int instance) const { return InstanceOrShared(mMaterials, instance); }

// Resolves mSubMeshName on first use and caches the result in mSelection; once set, the mesh is
// not asked again. A failed lookup is repeated on each call, because the model may still be
// loading.
std::shared_ptr<SubmeshMapping> MeshRenderer::GetSubMeshIndices() {
  if (mSelection || !meshEntity || !meshEntity->mesh()) return mSelection;
  const std::shared_ptr<CAssimpMesh>& asset = meshEntity->mesh();
  mSelection = asset->GetSubmeshMapping(mSubMeshName);
  // The miss is reported once, and only after the asset is ready, since before that a missing name
  // proves nothing.
  if (!mSelection && !mSelectionMissReported && asset->IsReady()) {
    mSelectionMissReported = true;
    GX3D_REPORT("==== de3rido error ==== sub-mesh #%s# not found in model %s, nothing of it is drawn.",
                mSubMeshName.c_str(), asset->modelPath.c_str());
  }
  return mSelection;
}

// True if any of the four tables yields a material for the instance, shared entries included. The
// report is made once per renderer and only when a sub-mesh was found, so a missing sub-mesh is
// not also reported as a missing material.
bool MeshRenderer::CheckHasMaterial(int instance) {
  if (GetLegacyMaterial(instance) || GetLegacyStandardMaterial(instance) || GetToonMaterial(instance) ||
      GetStandardMaterial(instance))
    return true;
  if (!mNoMaterialReported && meshEntity && GetSubMeshIndices()) {
    mNoMaterialReported = true;
    GX3D_REPORT("==== de3rido error ==== renderer of #%s# has no material, nothing of it is drawn.",
                owner() ? owner()->name.c_str() : "");
  }
  return false;
}

// The first kind found decides alone, in the order legacy, standard, toon, material object. Flags
// become pass numbers: a standard material with render_mode 2 matches pass 1, and any other mode
// matches pass 0. Draw applies the same tests, so a change to one belongs in both.
bool MeshRenderer::MatchesPass(int pass, int instance) {
  if (LegacyMaterial* m = GetLegacyMaterial(instance)) return int(m->transparent) == pass;
  if (StandardMaterialDef* m = GetLegacyStandardMaterial(instance)) return int(m->render_mode == 2) == pass;
  if (ToonMaterialDef* m = GetToonMaterial(instance)) return int(m->pass_index) == pass;
  if (BaseMaterial* m = GetStandardMaterial(instance)) return int(DrawsWithoutDepthTest(*m)) == pass;
  return false;
}

void MeshRenderer::Draw(const RenderContext* context, const Mat4& world, int pass, int instance) {
  // Runs before the selection and material checks. The vertices go into the mesh's own buffer, so
  // the instance about to be drawn has to write its face there first.
  if (!mSkipFaceMeshRefresh && meshEntity && meshEntity->face_mesh_enabled()) RefreshFaceMesh(instance);
  // A renderer of the "head" object builds legacy programs without reports.
  const bool report = !(owner() && owner()->IsHead());
  // The skip flag lasts for one Draw call, even one that returns early below.
  mSkipFaceMeshRefresh = false;
  if (!meshEntity) return;
  std::shared_ptr<SubmeshMapping> selection = GetSubMeshIndices();
  if (!selection || !CheckHasMaterial(instance)) return;
  CShaderMgr* shaders = context ? context->shader_manager : nullptr;
  const int directional = context ? context->directional_light_count : 0;
  const int point = context ? context->point_light_count : 0;
  // A legacy entry hides the other kinds: the return is taken even when its pass does not match.
  if (LegacyMaterial* legacy = GetLegacyMaterial(instance)) {
    if (int(legacy->transparent) == pass) {
      DrawWithLegacyEntry(*meshEntity, context, selection, legacy, world, instance, report);
    }
    return;
  }
  // A standard entry of another pass ends the call, but one that matches does not: a toon entry or
  // material object of the same instance is tried after it.
  if (StandardMaterialDef* standard = GetLegacyStandardMaterial(instance)) {
    if (int(standard->render_mode == 2) != pass) return;
    // A program that is already set is used as it stands, so the light counts matter only while it
    // is missing. If selection fails, this entry is skipped for this draw.
    if (standard->program || (shaders && shaders->SelectStandardProgram(standard, directional, point, report))) {
      // The context's map is stored in the material itself and stays there after the draw; without
      // one, the material keeps the map it has.
      if (context && context->standard_environment_map) standard->env_map = context->standard_environment_map;
      meshEntity->DrawMeshes(context, selection, nullptr, standard, nullptr, world, pass, instance);
    }
  }
  if (ToonMaterialDef* toon = GetToonMaterial(instance)) {
    if (int(toon->pass_index) != pass) return;
    if (toon->program || (shaders && shaders->SelectToonProgram(toon, directional, point, report))) {
      meshEntity->DrawMeshes(context, selection, nullptr, nullptr, toon, world, pass, instance);
    }
  }
  if (BaseMaterial* material = GetStandardMaterial(instance)) {
    if (int(DrawsWithoutDepthTest(*material)) != pass) return;
    // One pass without a program is enough to request a build. The draw follows whether or not the
    // build filled them all.
    if (HasPassWithoutProgram(*material) && shaders) shaders->BuildPassPrograms(material, directional, point);
    meshEntity->DrawMeshesWithMaterial(context, selection, material, world, pass, instance);
  }
}

// Draws the legacy entry whatever its transparent flag says, with no pass to match and no
// face-mesh refresh.
void MeshRenderer::DrawLegacy(const RenderContext* context, const Mat4& world, int instance) {
  if (!meshEntity) return;
  std::shared_ptr<SubmeshMapping> selection = GetSubMeshIndices();
  LegacyMaterial* legacy = GetLegacyMaterial(instance);
  if (!selection || !legacy) return;
  DrawWithLegacyEntry(*meshEntity, context, selection, legacy, world, instance, !(owner() && owner()->IsHead()));
}

void MeshRenderer::DrawOcclusion(const RenderContext*, const void*, const void*, const Mat4&) {}

void MeshRenderer::DrawOcclusion(CShader* program, const Mat4& view, const Mat4& projection, const Mat4& model) {
  // Passes mSelection as cached, without resolving it; it can still be null if GetSubMeshIndices
  // has not yet found the sub-mesh.
  if (meshEntity) meshEntity->DrawOcclusion(program, view, projection, model, mSelection);
}

// Only the first kind found casts a shadow. Legacy and standard entries must belong to the
// instance itself, while toon entries and material objects may come from -1. With a single legacy
// entry under -1, instance 3 is drawn by Draw but casts nothing here.
void MeshRenderer::DrawShadow(const RenderContext* context, const Mat4& world, int instance) {
  if (!meshEntity) return;
  std::shared_ptr<SubmeshMapping> selection = GetSubMeshIndices();
  if (!selection) return;
  if (LegacyMaterial* legacy = ExactInstance(mLegacyMaterials, instance)) {
    meshEntity->DrawShadowCasterMeshes(context, selection, legacy, nullptr, nullptr, world);
  } else if (StandardMaterialDef* standard = ExactInstance(mLegacyStandardMaterials, instance)) {
    meshEntity->DrawShadowCasterMeshes(context, selection, nullptr, standard, nullptr, world);
  } else if (ToonMaterialDef* toon = GetToonMaterial(instance)) {
    meshEntity->DrawShadowCasterMeshes(context, selection, nullptr, nullptr, toon, world);
  } else if (BaseMaterial* material = GetStandardMaterial(instance)) {
    meshEntity->DrawShadowCasterMeshesWithMaterial(context, selection, material, world);
  }
}

// Needs a selection resolved earlier by GetSubMeshIndices; without one, or without a loaded mesh
// group, the previous bounds stay untouched.
void MeshRenderer::UpdateBounds() {
  if (!meshEntity || !mSelection || !meshEntity->mesh() || !meshEntity->mesh()->meshGroup) return;
  const std::vector<MeshBuffer*>& buffers = meshEntity->mesh()->meshGroup->meshes;
  bounds.Reset();
  for (int index : mSelection->meshIndices) {
    // The sign is tested before the cast, which would turn -1 into a huge index. A bad index is
    // skipped and the other buffers still count.
    if (index < 0 || static_cast<size_t>(index) >= buffers.size()) {
      GX3D_REPORT("==== de3rido error ==== FATAL, mesh index excceeds mesh_buffer[%d] limit.",
                  static_cast<int>(buffers.size()));
      continue;
    }
    MeshBuffer* buffer = buffers[static_cast<size_t>(index)];
    if (!buffer) continue;
    FillEmptyBufferBounds(*buffer);
    // The two opposite corners are enough to enclose an axis-aligned box.
    BoundingBox::Extend(bounds, buffer->bounds.max);
    BoundingBox::Extend(bounds, buffer->bounds.min);
  }
}

// Copies the stored face-mesh positions of one instance into the mesh's vertex buffer and
// recomputes the normals. An instance with no stored vertices returns false without a report, and
// entry -1 is not tried. The buffer holds one face at a time, so the last refresh wins.
bool MeshRenderer::RefreshFaceMesh(int instance) {
  auto entry = mFaceMeshVertices.find(instance);
  if (entry == mFaceMeshVertices.end()) return false;
  if (!meshEntity) {
    GX3D_REPORT("==== de3rido error ==== no mesh entity in mesh renderer");
    return false;
  }
  const int index = meshEntity->GetFaceMeshIndex();
  const std::vector<MeshBuffer*>* buffers =
      meshEntity->mesh() && meshEntity->mesh()->meshGroup ? &meshEntity->mesh()->meshGroup->meshes : nullptr;
  if (!buffers || index < 0 || static_cast<size_t>(index) >= buffers->size()) {
    GX3D_REPORT("==== de3rido error ==== face mesh index incorrect.");
    return false;
  }
  MeshBuffer* buffer = (*buffers)[static_cast<size_t>(index)];
  if (!buffer) {
    GX3D_REPORT("==== de3rido error ==== face mesh group is null.");
    return false;
  }
  const std::vector<float>& positions = entry->second;
  // The count check comes first: normals of a mismatched entry are wasted.
  if (buffer->vertices.size() * 3 != positions.size()) {
    GX3D_REPORT("==== de3rido error ==== vertices and face mesh vertice count mis match.");
    return false;
  }
  std::vector<float> normals;
  // Failed normals do not stop the update: positions are still written and the vertices keep their
  // former normals.
  const bool withNormals = CalculateFaceMeshNormal(positions, buffer->indices, normals);
  if (!withNormals) GX3D_REPORT("==== de3rido error ==== re-calc face mesh normal failed.");
  for (size_t i = 0; i < buffer->vertices.size(); ++i) {
    std::copy(&positions[3 * i], &positions[3 * i] + 3, buffer->vertices[i].position);
    if (withNormals) std::copy(&normals[3 * i], &normals[3 * i] + 3, buffer->vertices[i].normal);
  }
  // The old box no longer fits the moved vertices; emptying it makes the next UpdateBounds rebuild
  // it.
  buffer->bounds.Reset();
  buffer->vertex_buffer.UpdateContent(0, static_cast<int64_t>(buffer->vertices.size() * sizeof(Vertex)),
                                      buffer->vertices.data());
  return true;
}

// Reorders tracked points into mesh vertex order and stores them for the instance; the vertex
// buffer changes only at the next RefreshFaceMesh. True means the entry was stored, even if single
// vertices were reported and left at zero.
bool MeshRenderer::UpdateFacemeshVertices(const std::vector<float>& points, int instance) {
  if (!meshEntity || meshEntity->face_mesh_dictionary().empty()) {
    GX3D_REPORT("==== de3rido error ====  %s failed %d", "UpdateFacemeshVertices", meshEntity ? 0 : 1);
    return false;
  }
  const FaceMeshDictionary dictionary = meshEntity->face_mesh_dictionary();
  // The dictionary size serves as the vertex count, so its keys are expected to run from 0 to
  // count - 1 without gaps.
  const size_t count = dictionary.size();
  // Whole points only; one or two trailing floats are ignored.
  const size_t pointCount = points.size() / 3;
  std::vector<float>& out = mFaceMeshVertices[instance];
  out.assign(3 * count, 0.0f);
  for (size_t i = 0; i < count; ++i) {
    auto mapped = dictionary.find(static_cast<int32_t>(i));
    if (mapped == dictionary.end()) {
      GX3D_REPORT("==== de3rido error ==== no index for fbx index %d in dic", static_cast<int>(i));
      continue;
    }
    const int32_t p = mapped->second;
    if (p < 0 || static_cast<size_t>(p) >= pointCount) {
      GX3D_REPORT("==== de3rido error ==== face mesh index %d for fbx index %d is larger than face mesh pts count %d",
                  p, static_cast<int>(i), static_cast<int>(pointCount));
      continue;
    }
    // If vertex 1 maps to point 2, floats 6 to 8 of the input go to floats 3 to 5 of the output.
    std::copy(&points[3 * size_t(p)], &points[3 * size_t(p)] + 3, &out[3 * i]);
  }
  return true;
}

// Removes at most one entry per call, legacy first. If the instance also has a standard entry,
// that one remains and comes into use. Toon entries and material objects are not touched, and
// passing -1 removes a shared entry.
bool MeshRenderer::RemoveInstanceMaterial(int instance) {
  if (mLegacyMaterials.erase(instance)) return true;
  return mLegacyStandardMaterials.erase(instance) != 0;
}

// Legacy and standard materials are duplicated, so edits to one renderer's entries leave the
// other's alone, while the selection is shared. Entries this renderer already holds under other
// instance numbers stay. Toon entries, material objects and face-mesh vertices are not carried
// over.
void MeshRenderer::CopyFrom(const MeshRenderer& source) {
  bounds = source.bounds;
  mSelection = source.mSelection;
  mSubMeshName = source.mSubMeshName;
  meshEntity = source.meshEntity;
  for (const auto& entry : source.mLegacyMaterials) {
    if (entry.second) mLegacyMaterials[entry.first].reset(new LegacyMaterial(*entry.second));
  }
  for (const auto& entry : source.mLegacyStandardMaterials) {
    if (entry.second) mLegacyStandardMaterials[entry.first].reset(new StandardMaterialDef(*entry.second));
  }
}

// Returns a newly allocated renderer as a raw pointer, holding just what CopyFrom transfers.
MeshRenderer* MeshRenderer::Clone(GameObject* newOwner) {
  auto* copy = new MeshRenderer(newOwner);
  copy->CopyFrom(*this);
  return copy;
}

}  // namespace gxrender
