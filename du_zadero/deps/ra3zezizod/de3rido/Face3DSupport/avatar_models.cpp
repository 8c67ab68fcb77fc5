// Turning render objects into avatars: from model files, packages and scene
// nodes, with blend shapes from a file, from memory or from the model's own
// renderer.
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "de3rido/de3rido_avatar.h"
#include "de3rido/gx_memory_pak.h"
#include "face3d_support.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/game_object.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/meta_scene.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"

using namespace gxrender;

namespace {

constexpr uint32_t kAvatarImportFlags = 0x29b9209u;  // the import preset 1

// Avatar models load with preset 1's import flags; afterwards no flags.
class AvatarImportFlags {
 public:
  explicit AvatarImportFlags(gx_render_handle_t* handle) : handle_(handle) {
    handle_->cache->import_flags_override = kAvatarImportFlags;
  }
  ~AvatarImportFlags() { handle_->cache->import_flags_override = 0; }

 private:
  gx_render_handle_t* handle_;
};

// A static, lit model object from a file or a package, loaded with the
// avatar import flags; 0 or -1 (reported).
int LoadAvatarObject(gx_render_handle_t* handle, gx_render_object_t** out, const char* path,
                     const gx_memory_pak_t* package, bool from_memory, const char* name, int projection) {
  if (out == nullptr) return -1;
  int result;
  {
    AvatarImportFlags flags(handle);
    result = from_memory ? gx_create_render_object_from_memory(handle, out, package, name, nullptr, projection, 0, 1)
                     : gx_create_render_object(handle, out, path, name, nullptr, projection, 0, 1);
  }
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== gx_create_render_object failed,%d", result);
    return -1;
  }
  return 0;
}

gx_render_object_t* FindAvatarObjectByName(gx_render_handle_t* handle, const std::string& name) {
  for (gx_render_object_t* o : handle->render_objects) {
    if (o->name == name) return o;
  }
  return nullptr;
}

// A loaded model's mesh buffers and material records copied; the GL buffers
// are made again from the copied vertices when first drawn. Node tree,
// sub-mesh lists and path are the source's. A skinned model also keeps the
// imported scene (read only; the resource cache owns it for both) and its
// clips, and gets a skeleton animator of its own: skeleton instances and
// playback of the copy are its own.
std::shared_ptr<CAssimpMesh> CopyMeshAsset(CAssimpMesh& source) {
  auto copy = std::make_shared<CAssimpMesh>(source.resourceManager);
  copy->name = source.name;
  copy->package = source.package;
  copy->avatar = source.avatar;
  copy->modelPath = source.modelPath;
  copy->submeshMappings = source.submeshMappings;
  MeshGroup& group = *copy->meshGroup;
  for (const LegacyMaterial* m : source.meshGroup->materials) {
    group.materials.push_back(m ? new LegacyMaterial(*m) : nullptr);
  }
  for (const MeshBuffer* b : source.meshGroup->meshes) {
    MeshBuffer* c = nullptr;
    if (b != nullptr) {
      c = new MeshBuffer(b->use_32bit_indices != 0);
      c->primitive_mode = b->primitive_mode;
      c->vertices = b->vertices;
      c->rest_vertices = b->rest_vertices;
      c->indices = b->indices;
      c->material_index = b->material_index;
      c->bounds = b->bounds;
      c->draw_count = b->draw_count;
    }
    group.meshes.push_back(c);
  }
  {
    // A loader thread attaches a clip that finishes loading under this lock.
    std::lock_guard<std::mutex> lock(source.mutex);
    copy->scene = source.scene;
    copy->clips = source.clips;
    copy->clipIdsByName = source.clipIdsByName;
    copy->lastClipId = source.lastClipId;
  }
  if (source.animator && copy->scene) {
    if (SkeletonAnimatorFactory factory = GetSkeletonAnimatorFactory()) {
      copy->animator = factory(copy->scene, copy.get(), -1);
    }
  }
  return copy;
}

// The scene's key of an entity in one of its entity tables; empty when the
// scene does not own it.
template <typename Entity>
std::string EntityKey(const std::map<std::string, Entity*>& table, const CMeshEntity* entity) {
  for (const auto& entry : table) {
    if (entry.second == entity) return entry.first;
  }
  return std::string();
}

