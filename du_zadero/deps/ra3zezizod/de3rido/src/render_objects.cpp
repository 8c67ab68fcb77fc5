// Render objects: creation from model files, packages and scene nodes, face
// occluders, destruction, the two sorts and the legacy program choice.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>

#include "de3rido/de3rido.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/meta_scene.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/texture.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

// Linear search by exact name. Clones may share a name with another object, so the result is the
// first match in the current list order, and a later sort can change which one that is.
gx_render_object_t* FindObjectByName(gx_render_handle_t* handle, const std::string& name) {
  for (gx_render_object_t* o : handle->render_objects) {
    if (o->name == name) return o;
  }
  return nullptr;
}

// The import; an importer exception counts as a failed load.
std::shared_ptr<CAssimpMesh> ImportModel(gx_render_handle_t* handle, const char* path, const std::string& name,
                                         ModelLayout* layout, bool pre_transform) {
  try {
    // A layout selects the in-memory import, and path is then ignored and may be null. Without a
    // layout the file at path is read and name plays no part.
    if (layout != nullptr) return CreateAssimpMeshFromMemory(handle->cache.get(), name, *layout, pre_transform, true);
    return CreateAssimpMeshFromFile(handle->cache.get(), path, pre_transform, true);
  } catch (const std::exception& e) {
    GX3D_REPORT("==== de3rido error ==== model import threw: %s", e.what());
    return nullptr;
  }
}

// One entity is created, never both, and other code tells the kinds apart by which pointer is set:
// FinishLoadedObjects tests animated_entity, and the shadow depth pass draws the two kinds with
// different programs.
gx_render_object_t* MakeModelObject(std::shared_ptr<CAssimpMesh> mesh, const std::string& name, bool animated,
                                    uint32_t flags, gx_draw_callback_t callback, int projection, uint8_t lighting) {
  auto* object = new gx_render_object_t();
  object->name = name;
  if (animated) {
    // The mesh is moved into the entity, so a caller must finish its own work on it first;
    // CreateModelObject reads IsReady and sets the material programs before it gets here.
    object->animated_entity.reset(new CAnimatedMeshEntity(std::move(mesh), object));
  } else {
    object->mesh_entity.reset(new CMeshEntity(std::move(mesh), object));
  }
  object->animated = static_cast<uint8_t>(flags);
  object->draw_callback = callback;
  object->projection = projection;
  object->lighting = lighting;
  return object;
}

// Last step for model, scene node and clone objects alike. Name, scene and entity must already be
// filled in, because the bounds and the sort position are worked out from them here.
void AddRenderObject(gx_render_handle_t* handle, gx_render_object_t* object, gx_render_object_t** out) {
  de3rido::ComputeRenderObjectBounds(object);
  // From here on the handle's list holds the object, until gx_destroy_render_object or
  // gx_release_all_render_objects deletes it.
  handle->render_objects.push_back(object);
  // The sort moves pointers around, so an index or iterator into render_objects must not be kept
  // across the creation of an object.
  de3rido::SortRenderObjects(handle);
  *out = object;
}

// Shared by the file and memory entry points: a package selects memory, otherwise path is loaded.
// Returns 0 on success, -4 for a null handle or out and -1 for the other failures, which leave the
// caller's out pointer null.
int CreateModelObject(gx_render_handle_t* handle, gx_render_object_t** out, const char* path,
                      const gx_memory_pak_t* package, const char* name, gx_draw_callback_t callback, int projection,
                      uint32_t flags, uint8_t lighting) {
  if (handle == nullptr || out == nullptr) return -4;
  *out = nullptr;
  // The name is required for files too, since it serves both as the key of the duplicate test and
  // as the package name in the cache.
  if (name == nullptr || (package == nullptr && path == nullptr) || !de3rido::IsCameraIndex(projection)) return -1;
  // ReleaseRenderObject releases a package by the object's name, so two models under one name
  // could not be released independently.
  if (FindObjectByName(handle, name) != nullptr) {
    if (package == nullptr) {
      std::printf("3D object with the same name %s exists.\n", name);
    } else {
      GX3D_REPORT("==== de3rido error ==== 3D object with the same name %s exists.\n", name);
    }
    return -1;
  }
  // Bit 0 alone picks the animated path: flags 3 gives true, flags 4 gives false. The same bit
  // turns pre_transform off for the import below.
  const bool animated = (flags & 1u) != 0;
  ModelLayout layout;
  // This runs before the cache is given a current package, so the early return has nothing to undo
  // there.
  if (package != nullptr && !de3rido::ToModelLayout(*package, layout, true)) {
    GX3D_REPORT("==== de3rido error ==== [Fail] fails to load model %s from memory.", name);
    return -1;
  }
  // Cache loads are filed under the object's name from here until ClearCurrentPak, so both the
  // failure and the success path below have to clear it. ReleaseRenderObject later passes the same
  // name to ReleasePak.
  handle->cache->SetCurrentPak(name);
  std::shared_ptr<CAssimpMesh> mesh = ImportModel(handle, path, name, package ? &layout : nullptr, !animated);
  if (!mesh) {
    // A failed import must not leave later loads filed under this name.
    handle->cache->ClearCurrentPak();
    if (package == nullptr) {
      GX3D_REPORT("==== de3rido error ==== [Fail] fails to load model file %s.\n", path);
    } else {
      GX3D_REPORT("==== de3rido error ==== [Fail] fails to load model %s from memory.", name);
    }
    return -1;
  }
  // Read while the mesh is still held here, because it is moved away below. A mesh that is not
  // ready gets no programs now; finish_when_ready makes FinishLoadedObjects set them and compute
  // the bounds later.
  const bool ready = mesh->IsReady();
  if (ready) de3rido::SetLegacyMaterialPrograms(handle, mesh.get(), animated, lighting != 0);
  handle->cache->ClearCurrentPak();
  gx_render_object_t* object = MakeModelObject(std::move(mesh), name, animated, flags, callback, projection, lighting);
  object->finish_when_ready = !ready;
  AddRenderObject(handle, object, out);
  return 0;
}

