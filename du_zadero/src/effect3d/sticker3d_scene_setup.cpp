// Scene set-up of the 3D renderer: a package's metascene and render objects
// (or a legacy module's own model), its occluders and lights, made lazily
// from the render of each instance; in asynchronous mode repeated every
// frame until everything is ready, never waiting.
#include <cmath>

#include "de3rido/de3rido_avatar.h"
#include "de3rido/frame_extras.h"
#include "effect/package/zip_manager.h"
#include "effect3d/avatar_drive_math.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/scene3d_modules.h"
#include "resources/builtin_resource_store.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/inside_base3d_module.h"
#include "effect3d/sticker3d_renderer.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Values of moduleType() that get their own treatment below: 12 loads cube faces and may go
// without a model, 9 is made by createAvatar, and 23 gets face-mesh data before its object is
// stored.
constexpr int32_t kSetupSkyBoxType = 12;
constexpr int32_t kSetupAvatarType = 9;
constexpr int32_t kSetupFaceMeshType = 23;

// The types that may bring a legacy model or, on a foot, a trousers occluder. The number alone
// does not prove the class, so callers also check the cast to GXInside3DStickerModule.
bool IsStickerLikeType(int32_t type) { return type == 7 || type == 18 || type == 26 || type == 27; }

}  // namespace

// True once the metascene handle exists, which in asynchronous mode does not yet mean the engine
// has finished with it; callers ask gx_is_metascene_ready for that. setupScene and createModels
// both call this in one render, and once the handle is there the second call is only a lookup.
bool Sticker3DRenderer::ensureMetascene(GXInsideBase3DModule* module, GX3DPackage* package,
                                        PackageScene& scene) {
  // emplace leaves existing entries alone, so repeating this never overwrites an object already
  // made. The null entries matter: they mark models still to be made, and setupScene keeps the
  // package data while one of them is left.
  for (const std::string& name : package->modelNames()) scene.objects.emplace(name, nullptr);
  if (scene.metascene) return true;
  GX3DResourceManager* resources = package->resourceManager();
  // Data not there yet is no error: nothing is recorded, and the next render asks again.
  if (!resources || !resources->pollAsyncLoad()) return false;
  auto* avatar = dynamic_cast<GXInsideAvatarModule*>(module);
  // The preset is state of the shared handle, not an argument of the load, so it is set just
  // before the call and put back to 0 right after it, ahead of the error check. Otherwise a failed
  // avatar load would leave it on for the next package.
  if (avatar) gx_set_model_postprocess_preset(handle_, avatar->modelBlendShapes() != 0 ? 2 : 1);
  gx_memory_pak_t copy = resources->memoryPak();
  const int code =
      gx_load_metascene_from_memory(handle_, &copy, &scene.metascene, package->packageName().c_str(), 1);
  if (avatar) gx_set_model_postprocess_preset(handle_, 0);
  // The handle is cleared even if the engine filled it while reporting an error, because a
  // non-null value would make the next call return true at once.
  if (code != 0 || !scene.metascene) {
    DZ_LOGE("load metascene to gx3d failed: %d", code);
    scene.metascene = nullptr;
    return false;
  }
  return true;
}

