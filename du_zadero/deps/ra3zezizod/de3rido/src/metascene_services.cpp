// Loaded scenes: loading from files and packages, release after their
// assets are ready, activity, particles, texture replacement, lights and
// GL feature questions.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "FacePinchSupport/face_pinch_support.h"
#include "de3rido/de3rido.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/engine_common.h"
#include "gxrender/game_object.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/meta_scene.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"
#include "gxrender/texture.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

constexpr char kSceneSuffix[] = ".metascene";

// Scene names act as the key of handle->scenes. LoadScene asks here before it loads, so one name
// never gets a second scene through it. The comparison is exact and case matters; nullptr means
// the name is free.
MetaScene* FindSceneByName(gx_render_handle_t* handle, const std::string& name) {
  for (MetaScene* s : handle->scenes) {
    if (s->name == name) return s;
  }
  return nullptr;
}

// Both public loaders end here, and a null package means "read from path". *scene is read as well
// as written, so the caller must pass in either nullptr or a scene that is still alive. The result
// is 0 with *scene set, -4 for a null handle or scene slot, -1 for a missing name or an unusable
// source, or else the status of the failed load.
int LoadScene(gx_render_handle_t* handle, MetaScene** scene, const char* path, const gx_memory_pak_t* package,
              const char* name, uint8_t primary) {
  if (handle == nullptr || scene == nullptr) return -4;
  if (name == nullptr) return -1;
  // A name that is already loaded is answered with the existing scene, and neither path nor
  // package is looked at. No count of users is kept, so two callers can hold the same pointer and
  // a release by one ends it for both.
  if (MetaScene* loaded = FindSceneByName(handle, name)) {
    *scene = loaded;
    return 0;
  }
  // The scene being replaced goes first, which can block for as long as gx_release_metascene
  // waits. It goes even if the new load then fails, and in that case the caller is left with a
  // null *scene.
  if (*scene != nullptr) {
    gx_release_metascene(handle, *scene);
    *scene = nullptr;
  }
  ModelLayout layout;
  if (package == nullptr) {
    if (path == nullptr || std::strlen(path) < std::strlen(kSceneSuffix) || !std::strstr(path, kSceneSuffix)) {
      return -1;
    }
  } else if (package->scene_data == nullptr || package->scene_size == 0) {
    GX3D_REPORT("==== de3rido error ==== metascene %s: the package holds no scene document.", name);
    return -1;
  } else if (!de3rido::ToModelLayout(*package, layout, true)) {
    return -1;
  }
  CCacheResourceManager& cache = *handle->cache;
  // The pak name is set for the duration of the load and cleared below. Because std::exception is
  // caught in between, ClearCurrentPak is reached after such a throw too.
  cache.SetCurrentPak(name);
  int status = 0;
  MetaScene* loaded = nullptr;
  try {
    // Exactly one source is handed over: a layout with an empty path, or a null layout with the
    // path. The light table and both light counters are the handle's own, so a load can write to
    // them directly.
    loaded = cache.LoadMetaScene(package ? &layout : nullptr, package ? std::string() : std::string(path), name,
                                 handle->lights, &handle->directional_light_count, &handle->point_light_count,
                                 &status, primary != 0);
  } catch (const std::exception& e) {
    GX3D_REPORT("==== de3rido error ==== metascene load threw: %s", e.what());
    // A status set before the throw is more precise and is kept; -4 only fills in when it is still
    // 0.
    status = status ? status : -4;
    loaded = nullptr;
  }
  cache.ClearCurrentPak();
  if (loaded == nullptr) {
    // Nothing of a failed scene may stay filed under its name, and a load
    // that made no scene never reports success.
    cache.ReleasePak(name);
    return status != 0 ? status : -1;
  }
  // The name has to be set before the scene is used any further: FindSceneByName compares it, and
  // DestroyScene passes it to ReleasePak to find the package again.
  loaded->name = name;
  handle->scenes.push_back(loaded);
  de3rido::SortMetaScenes(handle);
  // DestroyScene makes the matching call with true before it deletes the scene, so
  // handle->colliders does not keep colliders of a dead scene.
  loaded->RegisterDynamicBoneColliders(handle->colliders, false);
  // A new scene can only turn this flag on, so an "or" is enough here. Release has to look at all
  // remaining scenes instead.
  handle->particle_scenes = handle->particle_scenes || loaded->HasParticleSystems();
  *scene = loaded;
  return 0;
}