// A null handle gives -2. A null out gives -2 with a package and -1 without one, and the remaining
// failures give -1, so callers can't read one code the same way for both sources.
int LoadOccluder(gx_render_handle_t* handle, gx_render_object_t** out, const char* path,
                 const gx_memory_pak_t* package, const char* name, int projection) {
  if (handle == nullptr) return -2;
  if (out == nullptr) return package ? -2 : -1;
  *out = nullptr;
  // A package needs a name, while a file occluder may go without and then has an empty object
  // name.
  if ((package == nullptr && path == nullptr) || (package != nullptr && name == nullptr) ||
      !de3rido::IsCameraIndex(projection)) {
    return -1;
  }
  ModelLayout layout;
  // The result can be ignored: with files_too false the conversion fills in the scene data alone
  // and always returns true.
  if (package != nullptr) de3rido::ToModelLayout(*package, layout, false);
  // Occluders load without a current package.
  const std::string current = handle->cache->GetCurrentPak();
  handle->cache->ClearCurrentPak();
  std::shared_ptr<CAssimpMesh> mesh =
      ImportModel(handle, path, name ? name : "", package ? &layout : nullptr, true);
  // Restored before the mesh is tested, so a failed import also leaves the previous package
  // current.
  if (!current.empty()) handle->cache->SetCurrentPak(current);
  if (!mesh) {
    if (package == nullptr) {
      GX3D_REPORT("==== de3rido error ==== [Fail] fails to load model file %s.\n", path);
    } else {
      GX3D_REPORT("==== de3rido error ==== fails to load face occluder model from memory.");
    }
    return -1;
  }
  auto* object = new gx_render_object_t();
  object->mesh_entity.reset(new CMeshEntity(std::move(mesh), object));
  // Occluders of one handle share this program. The handle owns it and the object merely points to
  // it.
  object->occluder_shader = de3rido::FaceProgram(handle);
  object->projection = projection;
  if (package != nullptr) object->name = name;
  // Occluders live in their own list, so the object sort, ComputeSceneBounds and the shadow caster
  // loops do not see them. That is also why no bounds are computed here.
  handle->occluders.push_back(object);
  *out = object;
  return 0;
}

// A null node name counts as not found. It is replaced by a literal in the report, since passing
// null for %s is undefined.
GameObject* FindNode(MetaScene* scene, const char* node) {
  GameObject* found = node ? scene->FindGameObject(node) : nullptr;
  if (found == nullptr) {
    GX3D_REPORT("==== de3rido error ==== node with name %s not found in metascene.", node ? node : "(null)");
  }
  return found;
}

// An object over a scene node (taken over by the object).
void FillNodeObject(gx_render_object_t* object, GameObject* node, MetaScene* scene, const char* name,
                    gx_draw_callback_t callback, int projection, uint8_t lighting) {
  object->name = name;
  // A plain pointer: for a clone, owned_clone keeps the node alive, otherwise the node still
  // belongs to the scene's tree.
  object->game_object = node;
  // SortRenderObjects reads render_order through this pointer, so the scene must stay alive for as
  // long as the object is in the list.
  object->metascene = scene;
  object->draw_callback = callback;
  object->projection = projection;
  object->lighting = lighting;
}

}  // namespace

