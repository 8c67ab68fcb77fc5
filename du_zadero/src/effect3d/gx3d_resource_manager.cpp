/*
 * Fetches an effect's files from the zip store and gathers them in pak_, a table of raw pointers
 * and sizes for the 3D engine. In synchronous mode fetch extracts and registers a file at once;
 * otherwise it queues the path in pending_, and pollAsyncLoad registers it when the store has it.
 * Both ways end in recordImage or registerFile, which also hold the image or buffer in images_ or
 * files_, so that the pointers in pak_ stay valid until release. The scene folder set by
 * loadMetaScene decides how registerFile names a file, so it is set before the first file is
 * fetched.
 */
#include "effect3d/gx3d_resource_manager.h"

#include "effect/package/zip_manager.h"
#include "effect3d/model_side_files.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"
#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Folders named so hold image sequences, which the texture sequences read.
const char* const kSequenceFolder = "xulie";

// The parent folder of a path ("/" first, then "\\"); empty when the path has
// no folder.
std::string ParentFolderOf(const std::string& path) {
  // The last piece is the file name and the one before it the parent: "fx/scene/tex/a.png" gives
  // "tex".
  std::vector<std::string> pieces = split_string(path, "/");
  if (pieces.size() < 2) pieces = split_string(path, "\\");
  return pieces.size() < 2 ? std::string() : pieces[pieces.size() - 2];
}

// The model formats the 3D engine's scene import reads.
bool IsLegacyModelFile(const std::string& path) {
  for (const char* suffix : {".fbx", ".gltf", ".glb", ".obj"})
    if (EndsWithIgnoreCase(path, suffix)) return true;
  return false;
}

}  // namespace

GX3DResourceManager::GX3DResourceManager(ZipManager* store, const std::string& packageName,
                                         bool synchronous)
    : packageName_(packageName), store_(store), synchronous_(synchronous) {}

// Passing false drops this object's own references without asking the store to release its images.
GX3DResourceManager::~GX3DResourceManager() { release(false); }

int GX3DResourceManager::loadMetaScene(const std::string& folder) {
  if (folder.empty()) {
    DZ_LOGE("metascene path is empty");
    return -7;
  }
  // The trailing slash keeps a sibling folder such as "scene2" from matching "scene", and
  // registerFile cuts exactly this prefix off the names.
  sceneFolder_ = packageName_ + "/" + folder + "/";
  const std::string expected = packageName_ + ".metascene";
  std::vector<std::string> paths;
  listFiles(sceneFolder_, paths);
  if (paths.empty()) {
    DZ_LOGE("expected metascene file not found in package: %s", expected.c_str());
    return -1;
  }
  bool found = false;
  for (const std::string& path : paths) {
    // The search does not stop at the match, because the loop also has to fetch the other files of
    // the folder. They are fetched even when the metascene turns out to be missing and -1 is
    // returned.
    if (EndsWithIgnoreCase(path, expected)) found = true;
    const std::string parent = ParentFolderOf(path);
    if (!parent.empty() && parent != kSequenceFolder) fetch(path);
  }
  if (!found) {
    DZ_LOGE("expected metascene file not found in package: %s", expected.c_str());
    return -1;
  }
  return 0;
}

int GX3DResourceManager::loadLegacyModel(const std::string& modelFile,
                                         const std::string& textureFolder,
                                         const std::string& materialFile) {
  // Textures are fetched before the model path is checked, so they load even when an empty model
  // path makes the call return -1.
  if (!textureFolder.empty()) {
    std::vector<std::string> paths;
    listFiles(packageName_ + "/" + textureFolder, paths);
    for (const std::string& path : paths)
      if (IsImageFile(path, false)) fetch(path);
  }
  if (modelFile.empty()) {
    DZ_LOGE("3D sticker fbx file path is [empty]");
    return -1;
  }
  // A return of 0 means the model was asked for, not that it loaded: fetch only logs a failure.
  fetch(packageName_ + "/" + modelFile);
  if (!materialFile.empty()) fetch(packageName_ + "/" + materialFile);
  return 0;
}

