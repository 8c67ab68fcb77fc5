// Faces for the geometry tests, built from the stored standard face.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"
#include "face_geometry/standard_face.h"

namespace face_kit {

constexpr int kW = 750, kH = 1334;

// The standard face's 240 points in pixels.
inline std::vector<float> StandardPixels() {
  std::vector<float> points;
  std::vector<uint16_t> t1, t2;
  EXPECT_TRUE(dovoradad::getFaceKeypoints(points, t1, t2));
  EXPECT_EQ(points.size(), 480u);
  points.resize(480);
  return points;
}

// A face record over the standard face; `extras` keeps its extra points alive.
inline du_zadero_face_t MakeFace(const std::vector<float>& pixels, std::vector<gx_pointf_t>& extras,
                                 bool withExtras) {
  du_zadero_face_t face{};
  for (int i = 0; i < 106; ++i) face.face106.points_array[i] = {pixels[2 * i], pixels[2 * i + 1]};
  extras.clear();
  for (int i = 106; i < 240; ++i) extras.push_back({pixels[2 * i], pixels[2 * i + 1]});
  if (withExtras) {
    face.p_extra_face_points = extras.data();
    face.extra_face_points_count = 134;
  }
  return face;
}

// The standard chain: key and extra points, eight caller points, lips and
// forehead (305 points) in the given form.
inline dovoradad::DensePoints Chain(const std::vector<float>& pixels, int form, bool withExtras) {
  std::vector<gx_pointf_t> extras;
  const du_zadero_face_t face = MakeFace(pixels, extras, withExtras);
  dovoradad::DensePoints a;
  dovoradad::face_points_to_ndc(face, kW, kH, a);
  if (form == 0) {  // the conversion gives centred form; rewrite as unit form
    const dovoradad::FrameForm centred(kW, kH, 1), unit(kW, kH, 0);
    for (size_t i = 0; i < a.size(); i += 2) {
      const gx_pointf_t p = unit.FromPixels(centred.ToPixels(a[i], a[i + 1]));
      a[i] = p.x;
      a[i + 1] = p.y;
    }
  }
  a.insert(a.end(), 16, 0.0f);
  if (withExtras)
    a.insert(a.end(), 80, 0.0f);
  else
    dovoradad::append_lip_contour_points(a);
  dovoradad::append_forehead_points(a, kW, kH, form);
  return a;
}

}  // namespace face_kit
