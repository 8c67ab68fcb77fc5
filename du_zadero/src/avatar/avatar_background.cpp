/*
 * Keeps an optional still image and a set of numbered layers, and composites them into one output
 * texture. Layers live in three containers that must agree: by id, an index from layer number to
 * id, and a list of numbers that gives the draw order. Setting an image or adding a layer changes
 * this state and switches drawing on; a null image or colour empties it and switches drawing off.
 * Drawing clears the output, lays the still image down, then blends each layer that has a texture
 * in ascending number. Still image and layers go through the same fitted quad draw.
 */
#include "avatar/avatar_background.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "effect/module/json_read.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace avatar {

namespace {

// Background ids of every background of the process; atomic because
// backgrounds of different effect handles live on different GL threads.
std::atomic<int32_t> gNextBackgroundId{1};

// Blending as the caller had it: the draw changes the switch and all four
// factors, and a caller with separate alpha factors gets them back.
class GXBackgroundBlendGuard {
 public:
  // Reads the state before the draw changes it, so the guard must be constructed ahead of the
  // first blend or clear-colour call. The clear colour is saved as well because the draw clears to
  // transparent.
  GXBackgroundBlendGuard() {
    enabled_ = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRGB_);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRGB_);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha_);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha_);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_);
  }
  ~GXBackgroundBlendGuard() {
    glBlendFuncSeparate(static_cast<GLenum>(srcRGB_), static_cast<GLenum>(dstRGB_),
                        static_cast<GLenum>(srcAlpha_), static_cast<GLenum>(dstAlpha_));
    if (enabled_)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
  }
  // A copy would put the saved state back a second time, possibly after the caller had already
  // changed it.
  GXBackgroundBlendGuard(const GXBackgroundBlendGuard&) = delete;
  GXBackgroundBlendGuard& operator=(const GXBackgroundBlendGuard&) = delete;

 private:
  bool enabled_ = false;
  GLint srcRGB_ = GL_ONE, dstRGB_ = GL_ZERO, srcAlpha_ = GL_ONE, dstAlpha_ = GL_ZERO;
  GLfloat clear_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace

// Only the longer side of the source is cropped; the other half extent stays 0.5. For 1920 x 1080
// into 1080 x 1080, m is 1 and s is 1.778, so halfWidth becomes 0.28125 and u runs from 0.21875 to
// 0.78125. For 1080 x 1920 into the same square, halfHeight becomes 0.28125 instead.
GXBackgroundFit FitBackgroundWindow(float srcW, float srcH, float dstW, float dstH) {
  GXBackgroundFit fit;
  // The comparisons are negated so that NaN is caught along with zero and negative sizes; the
  // default fit then shows the whole texture.
  if (!(dstW > 0.0f) || !(dstH > 0.0f) || !std::isfinite(dstW) || !std::isfinite(dstH))
    return fit;
  const float m = dstW / dstH;
  float s = srcW / srcH;
  // No usable size (a layer without an origin size): the whole texture.
  if (!(srcW > 0.0f) || !(srcH > 0.0f) || !std::isfinite(s) || !(s > 0.0f)) s = m;
  if (s > m)
    fit.halfWidth = 0.5f * m / s;
  else
    fit.halfHeight = 0.5f * s / m;
  return fit;
}

GXAvatarBackground::GXAvatarBackground(ZipManager* zipManager) : zipManager_(zipManager) {}

GXAvatarBackground::~GXAvatarBackground() {
  // Layers first: their frame textures give their GL textures and the store's
  // decoded images back while the store is still there.
  clear();
  program_.release();
  baseImage_.release();
  output_.release();
}

std::shared_ptr<GXBackgroundLayer> GXAvatarBackground::layerOf(int32_t id) const {
  const auto it = backgrounds_.find(id);
  return it == backgrounds_.end() ? nullptr : it->second;
}

