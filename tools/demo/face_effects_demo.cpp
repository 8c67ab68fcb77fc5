// The face-geometry effects as effect packages drawn by the effect handle on
// the bundled photograph or a picture of one's own, placed by the faces the
// human-action calls find there (demo_face.h): enlarged eyes (two
// deformation parts) and a longer chin and slimmer cheeks (face stretch) on
// every face, and face exchange of the most confident face between the
// picture and a tinted copy beside it
// (face_effects_eyes.png, face_effects_stretch.png,
// face_effects_exchange.png).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context.h"
#include "demo.h"
#include "demo_effect.h"
#include "demo_face.h"
#include "demo_package.h"
#include "look_images.h"

namespace {

using Json = nlohmann::json;

// One effect package `json` (with further members) on an effect handle of
// its own, drawn on the picture with the detection; 0 or the failure.
int DrawPackage(Demo& demo, const std::string& json, std::vector<std::pair<std::string, std::string>> more,
                const std::vector<unsigned char>& picture, int W, int H, du_zadero_human_action_t* detection,
                std::vector<unsigned char>& out) {
  more.insert(more.begin(), {"fx/fx.json", json});
  const std::string package = ZipPackage(more);
  du_zadero_effect_handle_t handle = nullptr;
  if (package.empty() || !demo.Check(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &handle),
                                     "du_zadero_effect_create_handle"))
    return -1;
  const gx_effect_buffer_t buffer{package.data(), static_cast<int>(package.size())};
  int id = -1;
  int rc = du_zadero_effect_add_package_from_buffer(handle, &buffer, &id);
  if (demo.Check(rc, "du_zadero_effect_add_package_from_buffer"))
    rc = RenderRgba(handle, detection, picture, W, H, out);
  demo.Check(du_zadero_effect_destroy_handle(handle), "du_zadero_effect_destroy_handle");
  return rc;
}

