// The mask effects on the bundled photograph or a picture of one's own,
// with the figure mask of the converted person-segmentation network, as one
// effect package drawn by the effect handle: a red tint inside the figure
// (segment sticker), a three-colour strip along its edge (background edge)
// and shadow copies of the person (person clone) (mask_effects.png, with
// the mask as mask_effects_mask.png). Without a person on the picture the
// demo says so and stops.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_figure.h"
#include "demo_effect.h"
#include "demo_package.h"

int main(int argc, char** argv) {
  Demo demo({"mask_effects_mask.png", "mask_effects.png"});
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  std::string models;
  if (!StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, photo, W, H, models, {"figure_segment.model"})) return 1;
  AppContext context;
  if (!ReadyToDraw(context, W, H, PictureName(argc, argv))) return 1;

  std::vector<unsigned char> mask;
  if (!RealFigureMask(models, photo, W, H, &mask)) return 1;
  demo.Write("mask_effects_mask.png", mask.data(), W, H, 1, W, "figure mask of the segmentation network");
  // A person covers at least 1% of the picture; a few stray pixels the
  // network is unsure of are none.
  const size_t figurePixels = std::count_if(mask.begin(), mask.end(), [](unsigned char m) { return m >= 128; });
  if (100 * figurePixels < mask.size()) {
    std::fprintf(stderr, "no person found on %s: the mask effects draw along a figure\n",
                 PictureName(argc, argv).c_str());
    return 1;
  }
  // The mask goes with the detection, as the human-action handle gives it.
  FrameMask figure(mask, W, H);
  gx_segment_set_t segments{};
  segments.p_figure = &figure.entry;
  du_zadero_human_action_t detection{};
  detection.p_segments = &segments;

  // The package: the three parts in their sections, shown while there is a
  // figure.
  const std::string json = R"({"version":"3.0",
    "segmentParts":{"tint":{"positionType":65536,"color":[255,0,0],"opacity":0.35}},
    "backgroundEdge":{"colorStrip":{"width":5,"colorArray":[-16776961,-65281,16711935]}},
    "doublegangerPart":{"clone":{"type":2,"DoublegangerCount":3,"Scale":0.75,"RatioOffset":0.45,
                                 "HorizontalAlign":"bottom"}},
    "transitions":{
      "1":{"triggers":"H.background.appear","targetPart":"tint","targetState":"playing"},
      "2":{"triggers":"H.background.appear","targetPart":"__backgroundEdge","targetState":"playing"},
      "3":{"triggers":"H.background.appear","targetPart":"clone","targetState":"playing"}}})";
  const std::string package = ZipPackage({{"masks/masks.json", json}});
  du_zadero_effect_handle_t handle = nullptr;
  if (package.empty() ||
      !demo.Check(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &handle),
                  "du_zadero_effect_create_handle"))
    return 1;
  const gx_effect_buffer_t buffer{package.data(), static_cast<int>(package.size())};
  int packageId = -1;
  std::vector<unsigned char> out;
  if (demo.Check(du_zadero_effect_add_package_from_buffer(handle, &buffer, &packageId),
                 "du_zadero_effect_add_package_from_buffer")) {
    // A few frames 40 ms apart: the copies grow in from the first one.
    const int rc = RenderRgba(handle, &detection, photo, W, H, out, 3, 40.0);
    if (demo.Check(rc, "du_zadero_effect_render")) {
      demo.Write("mask_effects.png", out.data(), W, H, 4, W * 4,
                 "red tint in the figure, colour strip, shadow copies");
      size_t changed = 0;
      for (size_t i = 0; i < out.size(); ++i) changed += out[i] != photo[i];
      std::printf("mask effects: %zu channel values changed\n", changed);
      if (changed == 0) ++demo.failures;
    }
  }
  demo.Check(du_zadero_effect_destroy_handle(handle), "du_zadero_effect_destroy_handle");
  return demo.failures == 0 ? 0 : 1;
}