int GXAvatarBackground::addLayer(const nlohmann::json& document, const std::string& folder,
                                 int32_t* outId) {
  const int32_t number = effect::JsonInt(document, "layer", 0);
  // Negative numbers skip the duplicate check, so several layers may share one; each is still
  // reachable by its own id.
  if (number >= 0) {
    const auto existing = layerIndex_.find(number);
    if (existing != layerIndex_.end()) {
      const auto held = backgrounds_.find(existing->second);
      // The same number under the same folder counts as already present: the call reports success
      // but creates no layer and writes no id.
      if (held != backgrounds_.end() && held->second->sourceFolder() == folder) {
        DZ_LOGE("layer: %d already in background, you need to remove current one before add "
                "same layer",
                number);
        return 0;
      }
      if (removeLayer(existing->second) != 0) {
        // An index entry without its background: drop the entry alone.
        layerIndex_.erase(number);
        removeLayerNumber(number);
      }
    }
  }
  auto layer = std::make_shared<GXBackgroundLayer>(zipManager_);
  const int code = layer->readDocument(document, folder);
  if (code != 0) {
    DZ_LOGE("parse json for %s failed.", folder.c_str());
    return code;
  }
  // The id is taken only after the document was read, so a failed read uses none up and leaves no
  // entry in the containers.
  const int32_t id = gNextBackgroundId.fetch_add(1);
  layer->setId(id);
  backgrounds_[id] = layer;
  // Appended unsorted; drawLayers sorts the list before it walks it.
  layerList_.push_back(layer->layer());
  layerIndex_[layer->layer()] = id;
  if (outId) *outId = id;
  off_ = false;
  // Layer 0 holds either the base image or a sequence.
  if (layer->layer() == 0) dropBaseImage();
  return 0;
}

// Erases one occurrence, not all, because the list can hold the same negative number once per
// layer.
void GXAvatarBackground::removeLayerNumber(int32_t number) {
  const auto at = std::find(layerList_.begin(), layerList_.end(), number);
  if (at != layerList_.end()) layerList_.erase(at);
}

int GXAvatarBackground::removeLayer(int32_t id) {
  const auto held = backgrounds_.find(id);
  if (held == backgrounds_.end()) {
    DZ_LOGE("No background with id %d to remove.", id);
    return -1;
  }
  // The index is keyed by layer number, so finding the entry of an id takes a linear search over
  // its values.
  const auto entry = std::find_if(layerIndex_.begin(), layerIndex_.end(),
                                  [id](const auto& e) { return e.second == id; });
  if (entry != layerIndex_.end()) {
    removeLayerNumber(entry->first);
    layerIndex_.erase(entry);
  } else {
    // Two layers of one negative number: the later one took the index entry.
    // The list still holds this layer's number once too many.
    removeLayerNumber(held->second->layer());
  }
  // Erased last because the branch above still reads the layer number through this iterator. A
  // caller holding the pointer from layerOf keeps the layer object alive past this.
  backgrounds_.erase(held);
  return 0;
}

int GXAvatarBackground::clear() {
  backgrounds_.clear();
  layerList_.clear();
  layerIndex_.clear();
  return 0;
}

void GXAvatarBackground::dropBaseImage() {
  hasBaseImage_ = false;
  baseImage_.release();
}