// The first renderer of `all` other than `self` that draws `entity`.
MeshRenderer* OtherUser(const std::vector<MeshRenderer*>& all, const MeshRenderer* self,
                        const CMeshEntity* entity) {
  for (MeshRenderer* other : all) {
    if (other != self && other->meshEntity == entity) return other;
  }
  return nullptr;
}

// Registers `own` in the scene under a name no document mesh has (documents
// name files, never with a newline), so the scene owns it like the shared one.
template <typename Entity, typename Add>
Entity* RegisterOwnEntity(std::unique_ptr<Entity> own, const std::string& key,
                          const std::string& node, Add add) {
  const std::string own_key = key + "\n" + node + "\n";
  for (int n = 0; !add(own_key + std::to_string(n), own.get()); ++n) {
  }
  return own.release();
}

// Copy on write for the avatar made from a scene node: the bake and every
// later fit write into the mesh buffers of the node's renderers (a skinned
// renderer's blend shapes into its entity's buffer at each draw), and a
// scene's renderers of one mesh name share one entity and its buffers. Each
// renderer of the subtree whose entity another renderer of the scene still
// draws gets an entity and buffers of its own (owned by the scene like the
// shared one); the others keep what they showed.
void TakeOwnMeshes(MetaScene* scene, GameObject* node) {
  std::vector<MeshRenderer*> all;
  for (GameObject* root : scene->roots) {
    for (GameObject* o : root->CollectSubtree(true)) {
      if (o->meshRenderer() != nullptr) all.push_back(o->meshRenderer());
      if (o->skinnedRenderer() != nullptr) all.push_back(o->skinnedRenderer());
    }
  }
  auto ready = [](const CMeshEntity* e) { return e && e->mesh() && e->mesh()->IsReady(); };
  for (GameObject* o : node->CollectSubtree(true)) {
    MeshRenderer* renderer = o->meshRenderer();
    CMeshEntity* entity = renderer ? renderer->meshEntity : nullptr;
    if (ready(entity) && OtherUser(all, renderer, entity) != nullptr) {
      const std::string key = EntityKey(scene->mesh_entities, entity);
      if (!key.empty()) {  // not the scene's: nobody to hand ownership to
        std::unique_ptr<CMeshEntity> own(
            new CMeshEntity(CopyMeshAsset(*entity->mesh()), entity->owner()));
        own->set_model_matrix(entity->model_matrix());
        if (entity->GetFaceMeshIndex() >= 0) own->SetFaceMeshIndex(entity->GetFaceMeshIndex());
        renderer->meshEntity = RegisterOwnEntity(
            std::move(own), key, o->name,
            [scene](const std::string& k, CMeshEntity* e) { return scene->AddMeshEntity(k, e); });
      }
    }
    auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(o->skinnedRenderer());
    auto* animated = skinned ? dynamic_cast<CAnimatedMeshEntity*>(skinned->meshEntity) : nullptr;
    if (!ready(animated)) continue;
    MeshRenderer* other = OtherUser(all, skinned, animated);
    if (other == nullptr) continue;
    const std::string key = EntityKey(scene->animated_entities, animated);
    if (key.empty()) continue;
    std::unique_ptr<CAnimatedMeshEntity> own(
        new CAnimatedMeshEntity(CopyMeshAsset(*animated->mesh()), animated->owner()));
    own->set_model_matrix(animated->model_matrix());
    if (animated->GetFaceMeshIndex() >= 0) own->SetFaceMeshIndex(animated->GetFaceMeshIndex());
    own->instanceTransform = animated->instanceTransform;
    own->boneLimit = animated->boneLimit;
    own->skinnedRenderer = skinned;
    // The shared entity plays and blends for a renderer that still draws it.
    if (animated->skinnedRenderer == skinned) {
      animated->skinnedRenderer = dynamic_cast<SkinnedMeshRenderer*>(other);
    }
    skinned->meshEntity = RegisterOwnEntity(
        std::move(own), key, o->name,
        [scene](const std::string& k, CAnimatedMeshEntity* e) {
          return scene->AddAnimatedEntity(k, e);
        });
  }
}

}  // namespace

