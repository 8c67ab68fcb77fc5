// The effect handle's frame on the bundled photograph or a picture of one's
// own: the face tracked by the open face networks (the makeup demos' face),
// the picture handed to du_zadero_effect_render as RGBA pixels and read back
// as RGBA, once per effect: whitening of the skin (effect_whiten.png, with
// its stand-in skin mask effect_whiten_mask.png), a generated 2D sticker package
// (effect_sticker.png), a sepia colour-filter style (effect_filter.png) and
// a generated lip package (effect_lip.png).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_effect.h"
#include "demo_package.h"
#include "demo_skin.h"
#include "look_images.h"
#include "sticker_ring.h"

namespace {

// A lip package: one LIP layer of the open-mouth standard face, its lips
// painted red, placed in standard pixels.
std::string LipPackage() {
  std::vector<float> points, openMouth, eyeballs;
  if (!StandardFace(points, openMouth, eyeballs)) return std::string();
  const unsigned char red[3] = {200, 20, 60};
  const LayerImage lips = LipsLayer(openMouth, red);
  const std::string png = PngBytes(lips.width, lips.height, 4, lips.rgba.data());
  const std::string json =
      "{\"version\":\"2.0\",\"faceMorph\":{\"makeups\":[{\"tag\":\"LIP\",\"name\":\"lip\",\"imagePath\":\"lip/\","
      "\"useOpenMouth\":true,\"strength\":1.0,\"position\":[" +
      std::to_string(lips.x0) + "," + std::to_string(lips.y0) + "]}]}}";
  return ZipPackage({{"lipbox/lipbox.json", json}, {"lipbox/lip/lip_000.png", png}});
}

struct EffectFrame {
  du_zadero_effect_handle_t handle = nullptr;
  const std::vector<unsigned char>* photo = nullptr;
  int width = 0, height = 0;
  du_zadero_human_action_t faces{};

  // Renders `frames` frames (the last one kept); 0 or the first failure.
  int run(std::vector<unsigned char>& out, int frames = 1) {
    return RenderRgba(handle, &faces, *photo, width, height, out, frames);
  }
};

// How many channel values differ from the photograph (the demo fails when
// an effect changed nothing).
size_t Changed(Demo& demo, const std::vector<unsigned char>& a,
               const std::vector<unsigned char>& b, const char* what) {
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i];
  std::printf("%s: %zu channel values changed\n", what, changed);
  if (changed == 0) ++demo.failures;
  return changed;
}

