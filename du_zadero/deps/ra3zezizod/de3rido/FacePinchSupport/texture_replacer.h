// The GL side of makeup baking: a copy of a material texture tinted or
// colour-blended, or with makeup layers composited onto it, drawn into bake
// targets that live until the owner's next bake.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "gxrender/render_target.h"
#include "gxrender/shader.h"
#include "gxrender/texture.h"

namespace de3rido {

// Width, height, source texture name, result texture name.
struct BakeTargetKey {
  uint32_t width = 0, height = 0, source = 0, result = 0;
  bool operator<(const BakeTargetKey& o) const {
    return std::tie(width, height, source, result) < std::tie(o.width, o.height, o.source, o.result);
  }
  bool operator==(const BakeTargetKey& o) const {
    return width == o.width && height == o.height && source == o.source && result == o.result;
  }
};

struct MakeupImage {
  std::unique_ptr<gxrender::CTexture> texture;
  int32_t blend_type = 2;
};

struct MakeupRecord {
  int32_t order = 0;
  float color[4] = {1, 1, 1, 1};  // 0..1
  float x = 0, y = 0;             // destination pixels
  float width = 0, height = 0;    // of the first image
  int32_t colored_layer = -1;
  std::vector<MakeupImage> images;
};

// The bake side of one material manipulator: its quad, programs and targets.
class BakeState {
 public:
  explicit BakeState(float anisotropy);
  ~BakeState();
  BakeState(const BakeState&) = delete;
  BakeState& operator=(const BakeState&) = delete;

  // The target of the key, bound (the previous binding remembered), with
  // key.result set to its texture; a new one when no equal key is stored.
  gxrender::CFramebufferObject* GetBakeTarget(BakeTargetKey& key);
  // The key's source drawn through the tint program into a new target.
  gxrender::CFramebufferObject* ResetFBO(BakeTargetKey& key, const float tint[3], uint32_t mode);
  // The layer drawn "over" (premultiplied) into the rectangle of the
  // destination, given as fractions of its size.
  bool CompositeLayer(BakeTargetKey& destination, GLuint layer, float x, float y, float w, float h);
  const gxrender::CTexture* RenderColor2Dest(const float color[4], const gxrender::CTexture* source, int32_t mode,
                                             uint32_t tag);
  // The makeups in ascending order over a copy of the source tinted by tint.
  const gxrender::CTexture* RenderMakeups2Dest(const std::map<int32_t, MakeupRecord>& makeups,
                                               const gxrender::CTexture* source, const float tint[3]);
  void ReleaseBakeTargets();

  size_t target_count() const { return framebuffers_.size(); }
  int draw_calls() const { return draw_calls_; }

 private:
  gxrender::CShader* Program(std::unique_ptr<gxrender::CShader>& slot, const char* vertex, const char* fragment);
  void DrawQuad();
  const gxrender::CTexture* TargetTexture(gxrender::CFramebufferObject* target) const;
  bool LayerStep(GLuint& layer, const MakeupRecord& makeup, size_t i);

  GLuint quad_ = 0;
  float anisotropy_ = 0.0f;
  std::unique_ptr<gxrender::CShader> tint_, composite_, layer_, color_;
  std::map<BakeTargetKey, std::unique_ptr<gxrender::CFramebufferObject>> framebuffers_;
  std::map<BakeTargetKey, std::unique_ptr<gxrender::CTexture>> textures_;
  int draw_calls_ = 0;
};

}  // namespace de3rido
