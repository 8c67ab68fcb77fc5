// Gathers the files of a 3D part from a loaded effect package into the
// in-memory package the 3D engine loads from: at once, or through the package
// store's decode threads and collected by polling. Keeps the store's buffers
// alive until release, and plays image sequences onto scene-node textures.
// No lock: every call runs on the effect thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "de3rido/gx_memory_pak.h"
#include "effect3d/texture_sequence_node.h"
#include "utils/package/memory_buffer.h"

namespace dovoradad {
class ZipManager;
namespace ar {
namespace effect {

class GX3DResourceManager {
 public:
  using BufferPtr = std::shared_ptr<GXMemoryBuffer>;

  GX3DResourceManager(ZipManager* store, const std::string& packageName, bool synchronous);
  ~GX3DResourceManager();
  GX3DResourceManager(const GX3DResourceManager&) = delete;
  GX3DResourceManager& operator=(const GX3DResourceManager&) = delete;

  // Fetches every file of the scene folder but those inside "xulie" folders:
  // 0; -1 when the folder has no "<package>.metascene"; -7 for an empty
  // folder name.
  int loadMetaScene(const std::string& folder);
  // The model with the files it names beside itself, its material file and
  // the images of the texture folder: 0, or -1 for an empty model name.
  int loadLegacyModel(const std::string& modelFile, const std::string& textureFolder,
                      const std::string& materialFile);
  // One file by full path: decoded or extracted now (synchronous), else
  // requested from the store and collected by pollAsyncLoad.
  void fetch(const std::string& path);
  int fetchInPackage(const std::string& name);
  // Extracts a file of the package now, in any mode: 0, or -7.
  int loadAssetFile(const std::string& name);
  bool extractFile(const std::string& path, gx_memory_file_t& out, bool prefixPackage);
  // Sorts an extracted file into the in-memory package. With a scene folder:
  // the metascene document, or a file under its name in the folder. Without
  // one: a model (whose side files are fetched in turn), a material file, or
  // any other file (side files among them) under its name in the package.
  void registerFile(const BufferPtr& buffer, const std::string& path);
  void addImage(const GXImagePtr& image, const std::string& path);
  // Entries of the package whose path begins with the prefix, in the store's
  // order.
  void listFiles(const std::string& prefix, std::vector<std::string>& out) const;
  // Collects what the store has produced; true once nothing is pending. A
  // request the store failed (or a damaged image it kept as raw bytes) is
  // logged and dropped.
  bool pollAsyncLoad();
  bool isReady() const { return ready_; }
  const gx_memory_pak_t& memoryPak() const { return pak_; }

  GXImagePtr getImage(const std::string& name) const;
  BufferPtr getFile(const std::string& name) const;
  gx_memory_file_t getAsset(const std::string& name) const;

  // Drops everything fetched; with releaseInStore the store also drops its
  // decoded copies of the images.
  void release(bool releaseInStore);

  void addTextureSequence(const std::shared_ptr<TextureSequenceNode>& node);
  const std::vector<std::shared_ptr<TextureSequenceNode>>& textureSequences() const {
    return sequences_;
  }
  void updateTextureSequences(int32_t frameNumber, void* renderHandle, void* renderObject,
                              double timeMs);

  const std::string& packageName() const { return packageName_; }
  const std::string& sceneFolder() const { return sceneFolder_; }
  bool isSynchronous() const { return synchronous_; }
  const std::set<std::string>& pendingPaths() const { return pending_; }
  ZipManager* store() const { return store_; }
  void setModuleName(const std::string& name) { moduleName_ = name; }
  const std::string& moduleName() const { return moduleName_; }

 private:
  void recordImage(const GXImagePtr& image, const std::string& path);

  gx_memory_pak_t pak_;
  std::string sceneFolder_;
  std::string packageName_;
  ZipManager* store_;
  std::map<std::string, GXImagePtr> images_;
  std::map<std::string, BufferPtr> files_;
  std::set<std::string> pending_;
  std::set<std::string> sideFiles_;  // full paths fetched as a model's side files
  std::vector<std::shared_ptr<TextureSequenceNode>> sequences_;
  bool synchronous_;
  bool ready_ = false;
  std::string moduleName_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
