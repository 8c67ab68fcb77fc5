// The standard face's 240 record points in standard pixels.
#pragma once

#include <vector>

#include "face_geometry/standard_face.h"

namespace makeup_kit {

inline const std::vector<float>& StandardPixels240() {
  static const std::vector<float> points = [] {
    std::vector<float> p;
    std::vector<uint16_t> a, b;
    dovoradad::getFaceKeypoints(p, a, b);
    p.resize(480);
    return p;
  }();
  return points;
}

}  // namespace makeup_kit