// Makes whatever the module still lacks. True means there is nothing left to try, not that an
// object exists: a package without a metascene also returns true. False means either wait for data
// or a recorded failure, and failedImports tells the two apart on the next render.
bool Sticker3DRenderer::createModels(GXInsideBase3DModule* module, GX3DPackage* package,
                                     PackageScene& scene) {
  const int32_t type = module->moduleType();
  const std::string& name = module->getName();
  const uint8_t lighting = package->lightSet().enabled ? 1 : 0;
  auto* sticker = dynamic_cast<GXInside3DStickerModule*>(module);
  // A legacy model comes from the module's own data and needs no metascene, so this branch stands
  // before the metascene checks.
  if (IsStickerLikeType(type) && sticker && sticker->isLegacyModel()) {
    GX3DResourceManager& own = module->resourceManager();
    if (!own.pollAsyncLoad()) return false;
    if (scene.failedImports.count(name)) return false;
    gx_memory_pak_t copy = own.memoryPak();
    gx_render_object_t* object = nullptr;
    const int code = gx_create_render_object_from_memory(
        handle_, &object, &copy, name.c_str(), nullptr, module->projectionType(),
        sticker->hasSkinAnimation() ? 1u : 0u, lighting);
    // Released whether or not the import worked; a failed name goes into failedImports, so the
    // emptied data is not read again.
    if (!asyncLoading_) own.release(true);
    if (code != 0 || !object) {
      // All data were there: the import will not succeed on the next frame.
      DZ_LOGE("create 3DSticker render object #%s# failed: %d", name.c_str(), code);
      scene.failedImports.insert(name);
      return false;
    }
    // Stored under the module's name, which is where setupScene looks before it calls createModels
    // again.
    scene.objects[name] = object;
    scene.legacyModels.insert(name);
    return true;
  }
  if (package->hasNoMetaScene()) {
    // A model named by "name" is a node of the package's metascene: without
    // one nothing is drawn (the sky box has no model).
    if (type != kSetupSkyBoxType && scene.failedImports.insert(name).second)
      DZ_LOGE("3D model #%s# is named as a metascene node, but the package has no metaScenePath", name.c_str());
    return true;
  }
  if (!ensureMetascene(module, package, scene)) return false;
  // A handle alone is not enough here: objects are taken from the metascene only once the engine
  // reports it ready.
  if (asyncLoading_ && !gx_is_metascene_ready(handle_, scene.metascene)) return false;
  // An avatar makes only its own object and skips the loop below, which makes the package's other
  // models for the remaining kinds.
  if (type == kSetupAvatarType) return createAvatar(module, package, scene);
  // A model that fails keeps only its own module from showing: the package's
  // other models are still made.
  bool ownFailed = false;
  // One module's render makes the models of the whole package, with that module's projection type.
  // For example, with models A and B where A fails, the render for B still returns true, while the
  // one for A returns false.
  for (const std::string& model : package->modelNames()) {
    // A reference into the map, so the assignment at the end of the loop body fills the scene's
    // entry.
    gx_render_object_t*& slot = scene.objects[model];
    if (slot) continue;
    if (scene.failedImports.count(model)) {
      ownFailed = ownFailed || model == name;
      continue;
    }
    gx_render_object_t* object = nullptr;
    const int code = gx_create_render_object_from_metascene(
        handle_, scene.metascene, &object, model.c_str(), nullptr, module->projectionType(), lighting);
    if (code != 0 || !object) {
      DZ_LOGE("create 3DSticker render object #%s# failed: %d", model.c_str(), code);
      scene.failedImports.insert(model);
      ownFailed = ownFailed || model == name;
      continue;
    }
    if (type == kSetupFaceMeshType) prepareFaceMeshObject(module, object);
    // A new object starts hidden on every slot, so it is not drawn at a default position before a
    // placement shows it.
    gx_set_render_object_visibility(handle_, object, 0, kGxAllSlots);
    slot = object;
  }
  if (ownFailed) return false;
  if (IsStickerLikeType(type) && module->positionType() == FOOT && sticker) {
    // The occluder is replaced: whichever package had it no longer does.
    for (auto& other : scenes_) other.second.ownsTrousersOccluder = false;
    if (!loadTrousersOccluder(module, package, sticker->trousersOccluder())) return false;
    // A true return above does not promise an occluder: the module may name no file, or the file
    // may be unreadable. The flag therefore follows the pointer.
    scene.ownsTrousersOccluder = trousersOccluder_ != nullptr;
  }
  // Only synchronous loading may drop the package data here. In asynchronous mode the engine's
  // loader threads may still be reading it, and setupScene releases it later.
  if (!asyncLoading_ && package->resourceManager()) package->resourceManager()->release(true);
  return true;
}

// Replaces the renderer's single trousers occluder. The old one goes first, so an empty file name
// simply leaves none. An unreadable file is logged but still returns true, so the foot model shows
// without occlusion; only a refusal by the engine returns false.
bool Sticker3DRenderer::loadTrousersOccluder(GXInsideBase3DModule* module, GX3DPackage* package,
                                             const std::string& file) {
  if (trousersOccluder_) {
    gx_remove_face_occluder(handle_, trousersOccluder_);
    trousersOccluder_ = nullptr;
  }
  if (file.empty()) return true;
  const std::string path = module->getPackageName() + "/" + file;
  ZipManager* store = package->resourceManager() ? package->resourceManager()->store() : nullptr;
  ZipManager::BufferPtr bytes;
  if (!store || !store->ExtractFile(path, bytes, false) || !bytes || !bytes->data) {
    DZ_LOGE("unzip file failed: %s", path.c_str());
    return true;
  }
  // The pak only points into the extracted buffer, so bytes has to outlive the load call.
  gx_memory_pak_t pak;
  pak.scene_data = bytes->data;
  pak.scene_size = bytes->size;
  if (gx_load_face_occluder_from_memory(handle_, &trousersOccluder_, &pak, "pants_occlude", 1) != 0 ||
      !trousersOccluder_) {
    trousersOccluder_ = nullptr;
    DZ_LOGE("create trousers occluder obj failed.");
    return false;
  }
  return true;
}

