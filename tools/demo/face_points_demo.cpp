// du_zadero_face_points_demo: the 282 points of the demo face (demo_face.h)
// that the makeup and try-on renderers draw on, as the human-action calls
// give them: the 106 points (red), the 134 extra points of the eyelids,
// brows and lips (yellow) and both eyeballs, their 19-point contours as
// rings and their centres (blue), over the photograph (face_points.png) and
// enlarged four times around the face (face_points_face.png; a large face
// less, see FaceCloseUp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "demo_face.h"

namespace {

// An RGBA picture showing the region (x0, y0, width / scale, height / scale)
// of the photograph `scale` times enlarged (grey off the photograph,
// PictureView), to draw on in photograph pixels.
struct Canvas {
  int width, height;
  double x0, y0, scale;
  std::vector<unsigned char> rgba;

  Canvas(const std::vector<unsigned char>& photo, int pw, int ph, double x0_, double y0_,
         double scale_, int w, int h)
      : width(w), height(h), x0(x0_), y0(y0_), scale(scale_),
        rgba(PictureView(photo, pw, ph, x0_, y0_, scale_, w, h)) {}

  void Blend(int x, int y, const unsigned char colour[3], double alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<unsigned char>(std::lround(p[c] + alpha * (colour[c] - p[c])));
  }

  // A one-pixel line between two photograph points.
  void Line(gx_pointf_t a, gx_pointf_t b, const unsigned char colour[3]) {
    const double ax = (a.x - x0) * scale, ay = (a.y - y0) * scale;
    const double bx = (b.x - x0) * scale, by = (b.y - y0) * scale;
    const int steps = static_cast<int>(std::ceil(2.0 * std::max(std::fabs(bx - ax), std::fabs(by - ay)))) + 1;
    if (steps > 8 * (width + height)) return;  // off the picture: nothing to draw
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      Blend(static_cast<int>(std::floor(ax + t * (bx - ax))),
            static_cast<int>(std::floor(ay + t * (by - ay))), colour, 0.75);
    }
  }

  void Dot(gx_pointf_t p, const unsigned char colour[3]) {
    const int cx = static_cast<int>(std::floor((p.x - x0) * scale));
    const int cy = static_cast<int>(std::floor((p.y - y0) * scale));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) Blend(cx + dx, cy + dy, colour, 1.0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Demo demo({"face_points.png", "face_points_face.png"});
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  DemoFace face;
  if (!StartFaceDemo(argc, argv, demo, photo, W, H, face)) return 1;

  const unsigned char keys[3] = {255, 40, 40}, extra[3] = {255, 230, 40}, eyes[3] = {60, 200, 255};
  const du_zadero_face_t& f = face.face;
  std::printf("face points: 106, %d extra, %d eyeball contour, %d eyeball centres\n",
              f.extra_face_points_count, f.eyeball_contour_points_count,
              f.eyeball_center_points_count);
  auto draw = [&](Canvas& canvas) {
    // Each eyeball contour is a closed ring of 19 points.
    for (int eye = 0; eye < f.eyeball_contour_points_count / 19; ++eye)
      for (int k = 0; k < 19; ++k)
        canvas.Line(f.p_eyeball_contour[19 * eye + k], f.p_eyeball_contour[19 * eye + (k + 1) % 19], eyes);
    for (int i = 0; i < f.eyeball_center_points_count; ++i) canvas.Dot(f.p_eyeball_center[i], eyes);
    for (int i = 0; i < 106; ++i) canvas.Dot(f.face106.points_array[i], keys);
    for (int i = 0; i < f.extra_face_points_count; ++i) canvas.Dot(f.p_extra_face_points[i], extra);
  };
  Canvas whole(photo, W, H, 0.0, 0.0, 1.0, W, H);
  draw(whole);
  demo.Write("face_points.png", whole.rgba.data(), W, H, 4, W * 4,
             "the face's 282 points over the photograph");
  // The face enlarged: a square twice the box's size around it.
  const gx_rect_t& b = face.box;
  const double side = 2.0 * std::max(b.right - b.left, b.bottom - b.top);
  const double cx = 0.5 * (b.left + b.right), cy = 0.5 * (b.top + b.bottom);
  const CloseUp view = FaceCloseUp(side);
  Canvas enlarged(photo, W, H, cx - side / 2, cy - side / 2, view.scale, view.side, view.side);
  draw(enlarged);
  demo.Write("face_points_face.png", enlarged.rgba.data(), view.side, view.side, 4, view.side * 4,
             view.what.c_str());
  return demo.failures == 0 ? 0 : 1;
}
