// The stages of the effect handle's frame: each unit draws from one texture
// into another through one engine the handle owns, and RunRenderUnits chains
// a list of them through the caller's destination and one intermediate
// texture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "effect/render/render_frame_context.h"
#include "gl/gl_helpers.h"
#include "gl/gl_texture.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXEffectBeautifyLink;
class GXEffectColorFilterLink;
class GXStickerManager;

// Kind numbers of the units.
enum GXRenderUnitKind {
  kRenderUnitBeautify = 0,
  kRenderUnitSticker = 1,
  kRenderUnitFilter = 2,
  kRenderUnitMakeup = 3,
  kRenderUnitTryon = 4,
};

class GXRenderUnit {
 public:
  virtual ~GXRenderUnit() = default;
  virtual int kind() const = 0;
  // Draws input->p_tex into output.p_tex; 0 on success. The records are
  // read, never changed.
  virtual int process(const gx_effect_render_in_param_t& input,
                      const gx_effect_render_out_param_t& output,
                      const std::shared_ptr<GXExtraInfo>& extraInfo) = 0;
};

class GXBeautifyRenderUnit : public GXRenderUnit {
 public:
  explicit GXBeautifyRenderUnit(GXEffectBeautifyLink* beautify) : beautify_(beautify) {}
  int kind() const override { return kRenderUnitBeautify; }
  int process(const gx_effect_render_in_param_t& input, const gx_effect_render_out_param_t& output,
              const std::shared_ptr<GXExtraInfo>& extraInfo) override;

 private:
  GXEffectBeautifyLink* beautify_;
};

class GXFilterRenderUnit : public GXRenderUnit {
 public:
  explicit GXFilterRenderUnit(GXEffectColorFilterLink* filter) : filter_(filter) {}
  int kind() const override { return kRenderUnitFilter; }
  // Detection, rotation and extra points play no part.
  int process(const gx_effect_render_in_param_t& input, const gx_effect_render_out_param_t& output,
              const std::shared_ptr<GXExtraInfo>& extraInfo) override;

 private:
  GXEffectColorFilterLink* filter_;
};

// The sticker-engine render; the sticker and try-on units differ only in
// their kind number.
class GXMakeupRenderUnit : public GXRenderUnit {
 public:
  explicit GXMakeupRenderUnit(GXStickerManager* manager) : manager_(manager) {}
  int kind() const override { return kRenderUnitMakeup; }
  int process(const gx_effect_render_in_param_t& input, const gx_effect_render_out_param_t& output,
              const std::shared_ptr<GXExtraInfo>& extraInfo) override;

 private:
  GXStickerManager* manager_;
};

class GXStickerRenderUnit : public GXMakeupRenderUnit {
 public:
  using GXMakeupRenderUnit::GXMakeupRenderUnit;
  int kind() const override { return kRenderUnitSticker; }
};

class GXTryonRenderUnit : public GXMakeupRenderUnit {
 public:
  using GXMakeupRenderUnit::GXMakeupRenderUnit;
  int kind() const override { return kRenderUnitTryon; }
};

using GXRenderUnitList = std::vector<std::shared_ptr<GXRenderUnit>>;

// The sticker engines' custom record of a frame: the caller's quaternion
// (w, x, y, z) turned to x, y, z, w with its flag and event, or, without a
// caller record, the inverse of the default camera orientation and zeros.
void BuildRenderCustomParams(const gx_effect_render_in_param_t& input, du_zadero_input_params* out);

// Where RunRenderUnits draws: the stage records and their texture records
// (source is input.p_tex, destination output.p_tex), the caller's
// destination id, whether beautify already drew into it, and the handle's
// intermediate texture and copier.
struct GXRenderUnitChain {
  gx_effect_render_in_param_t* input = nullptr;
  gx_effect_render_out_param_t* output = nullptr;
  uint32_t callerDestination = 0;
  bool beautified = false;
  GXGLTexture* pingPong = nullptr;
  GXTextureCopier* copier = nullptr;
};

// Runs a non-empty list in order. The destinations alternate between the
// caller's texture and the intermediate one so that the last unit draws
// straight into the caller's texture whenever the parity allows; otherwise
// the result is copied ("copy-texture"). A unit's non-zero result stops the
// list and is returned. Each unit's GL check is labelled
// "effect-render-5-render_unit_<index>".
int RunRenderUnits(const GXRenderUnitList& units, const GXRenderUnitChain& chain,
                   const std::shared_ptr<GXExtraInfo>& extraInfo);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