// Validates, uploads, and only then touches the layers: an image refused for its format or size
// leaves the current background as it was. A null image, or one without pixels, also drops the
// layers, and drawing stays off until an image or a layer is set successfully.
int GXAvatarBackground::setImage(const gx_image_t* image) {
  if (!image || !image->data) {
    clear();
    baseImage_.release();
    output_.release();
    hasBaseImage_ = false;
    off_ = true;
    return 0;
  }
  GLenum format = GL_RGBA;
  int64_t channels = 4;
  if (image->pixel_format == GX_PIX_FMT_RGB888) {
    format = GL_RGB;
    channels = 3;
  } else if (image->pixel_format != GX_PIX_FMT_RGBA8888) {
    DZ_LOGE("only RGB/RGBA format supported for Avatar background image.");
    return -1;
  }
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (image->width < 1 || image->height < 1 || image->width > largest ||
      image->height > largest) {
    DZ_LOGE("avatar background image size %dx%d invalid", image->width, image->height);
    return -1;
  }
  // Rows are `stride` bytes apart when that is more than a packed row; a
  // smaller stride (0 among them) is read as packed rows, as it always was.
  const int64_t rowBytes = image->width * channels;
  // For an RGB image 5 pixels wide, rowBytes is 15. A stride of 16 makes each row be copied
  // without its last byte, while a stride of 0 or 15 uses the caller's pixels directly.
  const int64_t stride = image->stride > rowBytes ? image->stride : rowBytes;
  const unsigned char* pixels = image->data;
  std::vector<unsigned char> packed;
  if (stride != rowBytes) {
    packed.resize(static_cast<size_t>(rowBytes * image->height));
    for (int64_t y = 0; y < image->height; ++y)
      std::copy_n(image->data + y * stride, rowBytes, packed.data() + y * rowBytes);
    pixels = packed.data();
  }
  // The wrapper uploads RGB rows at unpack alignment 1 (3 * width bytes).
  bool uploaded;
  // The texture is kept across images of one format, whatever their size; a change between RGB and
  // RGBA makes a new one.
  if (baseImage_.m_textureId != 0 && baseImage_.m_format == format) {
    uploaded = baseImage_.update(image->width, image->height, pixels);
  } else {
    baseImage_.release();
    uploaded = baseImage_.createWithFilter(format, GL_LINEAR, image->width, image->height, pixels);
  }
  if (!uploaded) {
    DZ_LOGE("avatar background image upload failed (%dx%d)", image->width, image->height);
    dropBaseImage();
    return -1;
  }
  // Done after the upload succeeded, so that a failed upload does not also cost the sequence in
  // layer 0.
  const auto layerZero = layerIndex_.find(0);
  if (layerZero != layerIndex_.end()) removeLayer(layerZero->second);
  hasBaseImage_ = true;
  off_ = false;
  return 0;
}

int GXAvatarBackground::setColor(const float* rgba) {
  if (!rgba) return setImage(nullptr);
  for (int i = 0; i < 4; ++i) {
    // Written as a negated range test so that NaN is refused too. Alpha is checked like the others
    // but is not part of the RGB pixel built below.
    if (!(rgba[i] >= 0.0f && rgba[i] <= 1.0f)) {
      DZ_LOGE("invalid color value, should be in [0, 1]");
      return -1;
    }
  }
  unsigned char rgb[3];
  // For example 0.5 gives 127.5 and is stored as 127; only 1.0 reaches 255.
  for (int i = 0; i < 3; ++i)
    rgb[i] = static_cast<unsigned char>(static_cast<int>(rgba[i] * 255.0f));  // truncated
  gx_image_t image{};
  image.data = rgb;
  image.pixel_format = GX_PIX_FMT_RGB888;
  image.width = 1;
  image.height = 1;
  image.stride = 3;
  return setImage(&image);
}

uint32_t GXAvatarBackground::renderToTexture(uint32_t input, int width, int height,
                                             ZipManager* zipManager, float elapsedMs) {
  if (off_) return input;
  if (width < 1 || height < 1) {
    DZ_LOGE("avatar background output size %dx%d invalid", width, height);
    return input;
  }
  // The output is remade only when the size changes, so repeated calls at one size draw into the
  // same texture and return the same id.
  if (output_.m_textureId == 0 || output_.m_width != width || output_.m_height != height) {
    if (!output_.createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr)) {
      DZ_LOGE("avatar background output texture %dx%d failed", width, height);
      output_.release();
      return input;
    }
  }
  drawLayers(zipManager, elapsedMs);
  return output_.m_textureId;
}

uint32_t GXAvatarBackground::render(ZipManager* zipManager, float elapsedMs) {
  if (off_ || output_.m_textureId == 0) return 0;
  drawLayers(zipManager, elapsedMs);
  return output_.m_textureId;
}

