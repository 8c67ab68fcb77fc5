// The background behind an avatar: an optional still image or plain colour
// at the bottom and numbered layers of image sequences above it, drawn back
// to front into one RGBA texture the caller composites behind the avatar.
// Every draw fits its source centred over the whole output (the window of
// the texture that covers the output at the source's aspect). GL thread
// only; background ids are process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/background_layer.h"
#include "du_zadero_image.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"

namespace dovoradad {

class ZipManager;

namespace ar {
namespace avatar {

// Half extents (o, t) of the texture window centred at (0.5, 0.5) that covers
// a destination of aspect dstW / dstH with a source of aspect srcW / srcH. A
// source without a positive finite size takes the destination's aspect (the
// whole texture).
struct GXBackgroundFit {
  float halfWidth = 0.5f;
  float halfHeight = 0.5f;
};
GXBackgroundFit FitBackgroundWindow(float srcW, float srcH, float dstW, float dstH);

class GXAvatarBackground {
 public:
  explicit GXAvatarBackground(ZipManager* zipManager);
  ~GXAvatarBackground();
  GXAvatarBackground(const GXAvatarBackground&) = delete;
  GXAvatarBackground& operator=(const GXAvatarBackground&) = delete;

  // Adds a layer of the frames in `folder` (package name, "/", folder). 0,
  // also when the same layer number under the same folder is refused as a
  // duplicate (outId then untouched); the document's read code (-8) when it
  // fails. The same number under another folder replaces that layer.
  int addLayer(const nlohmann::json& document, const std::string& folder, int32_t* outId);
  // 0, or -1 for an id that is not here.
  int removeLayer(int32_t id);
  // Drops every layer; the base image stays. 0.
  int clear();
  // RGB or RGBA pixels as the bottom image (rows `stride` bytes apart when
  // the stride exceeds the packed row); null switches the background off.
  // -1 for another pixel format or a side below 1.
  int setImage(const gx_image_t* image);
  // R, G, B, A in [0, 1] as a 1 x 1 RGB bottom image; null switches the
  // background off. -1 for a component outside [0, 1].
  int setColor(const float* rgba);

  // Draws the background into the output texture, (re)made at width x height,
  // and returns it; returns `input` untouched while switched off or for a
  // side below 1.
  uint32_t renderToTexture(uint32_t input, int width, int height, ZipManager* zipManager,
                           float elapsedMs);
  // Draws into the output texture at its current size; its id (0 when none
  // was made yet or the background is off).
  uint32_t render(ZipManager* zipManager, float elapsedMs);
  // One fitted quad of `texture` (width x height gives its aspect) blended
  // into `output`. 1.
  int drawTexture(uint32_t texture, int width, int height, uint32_t output, int outputWidth,
                  int outputHeight);
  int drawImage(const GXGLTexture& input, int aspectWidth, int aspectHeight,
                const GXGLTexture& output);

  bool hasBaseImage() const { return hasBaseImage_; }
  const GXGLTexture& baseImage() const { return baseImage_; }
  const GXGLTexture& output() const { return output_; }
  bool isOff() const { return off_; }
  // The layer of an id; null when there is none.
  std::shared_ptr<GXBackgroundLayer> layerOf(int32_t id) const;

 private:
  bool ensureProgram();
  void drawLayers(ZipManager* zipManager, float elapsedMs);
  void dropBaseImage();
  void removeLayerNumber(int32_t number);

  bool hasBaseImage_ = false;
  GXGLTexture baseImage_;
  GXGLTexture output_;
  GXGLShaderProgram program_;
  bool programFailed_ = false;
  GXGLFrameBuffer framebuffer_;
  ZipManager* zipManager_;
  std::unordered_map<int32_t, std::shared_ptr<GXBackgroundLayer>> backgrounds_;
  std::unordered_map<int32_t, int32_t> layerIndex_;
  std::vector<int32_t> layerList_;
  bool off_ = false;
};

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