namespace de3rido {

SkinnedMeshRenderer* BlendShapeRenderer(gx_render_object_t* object) {
  if (object == nullptr || object->game_object == nullptr) return nullptr;
  for (GameObject* o : object->game_object->CollectSubtree(true)) {
    auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(o->skinnedRenderer());
    if (skinned != nullptr && skinned->HasBlendShapes()) return skinned;
  }
  return nullptr;
}

int CreateAvatarModelFromMemory(CFace3DSupport* support, gx_render_object_t* object,
                                const gx_memory_file_t* blend_shapes) {
  if (object == nullptr) return -1;
  int result = -4;
  if (BlendShapeRenderer(object) != nullptr) {
    result = support->CreateFace3DDataFromCurrentResource(0, object);
  } else if (blend_shapes == nullptr || blend_shapes->data == nullptr) {
    GX3D_REPORT("==== de3rido error ==== mesh with blendshape not found: %s", object->name.c_str());
    return -4;
  } else {
    BlendShapeArrays arrays;
    result = ReadBlendShapeBlob(blend_shapes, &arrays);
    if (result == 0) {
      result = support->CreateFace3DDataFromArrays(0, object, arrays.vertices.data(), arrays.vertex_rows,
                                                   arrays.vertex_cols, arrays.indices.data(), arrays.index_rows,
                                                   arrays.index_cols);
    }
  }
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== CreateAvatarModelFromMemory failed,%d", result);
    return -4;
  }
  object->face3d_avatar = 1;
  return 0;
}

void BakeNodeTransformIntoMeshes(GameObject* node, const Mat4& parent) {
  if (node == nullptr) return;
  const Mat4 world = Mat4::Multiply(parent, node->GetLocalMatrix());
  const Mat4 inverse = Mat4::Inverse(world);
  bool finite = true;
  for (int i = 0; i < 16; ++i) finite = finite && std::isfinite(inverse[i]);
  // Q = upper 3x3 of the inverse's transpose; a singular W keeps the
  // directions as they are instead of writing NaN.
  auto turn = [&](float* v) {
    if (!finite) return;
    Vec3 out(inverse(0, 0) * v[0] + inverse(1, 0) * v[1] + inverse(2, 0) * v[2],
             inverse(0, 1) * v[0] + inverse(1, 1) * v[1] + inverse(2, 1) * v[2],
             inverse(0, 2) * v[0] + inverse(1, 2) * v[1] + inverse(2, 2) * v[2]);
    const float length = std::sqrt(Vec3::Dot(out, out));
    if (length > 0.0f) out /= length;
    v[0] = out.x, v[1] = out.y, v[2] = out.z;
  };
  MeshRenderer* renderer = node->meshRenderer();
  CMeshEntity* entity = renderer ? renderer->GetMeshEntity() : nullptr;
  std::shared_ptr<SubmeshMapping> selection = entity ? renderer->GetSubMeshIndices() : nullptr;
  const std::shared_ptr<CAssimpMesh>& asset = entity ? entity->mesh() : std::shared_ptr<CAssimpMesh>();
  if (selection && asset && asset->meshGroup) {
    const std::vector<MeshBuffer*>& buffers = asset->meshGroup->meshes;
    for (int index : selection->meshIndices) {
      if (index < 0 || size_t(index) >= buffers.size() || buffers[index] == nullptr) continue;
      MeshBuffer* buffer = buffers[index];
      for (Vertex& v : buffer->vertices) {
        const float* p = v.position;
        const float x = world[0] * p[0] + world[4] * p[1] + world[8] * p[2] + world[12];
        const float y = world[1] * p[0] + world[5] * p[1] + world[9] * p[2] + world[13];
        const float z = world[2] * p[0] + world[6] * p[1] + world[10] * p[2] + world[14];
        v.position[0] = x, v.position[1] = y, v.position[2] = z;
        turn(v.normal);
        turn(v.tangent);
        turn(v.bitangent);
      }
      buffer->bounds.Reset();
      buffer->vertex_buffer.UpdateContent(0, int64_t(buffer->vertices.size() * sizeof(Vertex)),
                                          buffer->vertices.data());
    }
  }
  for (GameObject* child : node->children()) BakeNodeTransformIntoMeshes(child, world);
}

