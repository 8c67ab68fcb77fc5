// du_zadero_makeup_mesh_demo: the makeup renderer's dense face mesh over the
// bundled photograph, on the demo face (demo_face.h). The mesh is built as
// the renderer builds it for a draw (on an application-owned GL context) and
// its triangles are drawn over the photograph, with the face's 106 points
// (red) and its extra points (yellow).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "makeup/face_morph_renderer.h"

namespace {

// An RGBA picture showing the region (x0, y0, width / scale, height / scale)
// of the photograph `scale` times enlarged, to draw on in photograph pixels.
struct Canvas {
  int width, height;
  double x0, y0, scale;
  std::vector<unsigned char> rgba;

  Canvas(const std::vector<unsigned char>& photo, int pw, int ph, double x0_, double y0_,
         double scale_, int w, int h)
      : width(w), height(h), x0(x0_), y0(y0_), scale(scale_),
        rgba(static_cast<size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = std::clamp(static_cast<int>(x0 + (x + 0.5) / scale), 0, pw - 1);
        const int sy = std::clamp(static_cast<int>(y0 + (y + 0.5) / scale), 0, ph - 1);
        std::copy_n(&photo[(static_cast<size_t>(sy) * pw + sx) * 4], 4,
                    &rgba[(static_cast<size_t>(y) * w + x) * 4]);
      }
  }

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

// Triangle edges of a position list (x, y, z per vertex, in frame NDC).
void DrawTriangles(Canvas& canvas, const std::vector<float>& xyz,
                   const std::vector<uint16_t>& triangles, int W, int H,
                   const unsigned char colour[3]) {
  const size_t vertices = xyz.size() / 3;
  auto pixel = [&](uint16_t i) {
    return gx_pointf_t{(xyz[3 * i] + 1.0f) * 0.5f * static_cast<float>(W),
                       (xyz[3 * i + 1] + 1.0f) * 0.5f * static_cast<float>(H)};
  };
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const uint16_t v[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
    if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
    for (int e = 0; e < 3; ++e) canvas.Line(pixel(v[e]), pixel(v[(e + 1) % 3]), colour);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  DemoFace face;
  if (!StartFaceDemo(argc, argv, demo, photo, W, H, face)) return 1;

  // The dense mesh, as the renderer builds it for one face.
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }
  dovoradad::FaceMorphRenderer renderer;
  const dovoradad::DensePoints live =
      renderer.buildFaceMesh(nullptr, face.face, W, H, 0, 1, nullptr);
  if (!renderer.passReady() || live.size() != 2 * 462) {
    std::fprintf(stderr, "the dense mesh was not built (%zu points)\n", live.size() / 2);
    return 1;
  }
  std::printf("dense mesh: %zu points, %zu triangles, %zu eyeball triangles\n", live.size() / 2,
              renderer.passDenseIndicesA.size() / 3, renderer.passEyeballIndices.size() / 3);

  const unsigned char mesh[3] = {40, 255, 90}, eyes[3] = {60, 200, 255}, keys[3] = {255, 40, 40},
                      extra[3] = {255, 230, 40};
  auto draw = [&](Canvas& canvas) {
    DrawTriangles(canvas, renderer.passPositions, renderer.passDenseIndicesA, W, H, mesh);
    DrawTriangles(canvas, renderer.passEyeballPositions, renderer.passEyeballIndices, W, H, eyes);
    for (int i = 0; i < 106; ++i) canvas.Dot(face.face.face106.points_array[i], keys);
    for (int i = 0; i < face.face.extra_face_points_count; ++i)
      canvas.Dot(face.face.p_extra_face_points[i], extra);
  };
  Canvas whole(photo, W, H, 0.0, 0.0, 1.0, W, H);
  draw(whole);
  demo.Write("makeup_mesh.png", whole.rgba.data(), W, H, 4, W * 4,
             "dense makeup mesh over the photograph");
  // The face enlarged four times: a square twice the box's size around it.
  const cv_rect_t& b = face.box;
  const double side = 2.0 * std::max(b.right - b.left, b.bottom - b.top);
  const double cx = 0.5 * (b.left + b.right), cy = 0.5 * (b.top + b.bottom);
  const int zoomed = static_cast<int>(side * 4.0);
  Canvas face4(photo, W, H, cx - side / 2, cy - side / 2, 4.0, zoomed, zoomed);
  draw(face4);
  demo.Write("makeup_mesh_face.png", face4.rgba.data(), zoomed, zoomed, 4, zoomed * 4,
             "the face enlarged four times");
  return demo.failures == 0 ? 0 : 1;
}