void GXAvatarBackground::drawLayers(ZipManager* zipManager, float elapsedMs) {
  // Declared first so that its destructor runs after the last draw, when the caller's state can be
  // put back.
  GXBackgroundBlendGuard blend;
  glEnable(GL_BLEND);
  // Sources are treated as premultiplied: the result is source + destination * (1 - source alpha).
  // A source of 0.4 with alpha 0.5 over 0.6 gives 0.4 + 0.6 * 0.5 = 0.7.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  std::sort(layerList_.begin(), layerList_.end());
  framebuffer_.bindTexture(output_.m_textureId, output_.m_width, output_.m_height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  framebuffer_.unbind(-1);
  // Drawn before the loop so that the layers blend over it, those with negative numbers included.
  if (hasBaseImage_) drawImage(baseImage_, baseImage_.m_width, baseImage_.m_height, output_);
  for (const int32_t number : layerList_) {
    const auto entry = layerIndex_.find(number);
    if (entry == layerIndex_.end()) {
      DZ_LOGE("no background in layer: %d", number);
      continue;
    }
    const auto held = backgrounds_.find(entry->second);
    if (held == backgrounds_.end()) {
      DZ_LOGE("no background with id: %d", entry->second);
      continue;
    }
    GXBackgroundLayer& layer = *held->second;
    const uint32_t texture = layer.update(zipManager, elapsedMs);
    if (texture == 0) continue;  // no frame uploaded yet
    // The origin size only sets the aspect for the fit; the quad always covers the whole output.
    drawTexture(texture, layer.frames().getOriginWidth(), layer.frames().getOriginHeight(),
                output_.m_textureId, output_.m_width, output_.m_height);
  }
}

bool GXAvatarBackground::ensureProgram() {
  if (program_.id() != 0 && glIsProgram(program_.id())) return true;
  // One failure is remembered, so later draws return early instead of building the program and
  // logging the error again every frame.
  if (programFailed_) return false;
  const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
  const std::string fragment = GetBuiltinScriptString("commonFragment");
  if (vertex.empty() || fragment.empty() || !program_.create(vertex, fragment)) {
    DZ_LOGE("avatar background program create failed.");
    programFailed_ = true;
    return false;
  }
  return true;
}

// Blending is left as the caller set it; drawLayers turns it on beforehand. The result is 1 even
// when nothing was drawn, so it does not tell success from failure.
int GXAvatarBackground::drawTexture(uint32_t texture, int width, int height, uint32_t output,
                                    int outputWidth, int outputHeight) {
  if (outputWidth < 1 || outputHeight < 1 || !ensureProgram()) return 1;
  const GXBackgroundFit fit =
      FitBackgroundWindow(static_cast<float>(width), static_cast<float>(height),
                          static_cast<float>(outputWidth), static_cast<float>(outputHeight));
  const float o = fit.halfWidth, t = fit.halfHeight;
  // Strip order is top left, bottom left, top right, bottom right. The coordinates below must keep
  // that order, with the top edge at v = 0.5 + t.
  const float positions[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
  const float coordinates[8] = {0.5f - o, 0.5f + t, 0.5f - o, 0.5f - t,
                                0.5f + o, 0.5f + t, 0.5f + o, 0.5f - t};
  // Attributes come from client memory: no array buffer may stay bound.
  GLint arrayBuffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  framebuffer_.bindTexture(output, outputWidth, outputHeight);
  program_.use();
  program_.setVertexAttribute("position", 2, positions);
  program_.setVertexAttribute("inputTextureCoordinate", 2, coordinates);
  program_.setTexture("inputImageTexture", texture, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program_.disableVertexAttributes();
  framebuffer_.unbind(-1);
  // Texture unit 0 is left active with no 2D texture bound; of the bindings changed here, only the
  // array buffer is put back to the caller's.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  return 1;
}

int GXAvatarBackground::drawImage(const GXGLTexture& input, int aspectWidth, int aspectHeight,
                                  const GXGLTexture& output) {
  return drawTexture(input.m_textureId, aspectWidth, aspectHeight, output.m_textureId,
                     output.m_width, output.m_height);
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