gx_render_object_t* CreateRenderObjectFromMetasceneNode(gx_render_handle_t* handle, MetaScene* scene,
                                                        const char* node, bool bake) {
  if (handle == nullptr || scene == nullptr || node == nullptr) return nullptr;
  const std::string name = scene->name + node;
  if (gx_render_object_t* existing = FindAvatarObjectByName(handle, name)) {
    GX3D_REPORT("==== de3rido error ==== 3D object with the same name %s exists.\n", name.c_str());
    return existing;
  }
  GameObject* found = scene->FindGameObject(node);
  if (found == nullptr) {
    GX3D_REPORT("==== de3rido error ==== node with name %s not found in metascene.", node);
    return nullptr;
  }
  TakeOwnMeshes(scene, found);
  if (bake) {
    BakeNodeTransformIntoMeshes(found, Mat4::Identity());
    found->ResetTransformRecursive();
  }
  found->excluded = true;
  auto* object = new gx_render_object_t();
  object->game_object = found;
  object->metascene = scene;
  object->name = name;
  object->projection = 1;
  object->lighting = 1;
  ComputeRenderObjectBounds(object);
  handle->render_objects.push_back(object);
  SortRenderObjects(handle);
  return object;
}

}  // namespace de3rido

int gx_create_avatar_model(gx_render_handle_t* handle, const char* model_path, const char* blend_shape_path,
                           const char* name, gx_render_object_t** out, int projection) {
  if (handle == nullptr) return -2;
  if (LoadAvatarObject(handle, out, model_path, nullptr, false, name, projection) != 0) return -1;
  CFace3DSupport* support = Face3DSupportOf(handle);
  const int result = support ? support->CreateAvatarModel(blend_shape_path, 0, *out) : -2;
  if (result != 0) {
    *out = nullptr;
    GX3D_REPORT("==== de3rido error ==== CreateAvatarModel failed,%d", result);
    return -4;
  }
  (*out)->face3d_avatar = 1;
  return 0;
}

int gx_create_avatar_model_from_memory(gx_render_handle_t* handle, const gx_memory_pak_t* package,
                                       const gx_memory_file_t* blend_shapes, const char* name,
                                       gx_render_object_t** out, int projection) {
  if (handle == nullptr) return -6;
  if (LoadAvatarObject(handle, out, nullptr, package, true, name, projection) != 0) return -1;
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (support == nullptr) return -4;
  return de3rido::CreateAvatarModelFromMemory(support, *out, blend_shapes);
}

int gx_face3d_create_avatar_model_from_metascene(gx_render_handle_t* handle, MetaScene* scene, const char* node,
                                                 const gx_memory_file_t* blend_shapes, gx_render_object_t** out,
                                                 int mode, int projection) {
  if (handle == nullptr || scene == nullptr || out == nullptr) return -4;
  gx_render_object_t* object = de3rido::CreateRenderObjectFromMetasceneNode(handle, scene, node, mode != 2);
  if (object == nullptr) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_create_avatar_model_from_metascene failed.");
    return -1;
  }
  *out = object;
  object->projection = projection;
  scene->self_update = true;
  scene->render_order = 0;
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (support == nullptr) return -4;
  return de3rido::CreateAvatarModelFromMemory(support, object, blend_shapes);
}

int gx_attach_avatar_model(gx_render_handle_t* handle, const char* blend_shape_path, gx_render_object_t* object) {
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (handle == nullptr || object == nullptr) return -6;
  const int result = support ? support->CreateAvatarModel(blend_shape_path, 0, object) : -2;
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== CreateAvatarModel failed,%d", result);
    return -4;
  }
  object->face3d_avatar = 1;
  return 0;
}

int gx_attach_avatar_model_from_object(gx_render_handle_t* handle, const void*, gx_render_object_t* object) {
  CFace3DSupport* support = Face3DSupportOf(handle);
  if (handle == nullptr || object == nullptr) return -6;
  if (de3rido::BlendShapeRenderer(object) == nullptr) {
    GX3D_REPORT("==== de3rido error ==== no blendshapes found in input object: %s", object->name.c_str());
    return -4;
  }
  const int result = support ? support->CreateFace3DDataFromCurrentResource(0, object) : -2;
  if (result != 0) {
    GX3D_REPORT("==== de3rido error ==== CreateAvatarModelFromMemory failed,%d", result);
    return -4;
  }
  object->face3d_avatar = 1;
  return 0;
}