// Turns the light positions about the z axis by the frame's rotation; depth and colours stay as
// they are. With rotation 1 the angle is 270 degrees, so cosine is about 0 and sine about -1, and
// a light at (1, 0, z) moves to (0, -1, z).
void Sticker3DRenderer::applyLights(const GXLightSet& lights, int32_t rotation) {
  gx_set_environment_color(handle_, lights.ambient.data());
  // The factor turns degrees into radians. Rotation 0 gives 360 degrees, which leaves positions
  // unchanged but for rounding.
  const float theta = (360.0f - 90.0f * static_cast<float>(rotation)) * 0.017453292f;
  const float c = std::cos(theta), s = std::sin(theta);
  // At most four lights are handed over; further entries in the package are ignored.
  const size_t count = lights.lights.size() < 4 ? lights.lights.size() : 4;
  for (size_t i = 0; i < count; ++i) {
    const GXLight& light = lights.lights[i];
    const float x = light.position[0], y = light.position[1];
    gx_set_light_position(handle_, static_cast<int>(i), x * c - y * s, x * s + y * c, light.position[2]);
    gx_set_light_colors(handle_, static_cast<int>(i), light.diffuse.data(), light.specular.data());
  }
}

// Runs at the start of setupScene, before models are made, so on the render that first creates the
// model it returns early and the sequence starts with the next one.
void Sticker3DRenderer::updateTextureSequence(GXRenderInstance* instance,
                                              GXInsideBase3DModule* module, int32_t packageId,
                                              int32_t frameIndex) {
  auto* sticker = dynamic_cast<GXInside3DStickerModule*>(module);
  if (!sticker || module->moduleType() != 7 || sticker->sequenceLength() <= 0 ||
      sticker->texAnimNodeName().empty())
    return;
  const auto scene = scenes_.find(packageId);
  // find instead of sceneOf or the index operator, which would add an empty scene for a package
  // that has none.
  if (scene == scenes_.end() || !scene->second.metascene) return;
  const auto model = scene->second.objects.find(module->getName());
  if (model == scene->second.objects.end() || !model->second) return;
  int32_t key = 0;
  // The key says whose sequence is asked for: face and hand stickers use their target's id, front
  // stickers share key 0, and other positions get no update.
  switch (module->positionType()) {
    case FACE:
    case HAND: key = instance->getTargetId(); break;
    case FRONT:
    case FRONT3D: key = 0; break;
    default: return;
  }
  gx_memory_image_t image;
  // When no frame is delivered, the node keeps the texture it has.
  if (sticker->sequenceFrame(frameIndex, key, image))
    gx_update_metascene_node_texture(handle_, scene->second.metascene,
                                     sticker->texAnimNodeName().c_str(), &image);
}

