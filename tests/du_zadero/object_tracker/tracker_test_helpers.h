// Small builders shared by the object-tracker tests.
#pragma once

#include <opencv2/core.hpp>
#include <random>

#include "object_tracker/matrix.h"
#include "object_tracker/track_box.h"

namespace dovoradad {
namespace tld {

// Random integer grey values 0..255.
inline Matrix randomFrame(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Matrix m(w, h, 0.0f);
  for (size_t i = 0; i < m.count(); ++i) m.data()[i] = static_cast<float>(rng() % 256);
  return m;
}

inline TrackBox makeBox(float x, float y, float w, float h, int32_t tag = 0) {
  TrackBox b;
  b.x = x;
  b.y = y;
  b.width = w;
  b.height = h;
  b.tag = tag;
  return b;
}

inline Matrix toMatrix(const cv::Mat& grey) {
  Matrix m;
  m.ensureSize(grey.cols, grey.rows);
  m.assignBytes(grey.data);
  return m;
}

}  // namespace tld
}  // namespace dovoradad
