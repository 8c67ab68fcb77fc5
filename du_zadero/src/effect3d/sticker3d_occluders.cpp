// Occluders of the 3D renderer: a module's custom occluder from its package,
// and the built-in head shared by every face-bound module that asks for
// occlusion. Occluders always load synchronously: the engine reads the
// bytes during the call.
#include <string>

#include "effect/package/zip_manager.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/inside_base3d_module.h"
#include "effect3d/sticker3d_renderer.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Switches the handle to synchronous loading for the life of the object.
class SynchronousLoadScope {
 public:
  // The earlier mode is not read back from the engine, so the caller must pass the mode to return
  // to. A null handle makes both ends do nothing.
  SynchronousLoadScope(gx_render_handle_t* handle, bool restoreAsync)
      : handle_(handle), restoreAsync_(restoreAsync) {
    if (handle_) gx_set_async_loading(handle_, 0);
  }
  ~SynchronousLoadScope() {
    if (handle_) gx_set_async_loading(handle_, restoreAsync_ ? 1 : 0);
  }
  // A copy would switch the mode back a second time, possibly while another scope still needs
  // synchronous loading.
  SynchronousLoadScope(const SynchronousLoadScope&) = delete;
  SynchronousLoadScope& operator=(const SynchronousLoadScope&) = delete;

 private:
  gx_render_handle_t* handle_;
  bool restoreAsync_;
};

// Wraps the bytes in a descriptor on the stack. Descriptor and bytes need to live just for the
// call, which holds as long as the handle loads synchronously, so callers keep a
// SynchronousLoadScope open around it.
int LoadOccluderBytes(gx_render_handle_t* handle, const unsigned char* data, uint64_t size,
                      const char* name, gx_render_object_t** out) {
  gx_memory_pak_t package;
  package.scene_data = const_cast<unsigned char*>(data);
  package.scene_size = size;
  return gx_load_face_occluder_from_memory(handle, out, &package, name, 1);
}

}  // namespace

// The key is both the path inside the package store and the index into customOccluders_, so two
// packages with equally named occluders stay apart.
std::string Sticker3DRenderer::occluderKey(GXInsideBase3DModule* module) {
  return module->getPackageName() + "/" + module->customOccluderName();
}

// Returns true when nothing is left to load, which includes a module that wants no occluder. True
// therefore does not promise that an occluder exists.
bool Sticker3DRenderer::prepareOccluder(GXInsideBase3DModule* module) {
  if (!module || !handle_) return false;
  // Declared before the first load so that every return below puts the asynchronous mode back.
  SynchronousLoadScope synchronous(handle_, asyncLoading_);
  const std::string name = module->customOccluderName();
  if (!name.empty()) {
    const std::string key = occluderKey(module);
    if (customOccluders_.count(key)) return true;
    GX3DPackage* package = module->get3DPackage();
    if (!package || !package->resourceManager() || !package->resourceManager()->store())
      return false;
    ZipManager::BufferPtr bytes;
    if (!package->resourceManager()->store()->ExtractFile(key, bytes, false) || !bytes ||
        !bytes->data) {
      DZ_LOGE("unzip file failed: %s", key.c_str());
      return false;
    }
    gx_render_object_t* object = nullptr;
    const int code = LoadOccluderBytes(handle_, bytes->data, bytes->size, key.c_str(), &object);
    if (code != 0 || !object) {
      DZ_LOGE("create custom occl obj %s failed %d", name.c_str(), code);
      return false;
    }
    customOccluders_[key] = object;
    // The scene remembers the key because releasePackages finds the custom occluders to remove
    // through this list.
    const auto scene = scenes_.find(module->getPackageId());
    if (scene == scenes_.end())
      DZ_LOGE("no res for package id: %d", module->getPackageId());
    else
      scene->second.occluderKeys.push_back(key);
    return true;
  }
  // Nothing to load without occlusion; a face matte with its own occlusion
  // mesh reports occlusion off and needs no head either.
  if (!module->isOcclusionEnabled()) return true;
  // The head is loaded once per handle and shared. No scene lists it, so releasing a single
  // package leaves it in place.
  if (headOccluder_) return true;
  const std::string head = GetBuiltinScriptString("3DStickerHead");
  if (head.empty()) {
    DZ_LOGE("load default head occlusion model failed");
    return false;
  }
  const int code = LoadOccluderBytes(handle_, reinterpret_cast<const unsigned char*>(head.data()),
                                     head.size(), "3DStickerHead", &headOccluder_);
  if (code != 0 || !headOccluder_) {
    // The failed call may have written the pointer; null makes the next request try again.
    headOccluder_ = nullptr;
    DZ_LOGE("load default occlusion head to gx3d failed.");
    return false;
  }
  return true;
}

// Loads on demand when the occluder was not prepared beforehand. The result may be null, which
// showOccluder accepts.
gx_render_object_t* Sticker3DRenderer::getOccluder(GXInsideBase3DModule* module) {
  if (!module->customOccluderName().empty()) {
    const std::string key = occluderKey(module);
    auto it = customOccluders_.find(key);
    if (it == customOccluders_.end()) {
      // The lookup is repeated instead of trusting the return value, since the map entry is what
      // is needed.
      prepareOccluder(module);
      it = customOccluders_.find(key);
    }
    if (it == customOccluders_.end()) {
      DZ_LOGE("get custom occ obj failed");
      return nullptr;
    }
    return it->second;
  }
  if (!headOccluder_) prepareOccluder(module);
  if (!headOccluder_) DZ_LOGE("get default occ obj failed.");
  return headOccluder_;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
