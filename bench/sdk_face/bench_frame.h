// The 1280 x 720 BGR frame (a gradient with noise) the face benchmarks share.
#pragma once

#include <cstdint>
#include <vector>

#include "cv_common_image_ops.h"

namespace face_bench {

constexpr int kFrameW = 1280, kFrameH = 720;

std::vector<uint8_t>& Frame();
cv_image_t Image();

}  // namespace face_bench