namespace de3rido {

// The caller's package as the cache's model layout (pointers borrowed).
// False when the material file is larger than the layout can say.
bool ToModelLayout(const gx_memory_pak_t& package, ModelLayout& layout, bool files_too) {
  layout.modelData = package.scene_data;
  layout.modelSize = package.scene_size;
  if (!files_too) return true;
  // The layout holds this size in 32 bits. Without the test a size of 4294967296 would be cast to
  // 0 and the material file would look empty.
  if (package.material_size > UINT32_MAX) return false;
  layout.sideData = package.material_data;
  layout.sideSize = static_cast<uint32_t>(package.material_size);
  for (const auto& image : package.images) {
    layout.images[image.first] = PackImage{image.second.pixels, image.second.width, image.second.height};
  }
  for (const auto& file : package.files) layout.files[file.first] = PackFile{file.second.data, file.second.size};
  return true;
}

// The legacy material of index 0 of the node's mesh renderer, else of its
// skinned renderer.
LegacyMaterial* NodeLegacyMaterial(GameObject* node) {
  // The plain renderer wins when a node has both. A node with neither gives null, which callers
  // have to test for.
  MeshRenderer* renderer = node->meshRenderer() ? node->meshRenderer() : node->skinnedRenderer();
  return renderer ? renderer->GetLegacyMaterial(0) : nullptr;
}

// Objects of scenes come first, by ascending render_order, followed by the objects without a
// scene. std::sort is not stable, so objects that compare equal have no fixed order among
// themselves.
void SortRenderObjects(gx_render_handle_t* handle) {
  std::sort(handle->render_objects.begin(), handle->render_objects.end(),
            [](const gx_render_object_t* a, const gx_render_object_t* b) {
              // True only when a has a scene and b has none. Two objects without a scene compare
              // as equal, which keeps the strict weak ordering std::sort needs.
              if (a->metascene == nullptr || b->metascene == nullptr) return a->metascene != nullptr && !b->metascene;
              return a->metascene->render_order < b->metascene->render_order;
            });
}

// Orders the scene list alone. After a render_order changes, render_objects needs its own sort as
// well.
void SortMetaScenes(gx_render_handle_t* handle) {
  std::sort(handle->scenes.begin(), handle->scenes.end(),
            [](const MetaScene* a, const MetaScene* b) { return a->render_order < b->render_order; });
}

// Picks one of eight programs from three yes/no choices: skinned, lit, and whether the material
// has a normal map. A mesh that is not ready is left untouched, and FinishLoadedObjects calls
// again once it is.
void SetLegacyMaterialPrograms(gx_render_handle_t* handle, CAssimpMesh* mesh, bool skinned, bool lit) {
  if (mesh == nullptr || !mesh->meshGroup || !mesh->IsReady()) return;
  CShaderMgr& shaders = *handle->shader_manager;
  for (LegacyMaterial* m : mesh->meshGroup->materials) {
    if (m == nullptr) continue;
    m->useLegacyLights = lit;
    // Decided per material, so one mesh can mix programs. A skinned, unlit mesh uses
    // GetSkinDiffSpecBumpEnvShader for a material with a normal map and GetSkinDiffSpecEnvShader
    // for one without.
    const bool bump = m->normalTexture != nullptr;
    if (lit) {
      m->program = skinned ? (bump ? shaders.GetSkinDiffSpecBumpEnvLightShader() : shaders.GetSkinDiffSpecEnvLightShader())
                           : (bump ? shaders.GetDiffSpecBumpEnvLightShader() : shaders.GetDiffSpecEnvLightShader());
    } else {
      m->program = skinned ? (bump ? shaders.GetSkinDiffSpecBumpEnvShader() : shaders.GetSkinDiffSpecEnvShader())
                           : (bump ? shaders.GetDiffSpecBumpEnvShader() : shaders.GetDiffSpecEnvShader());
    }
  }
}

// The box comes from the mesh buffers, the animated entity or the node tree, in that order of
// preference. A static mesh that is not ready returns early with the bounds unchanged, and
// ComputeSceneBounds skips an object while its box is invalid.
void ComputeRenderObjectBounds(gx_render_object_t* object) {
  if (!object->animated && object->mesh_entity) {
    const std::shared_ptr<CAssimpMesh>& mesh = object->mesh_entity->mesh();
    if (!mesh || !mesh->IsReady() || !mesh->meshGroup) return;
    for (MeshBuffer* buffer : mesh->meshGroup->meshes) {
      if (buffer == nullptr) continue;
      // The vertices are walked only when the buffer has no valid box yet; the result stays in the
      // buffer for later calls.
      if (!buffer->bounds.IsValid()) {
        for (const Vertex& v : buffer->vertices) {
          BoundingBox::Extend(buffer->bounds, Vec3(v.position[0], v.position[1], v.position[2]));
        }
      }
      // The union grows with each buffer: x ranges -1..1 and 0..3 give -1..3. It adds to the box
      // the object already has, whereas the two branches below replace it.
      BoundingBox::Merge(object->bounds, buffer->bounds);
    }
  } else if (object->animated_entity) {
    object->animated_entity->UpdateBoundingBox();
    object->bounds = object->animated_entity->bounding_box();
  } else if (object->game_object) {
    // Renderers pick their meshes lazily; the box needs them picked now.
    std::vector<MeshRenderer*> renderers;
    object->game_object->CollectMeshRenderers(renderers);
    object->game_object->CollectSkinnedMeshRenderers(renderers);
    for (MeshRenderer* r : renderers) r->GetSubMeshIndices();
    object->game_object->ComputeBounds();
    object->bounds = object->game_object->bounds;
  }
}

// Completes objects whose mesh was not ready at creation. It may be called repeatedly: an object
// keeps its flag until its mesh is ready, then is handled once.
void FinishLoadedObjects(gx_render_handle_t* handle) {
  for (gx_render_object_t* o : handle->render_objects) {
    if (!o->finish_when_ready) continue;
    CMeshEntity* entity = o->animated_entity ? o->animated_entity.get() : o->mesh_entity.get();
    if (entity == nullptr || !entity->mesh() || !entity->mesh()->IsReady()) continue;
    // Skinning is taken from the kind of entity that exists, not from the flags stored in the
    // object.
    SetLegacyMaterialPrograms(handle, entity->mesh().get(), o->animated_entity != nullptr, o->lighting != 0);
    // The list needs no new sort afterwards, because its order depends on scenes and not on
    // bounds.
    ComputeRenderObjectBounds(o);
    o->finish_when_ready = false;
  }
}

// Deletes the object, so the caller must already have taken it out of the handle's list.
void ReleaseRenderObject(gx_render_handle_t* handle, gx_render_object_t* object, bool release_package) {
  // Occluders from files have no name: the global package is not theirs.
  if (release_package && object->metascene == nullptr && !object->name.empty()) {
    handle->cache->ReleasePak(object->name);
  }
  // Face data is dropped while the object still exists, as both calls are given its pointer. A
  // handle without face3d skips them.
  if (object->face3d_avatar && handle->face3d) handle->face3d->RemoveFace3DData(object, kGxAllSlots);
  if (handle->face3d) handle->face3d->ForgetRenderObject(object);
  delete object;
}

}  // namespace de3rido