// Called again for each render and picks up where the last call stopped, since the handle, the
// metascene and the objects are kept between calls. The order matters: handle first, then
// metascene, texture sequences, occluder and models, and last the release of source data.
bool Sticker3DRenderer::setupScene(GXRenderInstance* instance, const GXRenderFrameContext& context) {
  auto* module = dynamic_cast<GXInsideBase3DModule*>(instance->getModule());
  if (!module) return false;
  if (!handle_) {
    if (!initRenderHandle()) {
      DZ_LOGE("init render handle failed.");
      DZ_LOGE("3D render handle not ready.");
      return false;
    }
    // A starting size, set only when this function has just made the handle.
    gx_set_render_size(handle_, 640, 480);
  }
  updateTextureSequence(instance, module, module->getPackageId(), context.frameIndex);
  GX3DPackage* package = module->get3DPackage();
  if (!package) {
    DZ_LOGE("no 3DPackage in 3DSticker module");
    return false;
  }
  // Creates the entry on first use. The reference stays valid if other packages are added
  // meanwhile, because unordered_map does not move its elements, but not if this package's entry
  // is erased.
  PackageScene& scene = scenes_[module->getPackageId()];
  // The result is not needed: the next check looks at the handle itself, and createModels asks
  // again.
  if (!package->hasNoMetaScene()) ensureMetascene(module, package, scene);
  if (scene.metascene && (!asyncLoading_ || gx_is_metascene_ready(handle_, scene.metascene)) &&
      package->resourceManager())
    package->resourceManager()->updateTextureSequences(context.frameIndex, handle_, scene.metascene,
                                                       context.timeMs);
  if (module->moduleType() == kSetupSkyBoxType && !loadSkyBoxFaces(module, scene, context.frameIndex))
    return false;
  // A missing occluder is only logged; the model is still set up and drawn without it.
  if (!prepareOccluder(module)) DZ_LOGE("prepare occluder object failed.");
  // An absent entry and a null one both mean not made yet, as ensureMetascene registers names with
  // null.
  const auto existing = scene.objects.find(module->getName());
  if ((existing == scene.objects.end() || !existing->second) && !createModels(module, package, scene))
    return false;
  // Repeated on every call that gets this far, because the light positions depend on the frame's
  // current rotation.
  if (package->hasNoMetaScene()) applyLights(package->lightSet(), context.rotate);
  auto* sticker = dynamic_cast<GXInside3DStickerModule*>(module);
  const bool legacy = sticker && sticker->isLegacyModel();
  // A legacy model is read from its module's own data, released on its own;
  // the scene's flag is about the package's shared data only, so neither
  // stands for the other.
  if (!asyncLoading_ || (scene.dataReleased && !legacy)) return true;

  gx_render_object_t* object = findRenderObject(module);
  if (!object) return false;
  GX3DResourceManager& own = module->resourceManager();
  if (legacy) {
    const bool ready = gx_is_render_object_ready(handle_, object) != 0;
    // The engine may read the module's data until it reports the object ready, so the release
    // waits for that.
    if (ready && own.isReady()) own.release(true);
    return ready;
  }
  const bool ready = scene.metascene && gx_is_metascene_ready(handle_, scene.metascene) &&
                     gx_is_render_object_ready(handle_, object);
  if (!ready) return false;
  if (own.isReady()) own.release(true);
  GX3DResourceManager* shared = package->resourceManager();
  // Starts false without a resource manager, which also keeps the release below from using a null
  // pointer. One null or unready entry is enough to hold the data: with three models, two ready
  // and one failed, nothing is released.
  bool all = shared && shared->isReady();
  for (const auto& entry : scene.objects)
    all = all && entry.second && gx_is_render_object_ready(handle_, entry.second);
  if (all) {
    shared->release(true);
    // Lets later renders of non-legacy modules leave early instead of polling every object again.
    scene.dataReleased = true;
  }
  return true;
}

bool Sticker3DRenderer::loadSkyBoxFaces(GXInsideBase3DModule* module, PackageScene& scene,
                                        int32_t frameIndex) {
  auto* sky = dynamic_cast<GXInsideSkyBoxModule*>(module);
  std::vector<gx_memory_image_t> delivered;
  // No new face image: the cube keeps its faces and only placement is
  // skipped (the render still draws the sky box).
  if (!sky || sky->cubeFaceFrames(frameIndex, delivered) == 0) return false;
  std::array<gx_memory_image_t, 6> faces;
  // The scene keeps its face record between calls, while the engine is handed a full set of six on
  // each load.
  if (UpdateCubeFaces(scene.skyFaces, delivered, faces) <= 0) return false;
  if (gx_load_skybox_from_faces(handle_, faces.data(), "skybox", 1.0f, sky->isTransparent() ? 1 : 0) != 0) {
    DZ_LOGE("load cubemap failed.");
    return false;
  }
  // Set only after the engine has accepted a set of faces; a later failed update leaves it on, as
  // the earlier cube was loaded.
  scene.hasSkyBox = true;
  return true;
}

