// The mask effects on the demo photograph with the figure mask of the
// converted person-segmentation network: a red tint inside the figure
// (segment sticker), a three-colour strip along its edge (background edge)
// and three shrinking copies of the person (person clone), chained as an
// effect package would draw them (mask_effects.png, with the mask as
// mask_effects_mask.png).
#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app_context.h"
#include "demo.h"
#include "demo_figure.h"
#include "demo_gl.h"
#include "mask_effects/background_edge_module.h"
#include "mask_effects/background_edge_renderer.h"
#include "mask_effects/person_clone_module.h"
#include "mask_effects/person_clone_renderer.h"
#include "mask_effects/segment_sticker_module.h"
#include "mask_effects/segment_sticker_renderer.h"

namespace {

using namespace dovoradad::ar::effect;

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string input = argc > 2 ? argv[2] : std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png";
  ::mkdir(demo.out_dir.c_str(), 0755);
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  if (!LoadPhoto(input, photo, W, H)) return 1;
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }

  std::vector<unsigned char> mask;
  if (!RealFigureMask(DZ_DEMO_MODELS_DIR, photo, W, H, &mask)) return 1;
  demo.Write("mask_effects_mask.png", mask.data(), W, H, 1, W, "figure mask of the segmentation network");
  std::vector<unsigned char> maskRgba(static_cast<size_t>(W) * H * 4, 255);
  for (size_t i = 0; i < mask.size(); ++i) maskRgba[i * 4] = mask[i];
  const GLuint maskTexture = MakeRgbaTexture(W, H, maskRgba.data());
  GXFrameMasks masks;
  masks.kinds[kMaskFigure] = {maskTexture, W, H};
  gx_image_t figureImage{mask.data(), GX_PIX_FMT_GRAY8, W, H, W, 0.0};
  gx_segment_entry_t figure{};
  figure.p_segment = &figureImage;
  gx_segment_set_t segments{};
  segments.p_figure = &figure;
  du_zadero_human_action_t detection{};
  detection.p_segments = &segments;

  GLuint textures[3] = {MakeRgbaTexture(W, H, photo.data()), MakeRgbaTexture(W, H, nullptr),
                        MakeRgbaTexture(W, H, nullptr)};
  GXRenderFrameContext frame;
  frame.width = W;
  frame.height = H;
  frame.detection = &detection;
  GXEventList events;
  GXPlayingParam play;

  // 1. Red tint in the figure.
  GXInsideSegmentModule tint(nullptr, nullptr);
  demo.Check(tint.parseBaseJson(Json::parse(R"({"positionType":65536,"color":[255,0,0],"opacity":0.35})"), "3.0", true), "segment parseJson");
  tint.updateInstances(&detection);
  GXInsideSegmentRenderer tintRenderer;
  tintRenderer.setMasks(masks);
  frame.inputTexture = textures[0];
  frame.outputTexture = textures[1];
  demo.Check(tintRenderer.render(&tint, frame), "segment render");

  // 2. A colour strip along the edge.
  GXInsideBackgroundEdgeModule strip(nullptr, nullptr);
  demo.Check(strip.parseBaseJson(Json::parse(R"({"colorStrip":{"width":5,"colorArray":[-16776961,-65281,16711935]}})"), "3.0", true), "edge parseJson");
  GXBackgroundEdgeRenderer stripRenderer;
  stripRenderer.setMasks(masks);
  frame.inputTexture = textures[1];
  frame.outputTexture = textures[2];
  demo.Check(stripRenderer.render(&strip, frame), "edge render");

  // 3. Three shadow copies of the person.
  GXDoubleGangerModule clone(nullptr, nullptr);
  demo.Check(clone.parseBaseJson(Json::parse(R"({"type":2,"DoublegangerCount":3,"Scale":0.75,"RatioOffset":0.45,"HorizontalAlign":"bottom"})"), "3.0", true), "clone parseJson");
  clone.update(0, W, H, &detection, events, 0, 0.0f);
  clone.setInstanceState(GX_STATE_PLAYING, &play, events, -1);
  clone.update(1, W, H, &detection, events, 0, 40.0f);
  DoubleGangerRenderer cloneRenderer;
  cloneRenderer.setMasks(masks);
  std::unique_ptr<GXRenderInstance> instance(cloneRenderer.createInstance(&clone, -1));
  frame.inputTexture = textures[2];
  frame.outputTexture = textures[0];
  instance->update(frame);
  demo.Check(instance->render(frame), "person clone render");

  const std::vector<unsigned char> out = ReadTexture(textures[0], W, H);
  demo.Write("mask_effects.png", out.data(), W, H, 4, W * 4,
             "red tint in the figure, colour strip, three shadow copies");
  size_t changed = 0;
  for (size_t i = 0; i < out.size(); ++i) changed += out[i] != photo[i];
  std::printf("mask effects: %zu channel values changed\n", changed);
  if (changed == 0) ++demo.failures;
  instance.reset();
  glDeleteTextures(3, textures);
  glDeleteTextures(1, &maskTexture);
  return demo.failures == 0 ? 0 : 1;
}