void GX3DResourceManager::fetch(const std::string& path) {
  if (!store_) return;
  if (!synchronous_) {
    // Images and other files share this request call; pollAsyncLoad tells them apart by their name
    // later.
    store_->RequestImage(path, false);
    pending_.insert(path);
    return;
  }
  if (IsImageFile(path, false)) {
    GXImagePtr image;
    if (!store_->ParseImage(path, image, -1.0f)) {
      DZ_LOGE("sync get image failed: %s", path.c_str());
      return;
    }
    recordImage(image, path);
    return;
  }
  BufferPtr buffer;
  if (!store_->ExtractFile(path, buffer, false) || !buffer) {
    DZ_LOGE("sync get file failed: %s", path.c_str());
    return;
  }
  registerFile(buffer, path);
}

int GX3DResourceManager::fetchInPackage(const std::string& name) {
  fetch(packageName_ + "/" + name);
  return 0;
}

int GX3DResourceManager::loadAssetFile(const std::string& name) {
  gx_memory_file_t file;
  if (!extractFile(name, file, true)) return -7;
  // The key keeps the package name, as getAsset expects.
  pak_.files[packageName_ + "/" + name] = file;
  return 0;
}

bool GX3DResourceManager::extractFile(const std::string& path, gx_memory_file_t& out,
                                      bool prefixPackage) {
  const std::string full = prefixPackage ? packageName_ + "/" + path : path;
  BufferPtr buffer;
  if (!store_ || !store_->ExtractFile(full, buffer, false) || !buffer) return false;
  // Holding the buffer here keeps out.data valid after the local pointer goes; release ends that.
  files_[full] = buffer;
  out.data = buffer->data;
  out.size = buffer->size;
  return true;
}

void GX3DResourceManager::registerFile(const BufferPtr& buffer, const std::string& path) {
  if (!buffer) return;
  files_[path] = buffer;
  if (!sceneFolder_.empty()) {
    // The metascene becomes the engine's scene data and is not listed among the side files.
    if (EndsWithIgnoreCase(path, packageName_ + ".metascene")) {
      pak_.scene_data = buffer->data;
      pak_.scene_size = buffer->size;
      return;
    }
    const size_t at = path.find(sceneFolder_);
    // Names are relative to the scene folder: with "fx/scene/", the path "fx/scene/mat/a.bin"
    // becomes "mat/a.bin". A path outside the folder keeps its full name.
    const std::string name = at == std::string::npos ? path : path.substr(at + sceneFolder_.size());
    pak_.files[name] = gx_memory_file_t{buffer->data, buffer->size};
    return;
  }
  // Without a scene folder, files beside the model go in under their name in
  // the package: the engine looks a model's side file up by the name the
  // model gives, then inside the model's folder.
  const std::string prefix = packageName_ + "/";
  const std::string name = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
  // A path in sideFiles_ was asked for by a model, so it is listed as a plain file even if its
  // suffix is that of a model or material. Otherwise it would replace the main scene or material
  // data.
  if (!sideFiles_.count(path) && IsLegacyModelFile(path)) {
    pak_.scene_data = buffer->data;
    pak_.scene_size = buffer->size;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (const std::string& side : ModelSideFiles(path, buffer->data, buffer->size)) {
      const std::string full = folder + side;
      // The path is marked before the fetch because a synchronous fetch re-enters registerFile at
      // once and must find it there. The insert also stops a file named twice from being fetched
      // twice.
      if (sideFiles_.insert(full).second) fetch(full);
    }
  } else if (!sideFiles_.count(path) &&
             (EndsWithIgnoreCase(path, ".smat2") || EndsWithIgnoreCase(path, ".smat"))) {
    pak_.material_data = buffer->data;
    pak_.material_size = buffer->size;
  } else {
    pak_.files[name] = gx_memory_file_t{buffer->data, buffer->size};
  }
}

void GX3DResourceManager::recordImage(const GXImagePtr& image, const std::string& path) {
  if (!image || !image->data) return;
  images_[path] = image;
  gx_memory_image_t record;
  record.pixels = image->data;
  // Four bytes per pixel, multiplied in 64 bits so that large images do not overflow: 1024 x 512
  // gives 2097152. A negative side counts as 0.
  record.size = static_cast<uint64_t>(image->width > 0 ? image->width : 0) *
                static_cast<uint64_t>(image->height > 0 ? image->height : 0) * 4u;
  record.width = image->width;
  record.height = image->height;
  record.reserved = -1;
  pak_.images[path] = record;
}