int gx_create_render_object(gx_render_handle_t* handle, gx_render_object_t** out, const char* path,
                            const char* name, gx_draw_callback_t callback, int projection, uint32_t flags,
                            uint8_t lighting) {
  return CreateModelObject(handle, out, path, nullptr, name, callback, projection, flags, lighting);
}

int gx_create_render_object_from_memory(gx_render_handle_t* handle, gx_render_object_t** out,
                                        const gx_memory_pak_t* package, const char* name,
                                        gx_draw_callback_t callback, int projection, uint32_t flags,
                                        uint8_t lighting) {
  // Handles only the null package. A null handle or out goes on to CreateModelObject, which
  // answers with -4.
  if (handle != nullptr && out != nullptr && package == nullptr) {
    *out = nullptr;
    return -1;
  }
  return CreateModelObject(handle, out, nullptr, package, name, callback, projection, flags, lighting);
}

int gx_create_render_object_from_metascene(gx_render_handle_t* handle, MetaScene* scene, gx_render_object_t** out,
                                           const char* node, gx_draw_callback_t callback, int projection,
                                           uint8_t lighting) {
  if (handle == nullptr || scene == nullptr) return -4;
  if (out == nullptr || node == nullptr || !de3rido::IsCameraIndex(projection)) return -1;
  // Unlike the model loaders, a name already in use succeeds here: the caller gets the existing
  // object, and the callback, projection and lighting passed in are ignored.
  if (gx_render_object_t* existing = FindObjectByName(handle, node)) {
    *out = existing;
    GX3D_REPORT("==== de3rido error ==== 3D object with the same name %s exists.\n", node);
    return 0;
  }
  GameObject* found = FindNode(scene, node);
  if (found == nullptr) return -1;
  // Set on the scene's own node, whereas gx_clone_metascene_node marks only its copy and leaves
  // the source node as it was.
  found->excluded = true;
  auto* object = new gx_render_object_t();
  FillNodeObject(object, found, scene, node, callback, projection, lighting);
  AddRenderObject(handle, object, out);
  return 0;
}

