// The filter stages the beautify pipeline drives: face smoothing, sharpening,
// clarity, background blur and the face reshape renderer. Each is one class
// with the operations the pipeline calls.
#pragma once

#include <cstdint>
#include <memory>

#include "du_zadero_human_action.h"
#include "effect/render/render_frame_context.h"
#include "beautify/filters/bokeh_filter.h"
#include "beautify/filters/clear_filter.h"
#include "beautify/filters/face_smooth_filter.h"
#include "beautify/filters/sharpen_filter.h"
#include "beautify/reshape/micro_plastic_renderer.h"
#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

using ar::effect::GXExtraInfo;

}  // namespace beautify
}  // namespace dovoradad
