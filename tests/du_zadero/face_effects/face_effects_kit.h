// Faces and GL helpers for the face-geometry effect tests: the standard
// face placed into a small frame, a frame context over two raw textures,
// and the centroid of a bright dot.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "du_zadero_human_action.h"
#include "effect/render/render_frame_context.h"
#include "face_geometry/standard_face.h"

namespace face_effects_kit {

// The standard face's 240 points (pixels of the 750 x 1334 standard image).
inline const std::vector<float>& StandardPoints() {
  static const std::vector<float> points = [] {
    std::vector<float> p;
    std::vector<uint16_t> a, b;
    EXPECT_TRUE(dovoradad::getFaceKeypoints(p, a, b));
    p.resize(480, 0.0f);
    return p;
  }();
  return points;
}

// A face whose contour (P0 to P32) is `width` pixels wide with its nose tip
// (P46) at (cx, cy); extra points go into `extras` (kept by the caller).
inline du_zadero_face_t PlacedFace(float cx, float cy, float width, int id,
                                   std::vector<gx_pointf_t>* extras = nullptr) {
  const std::vector<float>& s = StandardPoints();
  const float scale = width / std::hypot(s[64] - s[0], s[65] - s[1]);
  auto place = [&](int i) {
    return gx_pointf_t{cx + (s[2 * i] - s[92]) * scale, cy + (s[2 * i + 1] - s[93]) * scale};
  };
  du_zadero_face_t face{};
  for (int i = 0; i < 106; ++i) face.face106.points_array[i] = place(i);
  face.face106.ID = id;
  float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
  for (const gx_pointf_t& p : face.face106.points_array) {
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    left = std::min(left, p.x), right = std::max(right, p.x);
  }
  face.face106.rect = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                       static_cast<int>(bottom)};
  if (extras) {
    extras->clear();
    for (int i = 106; i < 240; ++i) extras->push_back(place(i));
    face.p_extra_face_points = extras->data();
    face.extra_face_points_count = 134;
  }
  return face;
}

// A detection result of `count` faces (the caller keeps them).
inline du_zadero_human_action_t FacesOf(du_zadero_face_t* faces, int count) {
  du_zadero_human_action_t result{};
  result.p_face = faces;
  result.face_count = count;
  return result;
}

inline dovoradad::ar::effect::GXRenderFrameContext Context(unsigned input, unsigned output, int w,
                                                           int h,
                                                           du_zadero_human_action_t* detection) {
  dovoradad::ar::effect::GXRenderFrameContext c;
  c.inputTexture = input;
  c.outputTexture = output;
  c.width = w;
  c.height = h;
  c.detection = detection;
  return c;
}

// Centroid (continuous pixel coordinates) of the red channel above 0.
inline gx_pointf_t RedCentroid(const std::vector<uint8_t>& rgba, int w, int h) {
  double sx = 0, sy = 0, sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = rgba[(static_cast<size_t>(y) * w + x) * 4];
      sx += v * (x + 0.5);
      sy += v * (y + 0.5);
      sum += v;
    }
  if (sum == 0) return {-1.0f, -1.0f};
  return {static_cast<float>(sx / sum), static_cast<float>(sy / sum)};
}

// Black RGBA with a red square of side 3 centred on pixel (x, y).
inline std::vector<uint8_t> DotFrame(int w, int h, int x, int y) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4, 0);
  for (size_t i = 3; i < f.size(); i += 4) f[i] = 255;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) f[((static_cast<size_t>(y + dy)) * w + x + dx) * 4] = 255;
  return f;
}

}  // namespace face_effects_kit