// Needs a loaded metascene, which createModels has checked. Success and failure are both recorded
// by name, so the steps past the data check run once per avatar, including the making of the
// background.
bool Sticker3DRenderer::createAvatar(GXInsideBase3DModule* module, GX3DPackage* package,
                                     PackageScene& scene) {
  auto* avatar = dynamic_cast<GXInsideAvatarModule*>(module);
  if (!avatar || scene.failedImports.count(module->getName())) return false;
  GX3DResourceManager& own = module->resourceManager();
  // The module's own background image may still be decoding.
  if (!own.pollAsyncLoad()) return false;
  // Read from the module's own data, so that data must not be released before the create call
  // below.
  const gx_memory_file_t shapes = own.getAsset(avatar->bsFilePath());
  gx_render_object_t* object = nullptr;
  const int code = gx_face3d_create_avatar_model_from_metascene(
      handle_, scene.metascene, module->modelName().c_str(), &shapes, &object,
      avatar->modelBlendShapes() != 0 ? 2 : 1, module->projectionType());
  if (code != 0 || !object) {
    DZ_LOGE("create avatar object failed: %d", code);
    // The engine may have made the node's object before the face data
    // failed; nothing hides it each frame, so it is hidden for good here
    // (it goes with the scene).
    if (object) gx_set_render_object_visibility(handle_, object, 0, kGxAllSlots);
    // From here on a null object stands for failure, in the blocks below and in the return value.
    object = nullptr;
    // The scene and the blend shapes were all there (and the shapes are
    // released below): the next frame would fail the same way.
    scene.failedImports.insert(module->getName());
  } else if (avatar->hasSeparateEyes()) {
    // Eyes that cannot be added are logged, and the avatar is kept without them.
    const int eyes = gx_add_avatar_eyes_from_metascene(handle_, scene.metascene,
                                                       avatar->leftEyeName().c_str(),
                                                       avatar->rightEyeName().c_str(), object);
    if (eyes != 0) DZ_LOGE("add seperate eyes to avatar failed: %d", eyes);
  }
  if (object) {
    // Written over any older entry, since a new object may get the address of one that has gone.
    // The bone lookup for the head rig is done once here and its answer kept.
    AvatarDriveState fresh;
    fresh.headRig = hasAvatarHeadRig(object);
    avatarStates_[object] = fresh;
  }
  if (object) scene.objects[module->getName()] = object;
  // The background: the module's own record when parsed, else the package's.
  const GXBackground& record = avatar->avatarBackground().parsed
                                   ? static_cast<const GXBackground&>(avatar->avatarBackground())
                                   : package->background();
  // Stays null when the record names no image or the image cannot be had, and the background then
  // falls back to the record's colour.
  GXImagePtr image;
  if (!record.imagePath.empty())
    image = avatar->avatarBackground().parsed ? own.getImage(record.imagePath)
                                              : (package->resourceManager()
                                                     ? package->resourceManager()->getImage(record.imagePath)
                                                     : nullptr);
  makeAvatarBackground(image.get(), record.color);
  // Comes last because both the blend shapes and a background image of the module are taken from
  // this data.
  if (!asyncLoading_) own.release(true);
  return object != nullptr;
}

void Sticker3DRenderer::makeAvatarBackground(const gx_image_t* image,
                                             const std::array<float, 4>& colour) {
  // Rows must hold at least four bytes per pixel; an image with a shorter stride is treated like
  // no image, so the copy cannot run past a row.
  if (image && image->data && image->width > 0 && image->height > 0 &&
      image->stride >= image->width * 4) {
    // The rows are packed without padding for the upload. An image 100 pixels wide with a stride
    // of 416 gives 400 bytes per row, and the last 16 of each source row are dropped.
    std::vector<uint8_t> rows(size_t(image->width) * size_t(image->height) * 4u);
    for (int y = 0; y < image->height; ++y)
      std::copy(image->data + size_t(y) * size_t(image->stride),
                image->data + size_t(y) * size_t(image->stride) + size_t(image->width) * 4u,
                rows.begin() + size_t(y) * size_t(image->width) * 4u);
    avatarBackground_.release();
    avatarBackground_.createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height, rows.data());
    return;
  }
  uint8_t pixel[4];
  for (int c = 0; c < 4; ++c) pixel[c] = AvatarColourByte(colour[size_t(c)]);
  avatarBackground_.release();
  avatarBackground_.createWithFilter(GL_RGBA, GL_LINEAR, 1, 1, pixel);
}

// Without the built-in text the list stays empty, so prepareFaceMeshObject tries again for the
// next object.
void Sticker3DRenderer::loadDefaultFaceMesh() {
  const std::string text = GetBuiltinScriptString("defaultFaceMeshObj");
  if (text.empty()) return;
  defaultFaceMesh_ = ParseObjVertexLines(text);
}

// Gives a new object its face submesh index and, if it has none, a point table built from the
// default mesh. Errors are only logged, and the object is kept either way.
void Sticker3DRenderer::prepareFaceMeshObject(GXInsideBase3DModule* module, gx_render_object_t* object) {
  auto* mesh = dynamic_cast<GX3DFaceMeshStickerModule*>(module);
  if (!mesh) return;
  // Parsed on first need and then shared by all face-mesh objects of this renderer.
  if (defaultFaceMesh_.empty()) loadDefaultFaceMesh();
  int code = gx_set_render_object_facemesh_index(handle_, object, mesh->faceSubmeshIndex());
  if (code != 0) DZ_LOGE("set facemesh index failed %d.", code);
  // A table the object already has is kept rather than replaced by the default one.
  if (gx_has_facemesh_point_dic(handle_, object)) return;
  // The size passed is the number of floats, three per vertex: a mesh of 2 vertices passes 6.
  code = gx_create_fbx_facemesh_point_dic_with_default_obj(handle_, object, defaultFaceMesh_.data(),
                                                           static_cast<int>(defaultFaceMesh_.size()));
  if (code != 0) DZ_LOGE("create facemesh pt dic failed %d", code);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
