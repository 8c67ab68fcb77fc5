// Bake passes: one quad draw each into a target of the current bake. Every
// pass puts back the caller's frame buffer and viewport, and the tint,
// colour and layer passes draw with blending off so the caller's blend
// state cannot leak into a baked texture.
#include "FacePinchSupport/texture_replacer.h"

#include <algorithm>
#include <cmath>

#include "FacePinchSupport/bake_programs.h"
#include "gxrender/report.h"
#include "utils/log.h"

using gxrender::CFramebufferObject;
using gxrender::CShader;
using gxrender::CTexture;

namespace {

// Saves the viewport for the life of a pass.
class BakeViewportGuard {
 public:
  // Declared as a local before a pass sets its own viewport, so the destructor puts the caller's
  // back on every return path.
  BakeViewportGuard() { glGetIntegerv(GL_VIEWPORT, saved_); }
  ~BakeViewportGuard() { glViewport(saved_[0], saved_[1], saved_[2], saved_[3]); }

 private:
  GLint saved_[4] = {0, 0, 0, 0};
};

// Depth test and depth writes go off in both modes, so the quad is neither rejected by depth nor
// recorded in it. The blend factors expect premultiplied colour: (0.5, 0, 0, 0.5) over opaque
// white gives (1, 0.5, 0.5, 1).
void BakeStateForQuad(bool blend) {
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
}

void BindBakeTexture(GLenum unit, GLuint texture) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Turns a pixel position into a fraction clamped to 0..1: 256 on a side of 1024 gives 0.25, 1300
// gives 1, -10 gives 0. NaN and infinity are replaced by 0 before the clamp.
float BakeFraction(float pixels, float side) {
  const float v = std::isfinite(pixels) ? pixels / side : 0.0f;
  return std::min(1.0f, std::max(0.0f, v));
}

}  // namespace

