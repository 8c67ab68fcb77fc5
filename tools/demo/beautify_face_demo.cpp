// Face beautification on the bundled photograph or a picture of one's own:
// skin smoothing (the skin-mask mode), whitening of the skin (over the
// demo's stand-in skin mask, demo_skin.h), sharpening, enlarged eyes and a
// shrunk face through the exported beautify family -> beautify.png; the
// background blurred behind the figure mask of the person-segmentation
// network by the effect handle's bokeh (the mask handed over with the
// detection, as the human-action handle gives it) -> beautify_bokeh.png.
//
// The face is the one the human-action calls find on the picture (the
// bundled photograph or one's own); without one the demo stops.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_figure.h"
#include "demo_effect.h"
#include "demo_skin.h"
#include "du_zadero_beautify.h"

int main(int argc, char** argv) {
  Demo demo({"beautify.png", "beautify_bokeh.png"});
  std::vector<unsigned char> photo;
  int W = 0, H = 0;
  std::string models;
  if (!StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, photo, W, H, models)) return 1;
  DemoFace face;
  if (!FindDemoFace(demo, models, photo, W, H, face, PictureName(argc, argv))) return 1;
  AppContext context;
  if (!ReadyToDraw(context, W, H, PictureName(argc, argv))) return 1;

  du_zadero_human_action_t detection = face.detection();
  du_zadero_beautify_handle_t handle = nullptr;
  if (!demo.Check(du_zadero_beautify_create(&handle), "du_zadero_beautify_create")) return 1;
  const std::pair<int, float> settings[] = {{GX_BEAUTIFY_SMOOTH_MODE, 2.0f},
                                            {GX_BEAUTIFY_SMOOTH_STRENGTH, 0.9f},
                                            {GX_BEAUTIFY_WHITEN_STRENGTH, 0.5f},
                                            {GX_BEAUTIFY_SHARPEN_STRENGTH, 0.5f},
                                            {GX_BEAUTIFY_ENLARGE_EYE_RATIO, 1.0f},
                                            {GX_BEAUTIFY_SHRINK_FACE_RATIO, 1.0f}};
  for (const auto& setting : settings)
    demo.Check(du_zadero_beautify_setparam(handle, setting.first, setting.second),
               "du_zadero_beautify_setparam");
  // The handle starts with reddening, contrast and saturation on, which
  // change the whole frame (the bundled photograph's suit goes from 206,
  // 85, 52 to 222, 80, 44): off, so the picture shows the stages above on
  // the faces and nothing else recoloured.
  for (int frameWide : {GX_BEAUTIFY_REDDEN_STRENGTH, GX_BEAUTIFY_CONTRAST_STRENGTH, GX_BEAUTIFY_SATURATION_STRENGTH})
    demo.Check(du_zadero_beautify_setparam(handle, frameWide, 0.0f), "du_zadero_beautify_setparam");
  // Whitening of the skin, not of the whole frame (the handle's default):
  // configuration 0 is the whitening's skin-mask switch, and the demo's
  // stand-in skin mask goes with the detection where a skin network's would.
  std::vector<unsigned char> skin = SkinMaskOfFaces(photo, W, H, face.all);
  if (skin.empty()) skin.assign(static_cast<size_t>(W) * H, 0);
  FrameMask skinMask(skin, W, H);
  gx_segment_set_t skinSegment{};
  skinSegment.p_skin = &skinMask.entry;
  detection.p_segments = &skinSegment;
  demo.Check(du_zadero_beautify_set_config(handle, 0, 1.0f), "du_zadero_beautify_set_config");
  std::vector<unsigned char> output(photo.size());
  const bool processed = demo.Check(du_zadero_beautify_process_buffer(handle, photo.data(), 6, W, H, W * 4, 0,
                                                                     &detection, output.data(), 6, nullptr),
                                    "du_zadero_beautify_process_buffer");
  demo.Write("beautify.png", output.data(), W, H, 4, W * 4,
             "skin smoothing, whitening, sharpening, eyes enlarged, face shrunk");
  if (processed) {
    size_t changed = 0;
    for (size_t i = 0; i < output.size(); ++i) changed += output[i] != photo[i];
    std::printf("beautify: %zu channel values changed\n", changed);
    if (changed == 0) ++demo.failures;
  }
  du_zadero_beautify_destroy(handle);
  detection.p_segments = nullptr;

  // The bokeh: the figure mask goes with the detection, as the
  // human-action handle gives it (one byte per pixel at the frame's size).
  demo.Begin();
  std::vector<unsigned char> figure;
  if (!RealFigureMask(models, photo, W, H, &figure)) return 1;
  FrameMask figureMask(figure, W, H);
  gx_segment_set_t segments{};
  segments.p_figure = &figureMask.entry;
  detection.p_segments = &segments;
  du_zadero_effect_handle_t effect = nullptr;
  if (!demo.Check(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &effect),
                  "du_zadero_effect_create_handle"))
    return 1;
  std::vector<unsigned char> blurred;
  if (demo.Check(du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_TONE_BOKEH, 0.9f),
                 "du_zadero_effect_set_beauty_strength") &&
      demo.Check(RenderRgba(effect, &detection, photo, W, H, blurred), "du_zadero_effect_render")) {
    demo.Write("beautify_bokeh.png", blurred.data(), W, H, 4, W * 4,
               "background blurred behind the segmented figure");
    // The background must be blurred. The blur's radius is a few pixels
    // whatever the picture's size, so on a large picture a fixed corner may
    // be too smooth to change: the whole background is counted, every pixel
    // the figure mask leaves out.
    size_t background = 0, changed = 0;
    for (size_t i = 0; i < figure.size(); ++i) {
      if (figure[i] != 0) continue;
      ++background;
      for (int c = 0; c < 3; ++c) changed += blurred[i * 4 + c] != photo[i * 4 + c];
    }
    std::printf("beautify_bokeh: %zu of %zu background channel values changed\n", changed, 3 * background);
    if (changed == 0) ++demo.failures;
  }
  demo.Check(du_zadero_effect_destroy_handle(effect), "du_zadero_effect_destroy_handle");
  return demo.failures == 0 ? 0 : 1;
}
