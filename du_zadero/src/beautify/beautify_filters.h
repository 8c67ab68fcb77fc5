// The filter stages the beautify pipeline drives: face smoothing, sharpening,
// clarity, background blur and the face reshape renderer. Each is one class
// with the operations the pipeline calls. The reshape render still copies
// its input into its output and reports success.
#pragma once

#include <cstdint>
#include <memory>

#include "du_zadero_human_action.h"
#include "effect/render/render_frame_context.h"
#include "beautify/filters/bokeh_filter.h"
#include "beautify/filters/clear_filter.h"
#include "beautify/filters/face_smooth_filter.h"
#include "beautify/filters/sharpen_filter.h"
#include "gl/gl_helpers.h"

namespace dovoradad {
namespace beautify {

using ar::effect::GXExtraInfo;

// The copy every stand-in stage draws: input into output, blending off.
class GXStandInStage {
 public:
  virtual ~GXStandInStage() = default;

 protected:
  int copyStage(GLuint input, int width, int height, GLuint output);

 private:
  GXTextureCopier copier_;
};

// The 36 reshape slots and the reshape stage.
class MicroPlasticRenderer : public GXStandInStage {
 public:
  static constexpr int kSlotCount = 36;
  // Limits value to the slot's range ([-5, 5] for slots 1-5, 7, 8 and 20, else
  // [0, 5]), stores it and marks the slot active when |stored| > 0.001.
  // False for a slot outside 0-35 or a value that is not finite.
  bool setSlot(int slot, float value);
  float slot(int slot) const;
  bool isSlotActive(int slot) const;
  void resetSlots();
  bool hasActiveSlot() const;
  virtual int render(GLuint input, int width, int height, const du_zadero_face_t* faces,
                     int faceCount, du_zadero_face_t* facesOut, GLuint output,
                     const std::shared_ptr<GXExtraInfo>& extraInfo);

 private:
  float values_[kSlotCount] = {};
  bool active_[kSlotCount] = {};
};

}  // namespace beautify
}  // namespace dovoradad