size_t Changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i];
  return changed;
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo({"face_effects_eyes.png", "face_effects_stretch.png", "face_effects_exchange.png"});
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  DemoFace found;
  if (!StartFaceDemo(argc, argv, demo, photo, W, H, found)) return 1;
  AppContext context;
  if (!ReadyToDraw(context, W, H, PictureName(argc, argv))) return 1;
  // Every face found goes with the frame, as an application hands its
  // detection over (each with an id of its own); the exchange below takes
  // the most confident one.
  du_zadero_face_t& face = found.face;
  face.face106.ID = 1;
  for (size_t i = 0; i < found.all.size(); ++i) found.all[i].face106.ID = static_cast<int>(i) + 1;
  du_zadero_human_action_t detection = found.detection();
  std::vector<unsigned char> out;

  // 1. Enlarged eyes, as a beauty app's default would: a bulge around each
  // eye centre (radius 0.4 of the eye distance) that draws the eye 1.18
  // times larger at its centre, easing back to the plain image at the rim
  // (the table t (1 - 0.15 (1 - t^2)); a power table such as t^1.6 would
  // magnify the pupil without bound). The package's deformation file holds
  // one part per eye.
  Json table = Json::array();
  for (int i = 0; i < 32; ++i) {
    const double t = i / 32.0;
    table.push_back(t * (1.0 - 0.15 * (1.0 - t * t)));
  }
  Json deformations = Json::array();
  for (int eye : {74, 77})
    deformations.push_back({{"originRef", {{"indices", {eye, eye}}}}, {"scaleRef", {{"length", 100}}},
                            {"deformSize", {80, 80}}, {"radialTable", table}});
  if (demo.Check(DrawPackage(demo, R"({"version":"2.0","deformationFileName":"eyes.json"})",
                             {{"fx/eyes.json", Json{{"deformations", deformations}}.dump()}}, photo, W, H,
                             &detection, out),
                 "enlarged eyes")) {
    demo.Write("face_effects_eyes.png", out.data(), W, H, 4, W * 4, "enlarged eyes");
    std::printf("enlarged eyes: %zu channel values changed\n", Changed(out, photo));
    if (Changed(out, photo) == 0) ++demo.failures;
    // The bulges sit on the eyes found: nothing moves further than 0.6 eye
    // distances from an eye centre of a face (each bulge reaches 0.4).
    size_t away = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t i = (static_cast<size_t>(y) * W + x) * 4;
        if (std::equal(&out[i], &out[i] + 3, &photo[i])) continue;
        bool near = false;
        for (const du_zadero_face_t& f : found.all) {
          const gx_pointf_t* p = f.face106.points_array;
          const double eyes = std::hypot(p[77].x - p[74].x, p[77].y - p[74].y);
          near = near || std::min(std::hypot(x + 0.5 - p[74].x, y + 0.5 - p[74].y),
                                  std::hypot(x + 0.5 - p[77].x, y + 0.5 - p[77].y)) <= 0.6 * eyes;
        }
        away += !near;
      }
    std::printf("enlarged eyes: %zu pixels changed away from the eyes found\n", away);
    if (away > 0) ++demo.failures;
  }

  demo.Begin();
  // 2. Face stretch: the chin 50 standard pixels lower, the cheeks 25
  // inward, in the stretch's own standard coordinates.
  std::vector<float> standard;
  if (!StandardRecordSection(7, standard) || standard.size() < 2 * 47) return 1;
  auto s = [&](int i, int axis) { return standard[2 * i + axis]; };
  const Json stretch = {{"version", "3.0"},
                        {"transitions",
                         {{"1", {{"triggers", "H.face.appear"}, {"targetPart", "s"}, {"targetState", "playing"}}}}},
                        {"faceStretchParts",
                         {{"s", {{"ctrlPointIndexTable", {16, 6, 26, 46}},
                                 {"ctrlPointCoordTable", {s(16, 0), s(16, 1) + 50, s(6, 0) + 25, s(6, 1),
                                                          s(26, 0) - 25, s(26, 1), s(46, 0), s(46, 1)}}}}}}};
  if (demo.Check(DrawPackage(demo, stretch.dump(), {}, photo, W, H, &detection, out), "face stretch")) {
    demo.Write("face_effects_stretch.png", out.data(), W, H, 4, W * 4, "longer chin, slimmer cheeks");
    std::printf("face stretch: %zu channel values changed\n", Changed(out, photo));
    if (Changed(out, photo) == 0) ++demo.failures;
  }

  demo.Begin();
  // 3. Face exchange: the photograph and a blue-tinted copy side by side.
  const int W2 = 2 * W;
  std::vector<unsigned char> pair(static_cast<size_t>(W2) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char* p = &photo[(static_cast<size_t>(y) * W + x) * 4];
      unsigned char* left = &pair[(static_cast<size_t>(y) * W2 + x) * 4];
      unsigned char* right = left + static_cast<size_t>(W) * 4;
      for (int c = 0; c < 4; ++c) left[c] = p[c];
      right[0] = static_cast<unsigned char>(p[0] * 0.6);
      right[1] = static_cast<unsigned char>(p[1] * 0.8);
      right[2] = static_cast<unsigned char>(std::min(255.0, p[2] * 0.7 + 90));
      right[3] = 255;
    }
  // The two faces carry their 106 points only: the exchange needs no more,
  // and the extra points would still lie on the left copy.
  du_zadero_face_t faces[2] = {};
  faces[0].face106 = faces[1].face106 = face.face106;
  faces[1].face106.ID = 2;
  for (gx_pointf_t& p : faces[1].face106.points_array) p.x += static_cast<float>(W);
  faces[1].face106.rect.left += W;
  faces[1].face106.rect.right += W;
  du_zadero_human_action_t two{};
  two.p_face = faces;
  two.face_count = 2;
  if (demo.Check(DrawPackage(demo, R"({"version":"2.0","faceExchange":{}})", {}, pair, W2, H, &two, out),
                 "face exchange")) {
    demo.Write("face_effects_exchange.png", out.data(), W2, H, 4, W2 * 4,
               "the photograph and a tinted copy with their faces exchanged");
    std::printf("face exchange: %zu channel values changed\n", Changed(out, pair));
    if (Changed(out, pair) == 0) ++demo.failures;
  }
  return demo.failures == 0 ? 0 : 1;
}