// Mipmaps when the context is beyond GL 2 or both sides are powers of two.
bool WantsMipmaps(gx_render_handle_t* handle, int width, int height) {
  // Core OpenGL ES 2 has no mipmaps for sizes that are not powers of two. On a version 2 context
  // 512 x 256 gets them and 640 x 480 does not; from version 3 on both do.
  if (handle->extensions && handle->extensions->GetMajorVersion() > 2) return true;
  return IsPowerOfTwo(static_cast<uint32_t>(width)) && IsPowerOfTwo(static_cast<uint32_t>(height));
}

bool UsablePixels(const gx_memory_image_t* pixels) {
  return pixels != nullptr && pixels->pixels != nullptr && pixels->width > 0 && pixels->height > 0;
}

// The pixels are declared as RGBA with one byte per channel, so a 640 x 480 picture means 640 *
// 480 * 4 = 1228800 bytes. The casts to unsigned rely on the callers having refused sizes below 1.
void UploadPixels(gx_render_handle_t* handle, CTexture* texture, const gx_memory_image_t& pixels) {
  texture->Upload(static_cast<uint32_t>(pixels.width), static_cast<uint32_t>(pixels.height), GL_RGBA,
                  GL_UNSIGNED_BYTE, GL_RGBA, pixels.pixels, WantsMipmaps(handle, pixels.width, pixels.height), 0, 0);
}

// Every sub-mesh of the entity's model whose material has a texture.
void UploadToEntityMeshes(gx_render_handle_t* handle, CMeshEntity* entity, const gx_memory_image_t& pixels) {
  const std::shared_ptr<CAssimpMesh>& mesh = entity->mesh();
  // A model that is still loading is skipped without an error. The caller has to send the picture
  // again once the object is ready.
  if (!mesh || !mesh->IsReady() || !mesh->meshGroup) return;
  const std::vector<LegacyMaterial*>& materials = mesh->meshGroup->materials;
  for (MeshBuffer* buffer : mesh->meshGroup->meshes) {
    // The index comes from the mesh data and is checked before use, the negative case first
    // because the cast to size_t would turn it into a huge number. Sub-meshes that share a
    // material upload to the same texture repeatedly.
    if (buffer == nullptr || buffer->material_index < 0 ||
        static_cast<size_t>(buffer->material_index) >= materials.size()) {
      continue;
    }
    LegacyMaterial* material = materials[buffer->material_index];
    if (material != nullptr && material->diffuseTexture != nullptr) {
      UploadPixels(handle, material->diffuseTexture, pixels);
    }
  }
}

}  // namespace

int gx_load_metascene(gx_render_handle_t* handle, MetaScene** scene, const char* path, const char* name,
                      uint8_t primary) {
  return LoadScene(handle, scene, path, nullptr, name, primary);
}

int gx_load_metascene_from_memory(gx_render_handle_t* handle, const gx_memory_pak_t* package, MetaScene** scene,
                                  const char* name, uint8_t primary) {
  // LoadScene would take a null package for a load by path, and might release the old *scene
  // before refusing it. A null handle or scene is let through so that LoadScene answers with its
  // own -4.
  if (handle != nullptr && scene != nullptr && package == nullptr) return -1;
  return LoadScene(handle, scene, nullptr, package, name, primary);
}