void GX3DResourceManager::addImage(const GXImagePtr& image, const std::string& path) {
  if (image) recordImage(image, path);
}

void GX3DResourceManager::listFiles(const std::string& prefix,
                                    std::vector<std::string>& out) const {
  out.clear();
  if (!store_) return;
  for (std::string& path : store_->GetFileList(packageName_))
    if (path.compare(0, prefix.size(), prefix) == 0) out.push_back(std::move(path));
}

// Call repeatedly until it returns true. It handles one pending path at a time and returns false
// at the first one the store cannot deliver yet; the files registered so far are kept for the next
// call.
bool GX3DResourceManager::pollAsyncLoad() {
  while (!pending_.empty()) {
    // A copy, since registerFile may add a model's side files to pending_ and the erase below
    // needs the path after that. Files added this way are handled by the same loop before it
    // reports ready.
    const std::string path = *pending_.begin();
    bool failed = store_ == nullptr || store_->HasFailedRequest(path);
    if (!failed && IsImageFile(path, false)) {
      GXImagePtr image;
      if (store_->WaitForImage(path, image, 0, -1.0f)) {
        recordImage(image, path);
      } else {
        // A damaged or ".raw" image is kept by the store as raw bytes: it
        // will never decode.
        BufferPtr raw;
        // No raw bytes either means the request is still running, so the path stays pending.
        if (!store_->ExtractFile(path, raw, true)) return false;
        failed = true;
      }
    } else if (!failed) {
      BufferPtr buffer;
      if (!store_->ExtractFile(path, buffer, true)) return false;
      registerFile(buffer, path);
    }
    if (failed) DZ_LOGE("async get file failed: %s", path.c_str());
    // Failed paths are removed too, so one bad file cannot hold up the load for good.
    pending_.erase(path);
  }
  ready_ = true;
  return true;
}

GXImagePtr GX3DResourceManager::getImage(const std::string& name) const {
  // Images are stored under their full path, so `name` is given relative to the package, without a
  // leading slash.
  const auto it = images_.find(packageName_ + "/" + name);
  return it == images_.end() ? nullptr : it->second;
}

GX3DResourceManager::BufferPtr GX3DResourceManager::getFile(const std::string& name) const {
  const auto it = files_.find(packageName_ + "/" + name);
  return it == files_.end() ? nullptr : it->second;
}

gx_memory_file_t GX3DResourceManager::getAsset(const std::string& name) const {
  // Finds what loadAssetFile stored; a name that is not there gives an empty record instead of an
  // error.
  const auto it = pak_.files.find(packageName_ + "/" + name);
  return it == pak_.files.end() ? gx_memory_file_t{} : it->second;
}

void GX3DResourceManager::release(bool releaseInStore) {
  // The raw pointers are cleared before images_ and files_ let go of the memory behind them, so
  // pak_ does not point at freed data. Buffers that a caller got from getFile or getImage are held
  // by that caller as well.
  pak_.scene_data = nullptr;
  pak_.scene_size = 0;
  pak_.material_data = nullptr;
  pak_.material_size = 0;
  if (releaseInStore && store_)
    for (const auto& entry : pak_.images) store_->ReleaseImage(entry.first, true);
  pak_.images.clear();
  images_.clear();
  for (auto& entry : pak_.files) entry.second = gx_memory_file_t{};
  pak_.files.clear();
  files_.clear();
  sideFiles_.clear();
  ready_ = false;
}

void GX3DResourceManager::addTextureSequence(const std::shared_ptr<TextureSequenceNode>& node) {
  // Null nodes are refused here, which lets updateTextureSequences call each node without a check.
  if (node) sequences_.push_back(node);
}

void GX3DResourceManager::updateTextureSequences(int32_t frameNumber, void* renderHandle,
                                                 void* renderObject, double timeMs) {
  for (const auto& node : sequences_) node->uploadFrame(frameNumber, renderHandle, renderObject, timeMs);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