// There is no duplicate test, so one node can be cloned many times under the same name. The last
// parameter is unnamed and unused.
int gx_clone_metascene_node(gx_render_handle_t* handle, MetaScene* scene, gx_render_object_t** out, const char* node,
                            gx_draw_callback_t callback, int projection, uint8_t animated, uint8_t lighting,
                            const gx_memory_image_t* image, const char*) {
  if (handle == nullptr || scene == nullptr) return -4;
  if (out == nullptr || node == nullptr || !de3rido::IsCameraIndex(projection)) return -1;
  GameObject* found = FindNode(scene, node);
  if (found == nullptr) return -1;
  auto* object = new gx_render_object_t();
  // The object owns the copy, while game_object will point to the same node without owning it.
  object->owned_clone.reset(found->Clone());
  GameObject* clone = object->owned_clone.get();
  clone->excluded = true;
  // The image is optional: if it is null, has no pixels or has a zero size, the clone keeps the
  // texture it came with.
  if (image != nullptr && image->pixels != nullptr && image->width > 0 && image->height > 0) {
    object->owned_texture.reset(handle->cache->CreateTextureFromPixels(image->pixels, image->width, image->height, "",
                                                                       scene->need_mipmap, GL_CLAMP_TO_EDGE,
                                                                       GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR));
    LegacyMaterial* material = de3rido::NodeLegacyMaterial(clone);
    // The material receives a plain pointer and the object keeps ownership, so the texture must
    // not be released while the clone can still be drawn.
    if (material != nullptr && object->owned_texture) material->diffuseTexture = object->owned_texture.get();
  }
  FillNodeObject(object, clone, scene, node, callback, projection, lighting);
  object->animated = animated;
  AddRenderObject(handle, object, out);
  return 0;
}

int gx_load_face_occluder(gx_render_handle_t* handle, gx_render_object_t** out, const char* path, int projection) {
  return LoadOccluder(handle, out, path, nullptr, nullptr, projection);
}

int gx_load_face_occluder_from_memory(gx_render_handle_t* handle, gx_render_object_t** out,
                                      const gx_memory_pak_t* package, const char* name, int projection) {
  if (handle != nullptr && out != nullptr && package == nullptr) return -1;
  return LoadOccluder(handle, out, nullptr, package, name, projection);
}

int gx_destroy_render_object(gx_render_handle_t* handle, gx_render_object_t* object) {
  if (handle == nullptr || object == nullptr) return -1;
  // Clones share their node's name: the pointer says which one goes.
  auto it = std::find(handle->render_objects.begin(), handle->render_objects.end(), object);
  if (it == handle->render_objects.end()) {
    GX3D_REPORT("==== de3rido error ==== render object %p is not loaded in this handle", static_cast<void*>(object));
    return -1;
  }
  // Taken out of the list before the delete, so the list never holds a dangling pointer.
  handle->render_objects.erase(it);
  de3rido::ReleaseRenderObject(handle, object, true);
  return 0;
}

// Searches the occluder list only; an object from render_objects is reported as missing and gives
// -1.
int gx_remove_face_occluder(gx_render_handle_t* handle, gx_render_object_t* object) {
  if (handle == nullptr) return -2;
  if (object == nullptr) return -1;
  auto it = std::find(handle->occluders.begin(), handle->occluders.end(), object);
  if (it == handle->occluders.end()) {
    GX3D_REPORT("==== de3rido error ==== no occlude object to remove.");
    return -1;
  }
  handle->occluders.erase(it);
  de3rido::ReleaseRenderObject(handle, object, true);
  return 0;
}

int gx_remove_all_face_occluders(gx_render_handle_t* handle) {
  if (handle == nullptr) return -1;
  std::vector<gx_render_object_t*> occluders;
  // The swap empties the handle's list first, so it holds no deleted objects while the releases
  // run.
  occluders.swap(handle->occluders);
  for (gx_render_object_t* o : occluders) de3rido::ReleaseRenderObject(handle, o, true);
  return 0;
}

void gx_release_all_render_objects(gx_render_handle_t* handle) {
  if (handle == nullptr) return;
  std::vector<gx_render_object_t*> objects;
  objects.swap(handle->render_objects);
  for (gx_render_object_t* o : objects) de3rido::ReleaseRenderObject(handle, o, true);
  // Comes after the objects are gone, since their materials may still point to textures of the
  // cache.
  if (handle->cache) handle->cache->FreeBuiltinTextures();
}