// Blocks the calling thread until the scene's assets are ready, at most 100 sleeps of 100 ms,
// which is 10 seconds. A ready scene costs no sleep. After a timeout the scene is left untouched
// in handle->scenes, so the call can be repeated later.
int gx_release_metascene(gx_render_handle_t* handle, MetaScene* scene) {
  if (handle == nullptr || scene == nullptr) return -1;
  for (int sleeps = 0; !scene->IsReady() && sleeps < 100; ++sleeps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!scene->IsReady()) {
    GX3D_REPORT("==== de3rido error ==== metascene asset NOT ready after wait 10s: %s, memory may LEAKS",
                scene->name.c_str());
    return -4;
  }
  gx_destroy_metascene(handle, scene);
  // Other scenes may still have particles, so the flag is worked out anew, after the scene has
  // left handle->scenes.
  handle->particle_scenes = std::any_of(handle->scenes.begin(), handle->scenes.end(),
                                        [](const MetaScene* s) { return s->HasParticleSystems(); });
  return 0;
}

// Does not wait for loading to finish, unlike gx_release_metascene, and releases the scene's
// package along with it.
int gx_destroy_metascene(gx_render_handle_t* handle, MetaScene* scene) {
  if (handle == nullptr || scene == nullptr) return -1;
  de3rido::DestroyScene(handle, scene, true);
  return 0;
}

namespace de3rido {

// Whatever refers to the scene goes before the scene itself: manipulators, render objects on its
// nodes, package, colliders, list entry, then the delete. Handle teardown passes release_package
// as false, because the whole cache is dropped shortly afterwards.
void DestroyScene(gx_render_handle_t* handle, MetaScene* scene, bool release_package) {
  for (FacePinchSupport* support : handle->pinch_supports) ReleaseSceneManipulators(support, scene);
  std::vector<gx_render_object_t*> doomed;
  auto& objects = handle->render_objects;
  for (auto it = objects.begin(); it != objects.end();) {
    // Only objects standing on a node of this scene are taken. They leave handle->render_objects
    // first and are released in a second pass, so the list is not being walked while
    // ReleaseRenderObject runs.
    if ((*it)->game_object != nullptr && (*it)->metascene == scene) {
      doomed.push_back(*it);
      it = objects.erase(it);
    } else {
      ++it;
    }
  }
  for (gx_render_object_t* o : doomed) de3rido::ReleaseRenderObject(handle, o, false);
  if (release_package) handle->cache->ReleasePak(scene->name);
  scene->RegisterDynamicBoneColliders(handle->colliders, true);
  auto it = std::find(handle->scenes.begin(), handle->scenes.end(), scene);
  // An unlisted scene is only reported; it is deleted all the same.
  if (it == handle->scenes.end()) {
    GX3D_REPORT("==== de3rido error ==== metascene: %s not found in handle.", scene->name.c_str());
  } else {
    handle->scenes.erase(it);
  }
  delete scene;
}

}  // namespace de3rido

int gx_release_all_metascenes(gx_render_handle_t* handle) {
  if (handle == nullptr) return -2;
  // Works on a copy, since each release erases from handle->scenes. The wait applies per scene,
  // and the result is 0 even when some scene timed out and stayed.
  std::vector<MetaScene*> scenes(handle->scenes);
  for (MetaScene* s : scenes) gx_release_metascene(handle, s);
  return 0;
}

int gx_set_metascene_active(gx_render_handle_t* handle, MetaScene* scene, uint8_t active) {
  if (handle == nullptr || scene == nullptr) return -1;
  scene->active = active != 0;
  return 0;
}

int gx_is_metascene_ready(gx_render_handle_t* handle, MetaScene* scene) {
  if (handle == nullptr || scene == nullptr) return 0;
  return scene->IsReady() ? 1 : 0;
}

// The handle plays no part. A null scene, a null node name and an unknown node all give -4.
int gx_set_metascene_node_active(gx_render_handle_t*, MetaScene* scene, const char* node, uint8_t active) {
  GameObject* found = (scene && node) ? scene->FindGameObject(node) : nullptr;
  if (found == nullptr) return -4;
  found->active = active != 0;
  return 0;
}

// Reads the flag that load and release maintain, without walking the scenes.
int gx_has_particle_metascene(gx_render_handle_t* handle) { return handle && handle->particle_scenes ? 1 : 0; }

int gx_metascene_has_particles(MetaScene* scene) { return scene && scene->HasParticleSystems() ? 1 : 0; }

// The first argument is ignored: the switch is not kept per handle.
void gx_set_particles_enabled(void*, uint8_t value) { SetParticlesEnabled(value != 0); }

