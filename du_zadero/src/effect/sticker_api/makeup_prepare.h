// How dark the central face area of a frame is: the share of pixels with a
// colour channel below 100 inside the first face's box, on a 90 x 160
// picture of the frame.
#pragma once

#include "du_zadero_human_action.h"

namespace dovoradad {
namespace ar {
namespace effect {

// 0 with the ratio in *ratio (0.5 without a face or when the box holds no
// pixel); -1 for a stride below the row or a picture that cannot be made.
int ComputeMakeupDarkRatio(const unsigned char* image, int pixelFormat, int width, int height,
                           int stride, const du_zadero_human_action_t& detection, float* ratio);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
