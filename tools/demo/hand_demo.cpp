// Hands found through the exported human-action calls with the hand package
// converted from the open palm and hand-landmark networks: opencv-doc's two
// hand photographs (fingers sideways), each also turned upside down, with
// the hand's box and its skeleton as the caller receives it (bones,
// fingertips marked) drawn (hand_points.png, two pictures a row) and its
// side printed. The pictures are taken as shipped: each hand fills its frame
// and leaves it at the wrist. A picture of one's own takes their place.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "demo_paint.h"
#include "du_zadero_human_action.h"

namespace {

struct Canvas {
  int width, height;
  std::vector<unsigned char> rgba;
  void Put(int x, int y, const unsigned char c[3]) { PaintPixel(rgba, width, height, x, y, c); }
  void Line(double ax, double ay, double bx, double by, const unsigned char c[3], int thick) {
    PaintLine(rgba, width, height, ax, ay, bx, by, c, thick);
  }
  void Disc(double px, double py, int r, const unsigned char c[3]) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (dx * dx + dy * dy <= r * r) Put(static_cast<int>(px) + dx, static_cast<int>(py) + dy, c);
  }
};

// The picture turned by half a turn.
std::vector<unsigned char> HalfTurn(const std::vector<unsigned char>& rgba, int w, int h) {
  std::vector<unsigned char> out(rgba.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      std::copy_n(&rgba[(static_cast<size_t>(y) * w + x) * 4], 4,
                  &out[(static_cast<size_t>(h - 1 - y) * w + (w - 1 - x)) * 4]);
  return out;
}

// Draws what the handle reports for the frame; the number of hands, or -1
// after a message when the detection failed.
int DrawHands(Demo& demo, du_zadero_handle_t handle, Canvas* c) {
  const std::vector<unsigned char> frame = c->rgba;
  du_zadero_human_action_t r{};
  const uint64_t ask = DU_ZADERO_MASK_HAND_GROUP | DU_ZADERO_HAND_SKELETON_KEYPOINTS;
  if (!demo.Check(du_zadero_human_action_detect(handle, frame.data(), GX_PIX_FMT_RGBA8888, c->width, c->height,
                                                c->width * 4, 0, ask, &r),
                  "du_zadero_human_action_detect"))
    return -1;
  static const unsigned char box[3] = {255, 210, 0}, bone[3] = {0, 220, 255}, joint[3] = {0, 90, 255},
                             tip[3] = {255, 40, 40};
  // Bones: the wrist to each finger's base, then along each finger.
  static const int kBones[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 5}, {5, 6}, {6, 7}, {7, 8},
                                  {0, 9}, {9, 10}, {10, 11}, {11, 12}, {0, 13}, {13, 14}, {14, 15},
                                  {15, 16}, {0, 17}, {17, 18}, {18, 19}, {19, 20}, {5, 9}, {9, 13}, {13, 17}};
  for (int i = 0; i < r.hand_count; ++i) {
    const gx_hand_record_t& h = r.p_hand[i];
    const gx_rect_t& b = h.rect;
    c->Line(b.left, b.top, b.right, b.top, box, 3);
    c->Line(b.right, b.top, b.right, b.bottom, box, 3);
    c->Line(b.right, b.bottom, b.left, b.bottom, box, 3);
    c->Line(b.left, b.bottom, b.left, b.top, box, 3);
    if (h.skeleton_keypoints_count == 21) {
      const gx_pointf_t* p = h.p_skeleton_keypoints;
      for (const auto& e : kBones) c->Line(p[e[0]].x, p[e[0]].y, p[e[1]].x, p[e[1]].y, bone, 3);
      for (int k = 0; k < 21; ++k) c->Disc(p[k].x, p[k].y, 5, k % 4 == 0 && k > 0 ? tip : joint);
    }
    std::printf("  hand %d: box (%d, %d, %d, %d), %s hand, action 0x%llx, %d skeleton points\n", h.id, b.left, b.top,
                b.right, b.bottom, h.left_right == 1 ? "left" : h.left_right == 2 ? "right" : "unknown",
                static_cast<unsigned long long>(h.hand_action), h.skeleton_keypoints_count);
  }
  return r.hand_count;
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments as the other demos take them: [output folder] [picture]
  // [models folder]. Without a picture, opencv-doc's two, each of one hand.
  Demo demo({"hand_points.png"});
  if (!demo_photo::ArgumentsFit(argc, argv, 3, kPhotoDemoPlaces)) return 1;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  const std::string models = argc > 3 ? argv[3] : DZ_DEMO_MODELS_DIR;
  std::vector<std::string> files;
  if (argc > 2) {
    files.push_back(argv[2]);
  } else {
    for (const char* file : {"handSrc.jpg", "handDst.jpg"})
      files.push_back(std::string("/usr/share/doc/opencv-doc/opencv4/html/") + file);
  }
  if (!demo.Open()) return 1;
  const std::string problem = ModelsProblem(models, {"hand_video.model"});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s", problem.c_str());
    return 1;
  }
  du_zadero_handle_t handle = nullptr;
  if (!demo.Check(du_zadero_human_action_create((models + "/hand_video.model").c_str(), 1u << 18, &handle),
                  "du_zadero_human_action_create")) {
    return 1;
  }
  std::vector<Canvas> pictures;
  for (const std::string& file : files) {
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    if (!LoadPhoto(file, rgba, w, h)) {
      ++demo.failures;
      continue;
    }
    for (int half = 0; half < 2; ++half) {
      Canvas c{w, h, half == 0 ? rgba : HalfTurn(rgba, w, h)};
      std::printf("%s%s:\n", file.c_str(), half == 0 ? "" : ", upside down");
      const int hands = DrawHands(demo, handle, &c);
      // A picture of one's own may show several hands.
      if (hands >= 0 && (argc > 2 ? hands < 1 : hands != 1)) {
        std::fprintf(stderr, argc > 2 ? "no hand found on %s%s\n" : "%s%s: not one hand\n", file.c_str(),
                     half == 0 ? "" : ", upside down");
        ++demo.failures;
      }
      pictures.push_back(std::move(c));
    }
  }
  du_zadero_human_action_destroy(handle);
  if (pictures.empty()) return 1;
  // Two pictures a row.
  const int w = pictures[0].width, h = pictures[0].height, rows = (static_cast<int>(pictures.size()) + 1) / 2;
  std::vector<unsigned char> sheet(static_cast<size_t>(2 * w) * rows * h * 4, 255);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Canvas& c = pictures[i];
    const int ox = static_cast<int>(i % 2) * w, oy = static_cast<int>(i / 2) * h;
    for (int y = 0; y < std::min(h, c.height); ++y)
      std::copy_n(&c.rgba[static_cast<size_t>(y) * c.width * 4], std::min(w, c.width) * 4,
                  &sheet[(static_cast<size_t>(oy + y) * 2 * w + ox) * 4]);
  }
  demo.Write("hand_points.png", sheet.data(), 2 * w, rows * h, 4, 2 * w * 4, "hands with their skeletons");
  return demo.failures == 0 ? 0 : 1;
}
