// The effect handle's frame as the demos draw it: RGBA pixels in, RGBA
// pixels out, and masks at the frame's size handed over with the detection.
#pragma once

#include <vector>

#include "du_zadero_effect.h"

// Renders `frames` frames of the picture `stepMs` milliseconds apart into
// `out` (resized; the last frame kept); 0 or the first failure.
inline int RenderRgba(du_zadero_effect_handle_t handle, du_zadero_human_action_t* detection,
                      const std::vector<unsigned char>& rgba, int width, int height,
                      std::vector<unsigned char>& out, int frames = 1, double stepMs = 0.0) {
  out.assign(rgba.size(), 0);
  gx_image_t in{const_cast<unsigned char*>(rgba.data()), GX_PIX_FMT_RGBA8888, width, height,
                width * 4, 0.0};
  gx_image_t to{out.data(), GX_PIX_FMT_RGBA8888, width, height, width * 4, 0.0};
  gx_effect_render_in_param_t input{};
  input.p_human = detection;
  input.p_image = &in;
  gx_effect_render_out_param_t output{};
  output.p_image = &to;
  for (int i = 0; i < frames; ++i) {
    input.time_stamp_ms = stepMs * i;
    const int r = du_zadero_effect_render(handle, &input, &output);
    if (r != 0) return r;
  }
  return 0;
}

// A grey mask of the frame's size (one byte per pixel) as a segment entry,
// placed over the whole frame, as a segmentation network's mask comes.
struct FrameMask {
  gx_image_t image{};
  gx_segment_entry_t entry{};
  FrameMask(std::vector<unsigned char>& mask, int width, int height) {
    image = gx_image_t{mask.data(), GX_PIX_FMT_GRAY8, width, height, width, 0.0};
    entry.p_segment = &image;
    entry.score = 1.0f;
    entry.max_thres = 1.0f;  // the mask's bytes are 255 x the probability
    entry.scale = {1.0f, 1.0f};
    entry.face_id = -1;
  }
  FrameMask(const FrameMask&) = delete;  // the entry points into it
  FrameMask& operator=(const FrameMask&) = delete;
};
