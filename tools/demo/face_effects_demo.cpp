// The face-geometry effects on the demo photograph as effect packages drawn
// by the effect handle, with the face placed by hand: the standard face
// carried onto the photograph's labelled pupils, mouth corners, nose tip and
// chin by the best similarity. Enlarged eyes (two deformation parts), a
// longer chin and slimmer cheeks (face stretch), and face exchange between
// the photograph and a tinted copy beside it (face_effects_eyes.png,
// face_effects_stretch.png, face_effects_exchange.png).
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "app_context.h"
#include "demo.h"
#include "demo_effect.h"
#include "demo_package.h"
#include "look_images.h"

namespace {

using Json = nlohmann::json;
using Point = std::complex<double>;

// The standard face's 106 points carried onto the labels by the similarity
// z -> a z + b that fits the labelled points best (least squares).
bool PlaceFace(const std::string& labelsPath, du_zadero_face_t& face) {
  std::ifstream in(labelsPath);
  std::stringstream text;
  text << in.rdbuf();
  const Json labels = nlohmann::json::parse(text.str(), nullptr, false);
  std::vector<float> standard, openMouth, centres;
  if (labels.is_discarded() || !StandardFace(standard, openMouth, centres)) return false;
  auto label = [&](const char* key) { return Point(labels[key][0], labels[key][1]); };
  auto point = [&](int i) { return Point(standard[2 * i], standard[2 * i + 1]); };
  const std::vector<std::pair<Point, Point>> pairs = {
      {point(104), label("left_pupil")},       {point(105), label("right_pupil")},
      {point(84), label("mouth_left_corner")}, {point(90), label("mouth_right_corner")},
      {point(46), label("nose_tip")},          {point(16), label("chin")}};
  Point ms, md;
  for (const auto& p : pairs) ms += p.first, md += p.second;
  ms /= double(pairs.size()), md /= double(pairs.size());
  Point num;
  double den = 0;
  for (const auto& p : pairs) {
    num += std::conj(p.first - ms) * (p.second - md);
    den += std::norm(p.first - ms);
  }
  const Point scale = num / den;
  for (int i = 0; i < 106; ++i) {
    const Point q = scale * (point(i) - ms) + md;
    face.face106.points_array[i] = {static_cast<float>(q.real()), static_cast<float>(q.imag())};
  }
  const Json& box = labels["face_box"];
  face.face106.rect = {box[0], box[1], box[2], box[3]};
  face.face106.roll = static_cast<float>(-std::arg(scale) * 180.0 / M_PI);
  return true;
}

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
  Demo demo;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string input = argc > 2 ? argv[2] : std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png";
  const std::string labels = argc > 3 ? argv[3] : DZ_DEMO_LABELS;
  ::mkdir(demo.out_dir.c_str(), 0755);
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  if (!LoadPhoto(input, photo, W, H)) return 1;
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }
  du_zadero_face_t face{};
  face.face106.ID = 1;
  if (!PlaceFace(labels, face)) {
    std::fprintf(stderr, "cannot place the face from %s\n", labels.c_str());
    return 1;
  }
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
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
  }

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
  du_zadero_face_t faces[2] = {face, face};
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
