/*
 * Adapts the beautify, filter and makeup engines to one process call and runs a list of such units
 * as a chain over a frame. The units take their textures from the p_tex records of the input and
 * output parameters; the runner changes the ids in those shared records between calls, so each
 * unit reads what the one before it wrote. One spare texture alternates with the caller's
 * destination, and the result ends up in the latter.
 */
#include "effect/handle/effect_render_units.h"

#include <string>

#include "effect/handle/effect_engine_links.h"
#include "effect/handle/effect_manager.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

int GXBeautifyRenderUnit::process(const gx_effect_render_in_param_t& input,
                                  const gx_effect_render_out_param_t& output,
                                  const std::shared_ptr<GXExtraInfo>& extraInfo) {
  // Dereferenced unchecked: the frame code points p_tex at its own source record even when the
  // caller gave only a pixel buffer.
  const gx_effect_texture_t& source = *input.p_tex;
  return beautify_->render(source.id, source.width, source.height, input.rotate,
                           output.p_tex->id, input.p_human, output.p_human, extraInfo);
}

int GXFilterRenderUnit::process(const gx_effect_render_in_param_t& input,
                                const gx_effect_render_out_param_t& output,
                                const std::shared_ptr<GXExtraInfo>& extraInfo) {
  (void)extraInfo;
  const gx_effect_texture_t& source = *input.p_tex;
  return filter_->processTexture(source.id, source.width, source.height, output.p_tex->id);
}

int GXMakeupRenderUnit::process(const gx_effect_render_in_param_t& input,
                                const gx_effect_render_out_param_t& output,
                                const std::shared_ptr<GXExtraInfo>& extraInfo) {
  du_zadero_input_params custom{};
  BuildRenderCustomParams(input, &custom);
  const gx_effect_texture_t& source = *input.p_tex;
  return manager_->render(source.id, source.width, source.height, input.rotate, input.rotate2,
                          input.need_mirror != 0, input.p_human, &custom, output.p_tex->id,
                          input.p_image, extraInfo, output.p_human);
}

void BuildRenderCustomParams(const gx_effect_render_in_param_t& input,
                             du_zadero_input_params* out) {
  *out = du_zadero_input_params{};
  if (const gx_effect_custom_param_t* custom = input.p_custom_param) {
    // The first component moves to the end: the public order is w, x, y, z, the engine's x, y, z,
    // w. An identity of 1, 0, 0, 0 becomes 0, 0, 0, 1.
    out->camera_quaternion[0] = custom->camera_quaternion[1];
    out->camera_quaternion[1] = custom->camera_quaternion[2];
    out->camera_quaternion[2] = custom->camera_quaternion[3];
    out->camera_quaternion[3] = custom->camera_quaternion[0];
    out->camera_flag = custom->camera_flag;
    out->custom_event = custom->custom_event;
    return;
  }
  // Without caller parameters the default quaternion is used, and the camera flag and custom event
  // stay zero.
  float wxyz[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  GXEffectManager::GetDefaultCameraQuaternion(0, wxyz);
  out->camera_quaternion[0] = wxyz[1];
  out->camera_quaternion[1] = wxyz[2];
  out->camera_quaternion[2] = wxyz[3];
  out->camera_quaternion[3] = wxyz[0];
}

int RunRenderUnits(const GXRenderUnitList& units, const GXRenderUnitChain& chain,
                   const std::shared_ptr<GXExtraInfo>& extraInfo) {
  gx_effect_texture_t& source = *chain.input->p_tex;
  gx_effect_texture_t& destination = *chain.output->p_tex;
  const size_t n = units.size();
  // Unit i writes to pair[i % 2], so the slot given to the spare texture decides where the last
  // unit lands.
  uint32_t pair[2] = {chain.callerDestination, chain.callerDestination};
  if (chain.beautified || n >= 2) {
    GXGLTexture& pingPong = *chain.pingPong;
    if (pingPong.m_textureId == 0 || pingPong.m_width != source.width ||
        pingPong.m_height != source.height)
      pingPong.createWithFilter(GL_RGBA, GL_LINEAR, source.width, source.height, nullptr);
    // After beautify the source is already the caller's texture, so unit 0 must write to the spare
    // one. Otherwise the slot is chosen by parity so that the last unit hits the caller's texture:
    // with n = 3 the spare takes slot 1 and the writes go caller, spare, caller.
    pair[chain.beautified ? 0 : n % 2] = pingPong.m_textureId;
  } else {
    chain.pingPong->release();
  }
  destination.id = pair[0];
  for (size_t i = 0; i < n; ++i) {
    const int r = units[i]->process(*chain.input, *chain.output, extraInfo);
    if (r != 0) {
      DZ_LOGE("effect render error: %d", r);
      return r;
    }
    source.id = destination.id;
    destination.id = pair[(i + 1) % 2];
    LogGLError(("effect-render-5-render_unit_" + std::to_string(i)).c_str());
  }
  // Reached after beautify with an odd number of units: with n = 1 the only unit wrote to the
  // spare texture. With n = 2 the second unit wrote to the caller's texture and no copy is needed.
  if (source.id != chain.callerDestination) {
    const int r = chain.copier->copy(source.id, destination.width, destination.height,
                                     chain.callerDestination);
    LogGLError("copy-texture");
    // A failed copy leaves the caller without the frame: say so.
    if (r != 0) {
      DZ_LOGE("effect render error: %d", r);
      return r;
    }
  }
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
