/*
 * Turns the settings of a beautify handle into an ordered list of drawing stages, and defines
 * those stages. BuildBeautyUnits tests the settings and appends a unit for each stage that has
 * work to do. A unit stores only the handle pointer, so strengths, filters and the mask are read
 * when process runs, not when the list is built, and the handle must outlive the list. Except for
 * the tone units, which call a method of the handle, process hands its work to a filter or
 * renderer that the handle holds.
 */
#include "beautify/beautify_units.h"

#include "utils/log.h"

namespace dovoradad {
namespace beautify {
namespace {

// A strength must be strictly above this for its stage to be built, so 0.001 itself, zero and
// negative values leave the stage out. NaN does too, because the comparison is then false.
constexpr float kStageThreshold = 0.001f;

// Gives the face array and its length as a pair. A null detection becomes a null array with count
// 0, so callers can pass both on without testing detection themselves.
const du_zadero_face_t* Faces(const du_zadero_human_action_t* detection, int* count) {
  *count = detection ? detection->face_count : 0;
  return detection ? detection->p_face : nullptr;
}

// The sharpen filter at the fixed strength 0.45 (the default stage) or at
// the handle's sharpen strength.
template <bool FixedStrength>
class GXSharpenUnit : public GXBeautyProcessUnit {
 public:
  using GXBeautyProcessUnit::GXBeautyProcessUnit;
  int process(uint32_t input, int width, int height, const du_zadero_human_action_t* detection,
              uint32_t output, du_zadero_human_action_t*, std::shared_ptr<GXExtraInfo>) override {
    int count = 0;
    const du_zadero_face_t* faces = Faces(detection, &count);
    // Both sharpen units drive the same filter object, so each sets its strength right before
    // drawing. Otherwise the second would run with the 0.45 left by the first.
    handle_->sharpenFilter->setStrength(FixedStrength ? 0.45f : handle_->sharpenStrength);
    return handle_->sharpenFilter->process(input, width, height, output, faces, count);
  }
};
using GXDefaultSharpenProcessUnit = GXSharpenUnit<true>;
using GXSharpenProcessUnit = GXSharpenUnit<false>;

class GXClearProcessUnit : public GXBeautyProcessUnit {
 public:
  using GXBeautyProcessUnit::GXBeautyProcessUnit;
  int process(uint32_t input, int width, int height, const du_zadero_human_action_t*,
              uint32_t output, du_zadero_human_action_t*, std::shared_ptr<GXExtraInfo>) override {
    // The strength is copied on each call, so a change on the handle after the list was built
    // still takes effect here.
    handle_->clearFilter->setStrength(handle_->clearStrength);
    return handle_->clearFilter->process(input, width, height, output);
  }
};

// The handle's own tone passes, one unit each.
using TonePass = int (_GX_NEW_BEAUTIFY_T::*)(uint32_t, int, int, uint32_t);
// The method is a template argument, so each tone pass becomes a type of its own and the unit
// needs no extra field to remember which one to call.
template <TonePass Pass>
class GXTonePassUnit : public GXBeautyProcessUnit {
 public:
  using GXBeautyProcessUnit::GXBeautyProcessUnit;
  int process(uint32_t input, int width, int height, const du_zadero_human_action_t*,
              uint32_t output, du_zadero_human_action_t*, std::shared_ptr<GXExtraInfo>) override {
    return (handle_->*Pass)(input, width, height, output);
  }
};
using GXWhitenReddenProcessUnit = GXTonePassUnit<&_GX_NEW_BEAUTIFY_T::renderWhitenRedden>;
using GXSaturationProcessUnit = GXTonePassUnit<&_GX_NEW_BEAUTIFY_T::renderSaturation>;
using GXContrastProcessUnit = GXTonePassUnit<&_GX_NEW_BEAUTIFY_T::renderContrast>;

class GXFaceSmoothProcessUnit : public GXBeautyProcessUnit {
 public:
  using GXBeautyProcessUnit::GXBeautyProcessUnit;
  int process(uint32_t input, int width, int height, const du_zadero_human_action_t* detection,
              uint32_t output, du_zadero_human_action_t*, std::shared_ptr<GXExtraInfo>) override {
    int count = 0;
    // Without a detection the filter still runs, with no faces. BuildBeautyUnits likewise adds
    // this stage whether or not faces are present.
    const du_zadero_face_t* faces = Faces(detection, &count);
    handle_->faceSmoothFilter->setMode(static_cast<float>(handle_->smoothMode));
    handle_->faceSmoothFilter->setStrength(handle_->smoothStrength);
    return handle_->faceSmoothFilter->process(input, width, height, output, faces, count);
  }
};

class GXBokehProcessUnit : public GXBeautyProcessUnit {
 public:
  using GXBeautyProcessUnit::GXBeautyProcessUnit;
  int process(uint32_t input, int width, int height, const du_zadero_human_action_t* detection,
              uint32_t output, du_zadero_human_action_t*, std::shared_ptr<GXExtraInfo>) override {
    // The figure segment is only tested for presence; the mask that steers the blur comes from the
    // handle's backgroundMask. On -1 nothing has been drawn, so output does not hold this stage's
    // result.
    if (!detection || !detection->p_segments || !detection->p_segments->p_figure) {
      DZ_LOGE("no valid background segment passed into bokeh module.");
      return -1;
    }
    GXBokehFilter& bokeh = *handle_->bokehFilter;
    const ar::effect::GXMaskTexture& figure = handle_->backgroundMask;
    // An id of 0 makes the filter copy input to output instead of blurring.
    bokeh.setMaskTexture(figure.id);
    // Offset, scale and size describe this very mask texture, so they are handed over together
    // with its id.
    bokeh.setMaskPlacement(figure.offsetX, figure.offsetY, figure.scaleX, figure.scaleY,
                           figure.width, figure.height);
    bokeh.setMode(handle_->bokehMode);
    bokeh.setStrength(handle_->bokehStrength);
    return bokeh.process(input, width, height, output, handle_->rotation);
  }
};

class GXMicroPlasticProcessUnit : public GXBeautyProcessUnit {
 public:
  using GXBeautyProcessUnit::GXBeautyProcessUnit;
  int process(uint32_t input, int width, int height, const du_zadero_human_action_t* detection,
              uint32_t output, du_zadero_human_action_t* detectionOut,
              std::shared_ptr<GXExtraInfo> extraInfo) override {
    // The facesPresent flag given at build time is separate from the detection given here, so the
    // face array is tested again before it is used.
    if (!detection || !detection->p_face) {
      DZ_LOGE("no valid face passed into microplastic module.");
      return -1;
    }
    // The output faces are optional: a null detectionOut is passed on as a null face array.
    return handle_->microPlasticRenderer->render(input, width, height, detection->p_face,
                                                 detection->face_count,
                                                 detectionOut ? detectionOut->p_face : nullptr,
                                                 output, extraInfo);
  }
};

}  // namespace

// The order of the push_back calls is the order of the stages, so moving one changes which result
// the later stages work on.
GXBeautyUnitList BuildBeautyUnits(_GX_NEW_BEAUTIFY_T* h, bool facesPresent) {
  // Comes before any unit is made, since the units use the handle's filter pointers directly.
  h->createFilters();
  GXBeautyUnitList units;
  if (h->sharpenStrength > kStageThreshold) {
    // One strength switches on two passes. With sharpenStrength 0.8 the list gets a pass at 0.45
    // and then one at 0.8; with 0.0005 it gets neither.
    units.push_back(std::make_shared<GXDefaultSharpenProcessUnit>(h));
    units.push_back(std::make_shared<GXSharpenProcessUnit>(h));
  }
  if (h->clearStrength > kStageThreshold) units.push_back(std::make_shared<GXClearProcessUnit>(h));
  // Both effects share one pass, so either strength is enough: redden 0 with whiten 0.3 still adds
  // a single unit.
  if (h->reddenStrength > kStageThreshold || h->whitenStrength > kStageThreshold)
    units.push_back(std::make_shared<GXWhitenReddenProcessUnit>(h));
  if (h->smoothStrength > kStageThreshold)
    units.push_back(std::make_shared<GXFaceSmoothProcessUnit>(h));
  if (h->saturationStrength > kStageThreshold)
    units.push_back(std::make_shared<GXSaturationProcessUnit>(h));
  if (h->contrastStrength > kStageThreshold)
    units.push_back(std::make_shared<GXContrastProcessUnit>(h));
  if (h->bokehStrength > kStageThreshold) units.push_back(std::make_shared<GXBokehProcessUnit>(h));
  // This stage depends on the renderer having an active slot rather than on a strength, and it is
  // the only one left out when there are no faces.
  if (facesPresent && h->microPlasticRenderer->hasActiveSlot())
    units.push_back(std::make_shared<GXMicroPlasticProcessUnit>(h));
  return units;
}

}  // namespace beautify
}  // namespace dovoradad