// Whether an effect of the skin kept off everything else: a pixel that
// changed lies on the mask or within the softening the handle gives the
// mask's edge (a mean over 5 texels 1.5 apart at half size, so up to about
// 9 frame pixels out).
void OnlyOnSkin(Demo& demo, const std::vector<unsigned char>& out, const std::vector<unsigned char>& photo,
                const std::vector<unsigned char>& skin, int W, int H, const char* what) {
  const int reach = 10;
  std::vector<unsigned char> outside(skin.size());
  for (size_t i = 0; i < skin.size(); ++i) outside[i] = skin[i] == 0 ? 255 : 0;
  // Far from the skin: outside it in every direction for `reach` pixels.
  const std::vector<unsigned char> far = Erode(outside, W, H, reach);
  size_t off = 0;
  for (size_t i = 0; i < skin.size(); ++i) {
    bool changed = false;
    for (int c = 0; c < 3; ++c) changed = changed || out[i * 4 + c] != photo[i * 4 + c];
    off += changed && far[i] != 0;
  }
  std::printf("%s: %zu pixels changed away from the skin\n", what, off);
  if (off > 0) ++demo.failures;
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo({"effect_whiten_mask.png", "effect_whiten.png", "effect_sticker.png",
              "effect_filter.png", "effect_lip.png"});
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  DemoFace face;
  if (!StartFaceDemo(argc, argv, demo, photo, W, H, face)) return 1;
  AppContext context;
  if (!ReadyToDraw(context, W, H, PictureName(argc, argv))) return 1;
  EffectFrame frame;
  frame.photo = &photo;
  frame.width = W;
  frame.height = H;
  // Every face found, as an application hands its detection over.
  frame.faces = face.detection();
  if (!demo.Check(du_zadero_effect_create_handle(0, &frame.handle), "create_handle")) return 1;
  std::vector<unsigned char> out;

  // Whitening as a user means it: of the skin, not of the whole frame (the
  // handle's default). Beauty parameter 0, the skin-mask switch, makes the
  // whitening follow the skin segment handed over with the detection; with
  // no skin network here, the demo's stand-in skin mask of the face goes in
  // its place (demo_skin.h).
  std::vector<unsigned char> skin = SkinMaskOfFaces(photo, W, H, face.all);
  if (skin.empty()) {
    std::fprintf(stderr, "whitening: the face shows too little skin to measure its colour\n");
    ++demo.failures;
  } else {
    FrameMask skinMask(skin, W, H);
    gx_segment_set_t segments{};
    segments.p_skin = &skinMask.entry;
    frame.faces.p_segments = &segments;
    if (demo.Check(du_zadero_effect_set_beauty_param(frame.handle, 0, 1.0f), "whitening skin mask") &&
        demo.Check(du_zadero_effect_set_beauty_strength(frame.handle, EFFECT_BEAUTY_BASE_WHITTEN, 0.7f),
                   "whiten") &&
        demo.Check(frame.run(out), "render whitening")) {
      demo.Write("effect_whiten_mask.png", skin.data(), W, H, 1, W, "the stand-in skin mask of the whitening");
      demo.Write("effect_whiten.png", out.data(), W, H, 4, W * 4, "whitening of the skin");
      Changed(demo, out, photo, "whitening");
      OnlyOnSkin(demo, out, photo, skin, W, H, "whitening");
    }
    du_zadero_effect_set_beauty_strength(frame.handle, EFFECT_BEAUTY_BASE_WHITTEN, 0.0f);
    frame.faces.p_segments = nullptr;
  }

  // A generated 2D sticker package.
  demo.Begin();
  const std::string sticker = RingPackage();
  gx_effect_buffer_t stickerBuffer{sticker.data(), static_cast<int>(sticker.size())};
  int packageId = -1;
  if (demo.Check(du_zadero_effect_add_package_from_buffer(frame.handle, &stickerBuffer,
                                                          &packageId),
                 "add sticker package") &&
      demo.Check(frame.run(out, 3), "render sticker")) {
    demo.Write("effect_sticker.png", out.data(), W, H, 4, W * 4, "2D sticker package");
    Changed(demo, out, photo, "sticker");
  }
  if (packageId >= 0) du_zadero_effect_remove_package(frame.handle, packageId);

  // A sepia colour-filter style.
  demo.Begin();
  const std::string style = SepiaStyle();
  gx_effect_buffer_t styleBuffer{style.data(), static_cast<int>(style.size())};
  if (demo.Check(du_zadero_effect_set_beauty_from_buffer(frame.handle, 501, &styleBuffer),
                 "filter style") &&
      demo.Check(du_zadero_effect_set_beauty_strength(frame.handle, 501, 1.0f), "filter") &&
      demo.Check(frame.run(out), "render filter")) {
    demo.Write("effect_filter.png", out.data(), W, H, 4, W * 4, "sepia colour filter");
    Changed(demo, out, photo, "filter");
  }
  du_zadero_effect_set_beauty(frame.handle, 501, nullptr);

  // A lip package of the makeup engine.
  demo.Begin();
  const std::string lip = LipPackage();
  gx_effect_buffer_t lipBuffer{lip.data(), static_cast<int>(lip.size())};
  if (demo.Check(lip.empty() ? -1 : 0, "lip package") &&
      demo.Check(du_zadero_effect_set_beauty_from_buffer(frame.handle, EFFECT_BEAUTY_MAKEUP_LIP, &lipBuffer), "lip") &&
      demo.Check(du_zadero_effect_set_beauty_strength(frame.handle, EFFECT_BEAUTY_MAKEUP_LIP, 1.0f), "lip strength") &&
      demo.Check(frame.run(out, 2), "render lip")) {
    demo.Write("effect_lip.png", out.data(), W, H, 4, W * 4, "lip package");
    Changed(demo, out, photo, "lip");
  }
  demo.Check(du_zadero_effect_destroy_handle(frame.handle), "destroy_handle");
  return demo.failures == 0 ? 0 : 1;
}
