// Face beautification on the demo photograph: skin smoothing (the skin-mask
// mode), whitening, sharpening, enlarged eyes and a shrunk face through the
// exported beautify family -> beautify.png; the background blurred behind the
// figure mask of the person-segmentation network by the effect handle's
// bokeh (the mask handed over with the detection, as the human-action handle
// gives it) -> beautify_bokeh.png.
//
// The face comes from the open face networks when the build converted them;
// otherwise the standard face is laid on the photograph by its two pupils,
// placed by hand for the bundled picture (demo data, not a feature).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_figure.h"
#include "demo_effect.h"
#include "du_zadero_beautify.h"
#include "look_images.h"

namespace {

// The standard face's key, extra and eyeball points carried onto the photo by
// the similarity that takes its pupils (points 74, 77) to the given ones.
bool PlaceStandardFace(gx_pointf_t leftPupil, gx_pointf_t rightPupil, DemoFace& out) {
  std::vector<float> p, openMouth, centres;
  if (!StandardFace(p, openMouth, centres)) return false;
  const float sx = p[2 * 77] - p[2 * 74], sy = p[2 * 77 + 1] - p[2 * 74 + 1];
  const float dx = rightPupil.x - leftPupil.x, dy = rightPupil.y - leftPupil.y;
  const float s2 = sx * sx + sy * sy;
  // z = (d / s) (x - p74) + leftPupil, as complex numbers.
  const float c = (dx * sx + dy * sy) / s2, s = (dy * sx - dx * sy) / s2;
  auto place = [&](float x, float y) {
    const float u = x - p[2 * 74], v = y - p[2 * 74 + 1];
    return gx_pointf_t{leftPupil.x + c * u - s * v, leftPupil.y + s * u + c * v};
  };
  for (int k = 0; k < 106; ++k) out.face.face106.points_array[k] = place(p[2 * k], p[2 * k + 1]);
  for (int k = 0; k < 134; ++k) out.extra[k] = place(p[2 * (106 + k)], p[2 * (106 + k) + 1]);
  out.centres = {out.face.face106.points_array[74], out.face.face106.points_array[77]};
  const float r = 0.18f * std::hypot(dx, dy);
  for (int eye = 0; eye < 2; ++eye)
    for (int k = 0; k < 19; ++k)
      out.contour[19 * eye + k] = {out.centres[eye].x + r * std::cos(k * 0.3307f),
                                   out.centres[eye].y + r * std::sin(k * 0.3307f)};
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const gx_pointf_t& q : out.face.face106.points_array)
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  out.face.face106.rect = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                           static_cast<int>(y1)};
  out.face.face106.ID = 1;
  out.face.face106.score = 1.0f;
  out.face.face106.eye_dist = std::hypot(dx, dy);
  out.face.p_extra_face_points = out.extra.data();
  out.face.extra_face_points_count = 134;
  out.face.p_eyeball_center = out.centres.data();
  out.face.eyeball_center_points_count = 2;
  out.face.p_eyeball_contour = out.contour.data();
  out.face.eyeball_contour_points_count = 38;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  std::vector<unsigned char> photo;
  int W = 0, H = 0;
  std::string models;
  if (!StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, photo, W, H, models)) return 1;
  DemoFace face;
  if (!FindDemoFace(demo, models, photo, W, H, face)) {
    std::printf("beautify: no tracked face; the standard face placed on the photograph's pupils\n");
    // The bundled photograph's pupils, by hand.
    if (!PlaceStandardFace({201.0f, 113.0f}, {248.0f, 112.0f}, face)) return 1;
  }
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }

  du_zadero_human_action_t detection{};
  detection.p_face = &face.face;
  detection.face_count = 1;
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
  std::vector<unsigned char> output(photo.size());
  demo.Check(du_zadero_beautify_process_buffer(handle, photo.data(), 6, W, H, W * 4, 0, &detection,
                                               output.data(), 6, nullptr),
             "du_zadero_beautify_process_buffer");
  demo.Write("beautify.png", output.data(), W, H, 4, W * 4,
             "skin smoothing, whitening, sharpening, eyes enlarged, face shrunk");
  size_t changed = 0;
  for (size_t i = 0; i < output.size(); ++i) changed += output[i] != photo[i];
  std::printf("beautify: %zu channel values changed\n", changed);
  if (changed == 0) ++demo.failures;
  du_zadero_beautify_destroy(handle);

  // The bokeh: the figure mask goes with the detection, as the
  // human-action handle gives it (one byte per pixel at the frame's size).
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
    // The corner lies outside the figure and must be blurred.
    size_t corner = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t i = (static_cast<size_t>(y) * W + x) * 4 + c;
          corner += blurred[i] != photo[i];
        }
    std::printf("beautify_bokeh: %zu background channel values changed in the corner\n", corner);
    if (corner == 0) ++demo.failures;
  }
  demo.Check(du_zadero_effect_destroy_handle(effect), "du_zadero_effect_destroy_handle");
  return demo.failures == 0 ? 0 : 1;
}
