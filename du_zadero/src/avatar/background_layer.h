// One animated layer of an avatar background: an image sequence from a
// folder of a loaded package, played by a frame-sequence texture, with the
// layer number that orders it among the others. Described by a small JSON
// document (see readDocument). GL thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "effect/image_cache/frame_sequence_texture.h"

namespace dovoradad {

class ZipManager;

namespace ar {
namespace avatar {

class GXBackgroundLayer {
 public:
  explicit GXBackgroundLayer(ZipManager* zipManager);
  GXBackgroundLayer(const GXBackgroundLayer&) = delete;
  GXBackgroundLayer& operator=(const GXBackgroundLayer&) = delete;

  // Reads the layer document for frames in `folder` (package name, "/",
  // folder). 0, or -8 (logged) for a compressed layer whose "dataFormat" is
  // neither "RGBA8888" nor "RGB888".
  int readDocument(const nlohmann::json& document, const std::string& folder);

  // The texture of the frame due after `elapsedMs`; 0 before one uploaded.
  uint32_t update(ZipManager* zipManager, float elapsedMs);

  GXFrameSequenceTexture& frames() { return frames_; }
  const std::string& sourceFolder() const { return sourceFolder_; }
  const std::string& imagePath() const { return imagePath_; }
  bool compressed() const { return compressed_; }
  int32_t id() const { return id_; }
  void setId(int32_t id) { id_ = id; }
  int32_t layer() const { return layer_; }

 private:
  GXFrameSequenceTexture frames_;
  std::string sourceFolder_;
  std::string imagePath_;
  bool compressed_ = true;
  int32_t id_ = 0;
  int32_t layer_ = 0;
};

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