namespace de3rido {

BakeState::BakeState(float anisotropy) : anisotropy_(anisotropy) {
  // Four corners in strip order (top left, bottom left, top right, bottom right) that cover the
  // whole of clip space, so the viewport alone decides which pixels a pass fills.
  static const float kQuad[12] = {-1, 1, 0, -1, -1, 0, 1, 1, 0, 1, -1, 0};
  glGenBuffers(1, &quad_);
  glBindBuffer(GL_ARRAY_BUFFER, quad_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

BakeState::~BakeState() {
  ReleaseBakeTargets();
  if (quad_ != 0 && glIsBuffer(quad_)) glDeleteBuffers(1, &quad_);
}

// Builds a program on first use and keeps it in its slot. Once the slot is filled the two source
// strings are ignored, so each slot must stay with one pair of shaders.
CShader* BakeState::Program(std::unique_ptr<CShader>& slot, const char* vertex, const char* fragment) {
  if (!slot) slot = std::make_unique<CShader>(vertex, fragment);
  return slot.get();
}

void BakeState::DrawQuad() {
  glEnableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, quad_);
  // The null pointer is an offset of 0 into the bound buffer, so quad_ has to be bound before this
  // call. Position is read from attribute 0.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableVertexAttribArray(0);
  ++draw_calls_;
}

const CTexture* BakeState::TargetTexture(CFramebufferObject* target) const {
  return target ? target->attachment(0).texture : nullptr;
}

// The lookup compares result as well. A key with result 0 matches no stored target and gets a new
// one, while a key completed by an earlier call finds that same target again. On success the
// target is left bound and the caller must unbind it; on failure the key is unchanged.
CFramebufferObject* BakeState::GetBakeTarget(BakeTargetKey& key) {
  auto found = framebuffers_.find(key);
  if (found != framebuffers_.end()) {
    found->second->Bind();
    key.result = TargetTexture(found->second.get())->id();
    return found->second.get();
  }
  auto target = std::make_unique<CFramebufferObject>();
  target->Create();
  target->Bind();
  auto texture = std::make_unique<CTexture>();
  texture->Create(GL_TEXTURE_2D, key.width, key.height, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, nullptr, anisotropy_,
                  GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, false, 0, 0);
  target->AttachTexture(*texture, GL_COLOR_ATTACHMENT0, 0);
  if (!target->CheckStatus()) {
    GX3D_REPORT("==== de3rido error ==== create FBO & initialize failed.");
    // An incomplete target is neither kept bound nor stored.
    target->Unbind();
    return nullptr;
  }
  key.result = texture->id();
  // Kept under the completed key: two requests for one source within a bake
  // would otherwise replace a texture that a stored target still draws into.
  textures_[key] = std::move(texture);
  // Taken before the move empties the local pointer. The map owns the target from here on, so
  // callers must not delete it.
  CFramebufferObject* made = target.get();
  framebuffers_[key] = std::move(target);
  return made;
}

// Completes key.result, so passing the same key to GetBakeTarget afterwards reaches the copy just
// drawn. Returns the target unbound, or null when the source name is 0 or no target could be made.
CFramebufferObject* BakeState::ResetFBO(BakeTargetKey& key, const float tint[3], uint32_t mode) {
  if (key.source == 0) return nullptr;
  CShader* program = Program(tint_, kBakeQuadVertex, kBakeTintFragment);
  const GLuint source = key.source;
  CFramebufferObject* target = GetBakeTarget(key);
  if (target == nullptr) return nullptr;
  BakeViewportGuard viewport;
  glViewport(0, 0, GLsizei(key.width), GLsizei(key.height));
  program->Use();
  BindBakeTexture(GL_TEXTURE0, source);
  program->SetUniform1i("srctex", 0, -1);
  // The mode travels in the fourth component, so tint supplies three floats and carries no alpha.
  const float albedo[4] = {tint[0], tint[1], tint[2], float(mode)};
  program->SetUniform4fv("albedo_and_mode", 1, albedo, -1);
  BakeStateForQuad(false);
  DrawQuad();
  program->Unuse();
  target->Unbind();
  return target;
}

bool BakeState::CompositeLayer(BakeTargetKey& destination, GLuint layer, float x, float y, float w, float h) {
  CShader* program = Program(composite_, kBakeRectVertex, kBakeCompositeFragment);
  // The destination key already holds its result when RenderMakeups2Dest calls this, so each layer
  // lands on the same target above the earlier ones.
  CFramebufferObject* target = GetBakeTarget(destination);
  if (target == nullptr) return false;
  BakeViewportGuard viewport;
  glViewport(0, 0, GLsizei(destination.width), GLsizei(destination.height));
  program->Use();
  BindBakeTexture(GL_TEXTURE0, layer);
  program->SetUniform1i("subtex", 0, -1);
  // The position is moved from 0..1 to clip space, so x = 0.25 becomes -0.5 and x = 0.5 becomes 0.
  // Width and height stay fractions.
  const float rect[4] = {(x - 0.5f) * 2.0f, (y - 0.5f) * 2.0f, w, h};
  program->SetUniform4fv("_rect_", 1, rect, -1);
  BakeStateForQuad(true);
  DrawQuad();
  glDisable(GL_BLEND);
  program->Unuse();
  target->Unbind();
  return true;
}

// The tag becomes the result field of the lookup key: the name of a texture baked earlier from
// this source at this size redraws that target, and 0 makes a new one. When no target can be made
// the caller gets its own source back, so the returned pointer is not necessarily a baked texture.
const CTexture* BakeState::RenderColor2Dest(const float color[4], const CTexture* source, int32_t mode,
                                            uint32_t tag) {
  if (source == nullptr || !source->IsValid()) {
    GX3D_REPORT("==== de3rido error ==== invalid dsttex passed in %s", "RenderColor2Dest");
    return nullptr;
  }
  BakeTargetKey key{source->width(), source->height(), source->id(), tag};
  const float white[3] = {1, 1, 1};
  CFramebufferObject* target = ResetFBO(key, white, 1);
  if (target == nullptr) {
    GX3D_REPORT("==== de3rido error ==== ResetFBO failed, return desttex directly.");
    return source;
  }
  CShader* program = Program(color_, kBakeQuadVertex, kBakeColorFragment);
  BakeViewportGuard viewport;
  glViewport(0, 0, GLsizei(key.width), GLsizei(key.height));
  // ResetFBO returned with the target unbound, so it is bound again for the second draw. That draw
  // samples the source, not the target's own texture, which would be a feedback loop.
  target->Bind();
  program->Use();
  BindBakeTexture(GL_TEXTURE0, source->id());
  program->SetUniform1i("srctex", 0, -1);
  program->SetUniform1i("blendmode", mode, -1);
  program->SetUniform4fv("blendColor", 1, color, -1);
  BakeStateForQuad(false);
  DrawQuad();
  program->Unuse();
  target->Unbind();
  return TargetTexture(target);
}

// Merges the result so far with image i + 1 into a new target of that image's size, then makes
// layer name the new texture. On failure layer keeps its old value, so the caller can still
// composite what was merged before.
bool BakeState::LayerStep(GLuint& layer, const MakeupRecord& makeup, size_t i) {
  const MakeupImage& b = makeup.images[i + 1];
  BakeTargetKey key{b.texture->width(), b.texture->height(), b.texture->id(), 0};
  CFramebufferObject* target = GetBakeTarget(key);
  if (target == nullptr) return false;
  CShader* program = Program(layer_, kBakeQuadVertex, kBakeLayerFragment);
  BakeViewportGuard viewport;
  glViewport(0, 0, GLsizei(key.width), GLsizei(key.height));
  program->Use();
  BindBakeTexture(GL_TEXTURE0, layer);
  BindBakeTexture(GL_TEXTURE1, b.texture->id());
  // Unit 0 is made active again, because later texture binds act on whichever unit is active.
  glActiveTexture(GL_TEXTURE0);
  program->SetUniform1i("texA", 0, -1);
  program->SetUniform1i("texB", 1, -1);
  program->SetUniform1i("blend_type", b.blend_type, -1);
  static const float kWhite[4] = {1, 1, 1, 1};
  // Images that are not the coloured one get white and mode 0. With colored_layer 0, step 0 sends
  // the makeup colour as colorA and modes (1, 0); with -1 both sides stay white.
  const bool a_colored = makeup.colored_layer == int32_t(i);
  const bool b_colored = makeup.colored_layer == int32_t(i + 1);
  program->SetUniform4fv("colorA", 1, a_colored ? makeup.color : kWhite, -1);
  program->SetUniform4fv("colorB", 1, b_colored ? makeup.color : kWhite, -1);
  const float modes[2] = {a_colored ? 1.0f : 0.0f, b_colored ? 1.0f : 0.0f};
  program->SetUniform2fv("color_mode", 1, modes, -1);
  BakeStateForQuad(false);
  DrawQuad();
  program->Unuse();
  target->Unbind();
  layer = key.result;
  return true;
}

const CTexture* BakeState::RenderMakeups2Dest(const std::map<int32_t, MakeupRecord>& makeups,
                                              const CTexture* source, const float tint[3]) {
  if (source == nullptr || !source->IsValid()) {
    GX3D_REPORT("==== de3rido error ==== invalid dsttex passed in RenderMakeups2Dest");
    return nullptr;
  }
  // No copy is made here, so the caller receives its own texture untinted.
  if (makeups.empty()) return source;
  BakeTargetKey destination{source->width(), source->height(), source->id(), 0};
  CFramebufferObject* copy = ResetFBO(destination, tint, 1);
  if (copy == nullptr) {
    GX3D_REPORT("==== de3rido error ==== ResetFBO failed, return desttex directly.");
    return source;
  }
  std::vector<const MakeupRecord*> ordered;
  for (const auto& entry : makeups) ordered.push_back(&entry.second);
  // Stable, so makeups of equal order keep the ascending key order of the map.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const MakeupRecord* a, const MakeupRecord* b) { return a->order < b->order; });
  const float W = float(destination.width), H = float(destination.height);
  for (const MakeupRecord* makeup : ordered) {
    const bool usable = !makeup->images.empty() &&
                        std::all_of(makeup->images.begin(), makeup->images.end(), [](const MakeupImage& image) {
                          return image.texture && image.texture->IsValid();
                        });
    // One missing or invalid image drops the whole makeup, while the others are still drawn. The
    // image loop below relies on this check when it dereferences textures.
    if (!usable) {
      GX3D_REPORT("==== de3rido error ==== [TextureReplacer::RenderMakeups2Dest] : ERROR, invalid makeup");
      continue;
    }
    const MakeupImage& first = makeup->images[0];
    GLuint layer = first.texture->id();
    if (makeup->images.size() == 1) {
      BakeTargetKey key{first.texture->width(), first.texture->height(), layer, 0};
      // Without its tint target the makeup has nothing to composite.
      if (ResetFBO(key, makeup->color, uint32_t(first.blend_type)) == nullptr) continue;
      layer = key.result;
    } else {
      // Runs one step fewer than there are images: three images take steps 0 and 1, the second one
      // working on the output of the first.
      for (size_t i = 0; i + 1 < makeup->images.size(); ++i) {
        if (!LayerStep(layer, *makeup, i)) break;
      }
    }
    const float x = BakeFraction(makeup->x, W), y = BakeFraction(makeup->y, H);
    float w = makeup->width / W, h = makeup->height / H;
    // Cuts the rectangle at the far edge: x = 0.75 with w = 0.5 leaves w = 0.25.
    if (x + w > 1.0f) w = 1.0f - x;
    if (y + h > 1.0f) h = 1.0f - y;
    CompositeLayer(destination, layer, x, y, w, h);
  }
  const CTexture* result = TargetTexture(copy);
  glBindTexture(GL_TEXTURE_2D, result->id());
  // Must follow the last composite, since the smaller levels are computed from level 0 as it
  // stands. The mipmap filter set next needs those levels to exist.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  // An error is only logged; the texture is returned all the same.
  if (const GLenum error = glGetError()) {
    DZ_LOG(dovoradad::LOG_LEVEL_WARNING, "\n error: %d %s \n", int(error), "RenderMakeups2Dest");
  }
  return result;
}

void BakeState::ReleaseBakeTargets() {
  // CFramebufferObject and CTexture delete their GL names, and only names
  // GL still knows.
  framebuffers_.clear();
  textures_.clear();
}

}  // namespace de3rido