uint8_t gx_get_particles_enabled() { return ParticlesEnabled() ? 1 : 0; }

int gx_update_metascene_node_texture(gx_render_handle_t* handle, MetaScene* scene, const char* node,
                                     const gx_memory_image_t* pixels) {
  if (handle == nullptr || scene == nullptr || pixels == nullptr || pixels->pixels == nullptr) return -4;
  if (pixels->width < 1 || pixels->height < 1 || node == nullptr) return -1;
  GameObject* found = scene->FindGameObject(node);
  if (found == nullptr) {
    GX3D_REPORT("==== de3rido error ==== node with name %s not found in metascene.", node);
    return -1;
  }
  LegacyMaterial* material = de3rido::NodeLegacyMaterial(found);
  // A node without a diffuse texture is no error: nothing is uploaded and the result is 0.
  if (material == nullptr || material->diffuseTexture == nullptr) return 0;
  UploadPixels(handle, material->diffuseTexture, *pixels);
  return 0;
}

int gx_update_render_object_texture(gx_render_handle_t* handle, gx_render_object_t* object,
                                    const gx_memory_image_t* pixels) {
  if (handle == nullptr || object == nullptr) return -1;
  if (!UsablePixels(pixels)) return 0;
  // The first matching kind wins: animated model, then plain model, then scene node. A plain model
  // counts only without a game object; with one, just that node's material is updated. The result
  // is 0 even if no texture was found.
  if (object->animated && object->animated_entity) {
    UploadToEntityMeshes(handle, object->animated_entity.get(), *pixels);
  } else if (object->mesh_entity && object->game_object == nullptr) {
    UploadToEntityMeshes(handle, object->mesh_entity.get(), *pixels);
  } else if (object->game_object) {
    LegacyMaterial* material = de3rido::NodeLegacyMaterial(object->game_object);
    if (material != nullptr && material->diffuseTexture != nullptr) {
      UploadPixels(handle, material->diffuseTexture, *pixels);
    }
  }
  return 0;
}

void gx_set_environment_color(gx_render_handle_t* handle, const float rgba[4]) {
  if (handle == nullptr || rgba == nullptr) return;
  for (int i = 0; i < 4; ++i) handle->environment_color[i] = rgba[i];
}

// Valid indices run from 0 to kLightTableSize - 1. LoadScene hands the same table to the scene
// loader, so a later load can replace what is set here.
int gx_set_light_position(gx_render_handle_t* handle, int light, float x, float y, float z) {
  if (handle == nullptr) return -2;
  if (light < 0 || light >= kLightTableSize) return -1;
  float* p = handle->lights[light].position;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return 0;
}

int gx_set_light_colors(gx_render_handle_t* handle, int light, const float diffuse[4], const float specular[4]) {
  if (handle == nullptr) return -2;
  if (light < 0 || light >= kLightTableSize || diffuse == nullptr || specular == nullptr) return -1;
  LightRecord& r = handle->lights[light];
  for (int i = 0; i < 4; ++i) {
    r.diffuse[i] = diffuse[i];
    r.specular[i] = specular[i];
  }
  // Drops any intensity the slot held before, for instance from a loaded scene.
  r.intensity = 1.0f;
  return 0;
}

int gx_has_gl_extension(gx_render_handle_t* handle, const char* name) {
  // A null handle answers 1, while a null name answers 0.
  if (handle == nullptr) return 1;
  return name && handle->extensions->HasExtension(name) ? 1 : 0;
}

int gx_is_multisample_supported(gx_render_handle_t* handle) {
  if (handle == nullptr || !handle->multisample) return 0;
  // Multisampling must have been asked for at creation (flag bit 5). OpenGL ES 3 has multisampled
  // framebuffers in its core, so the version text is enough there; an ES 2 context needs the Apple
  // extension.
  const bool es3 = handle->extensions->GetVersionText().find("OpenGL ES 3") != std::string::npos;
  return es3 || handle->extensions->HasExtension("GL_APPLE_framebuffer_multisample") ? 1 : 0;
}
