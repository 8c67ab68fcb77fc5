/*
 * Estimates how dark the first detected face is, as a share between 0 and 1. The frame is shrunk
 * to a small fixed picture, directly for the packed colour formats and through a temporary BGR
 * copy for the others. The face box is scaled to that picture and narrowed, and the pixels in it
 * with a low channel are counted. Without a usable face the answer is a neutral 0.5, returned as
 * success.
 */
#include "effect/sticker_api/makeup_prepare.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "color_convert/color_convert.h"
#include "dz/saturate.h"
#include "utils/image/utils_image.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// The fixed size caps the counting at 90 x 160 = 14400 pixels, however large the frame is.
constexpr int kPrepareWidth = 90;
constexpr int kPrepareHeight = 160;
constexpr float kNoFaceRatio = 0.5f;

}  // namespace

// Returns 0 with ratio written, or -1 with ratio left as it was. Width and height must be
// positive, which the caller has to check.
int ComputeMakeupDarkRatio(const unsigned char* image, int pixelFormat, int width, int height,
                           int stride, const du_zadero_human_action_t& detection, float* ratio) {
  // Tested before the format and stride, so a frame without a face succeeds even in a format
  // refused below.
  if (!detection.p_face || detection.face_count < 1) {
    *ratio = kNoFaceRatio;
    return 0;
  }
  if (pixelFormat < 0 || pixelFormat >= GX_PIX_FMT_FLOAT) {
    DZ_LOGE("makeup prepare: unsupported pixel format %d", pixelFormat);
    return -1;
  }
  // Computed in 64 bits so that a large width cannot overflow before the comparison with stride.
  const int64_t row = static_cast<int64_t>(width) * HelperBytesPerPixel(pixelFormat);
  if (stride < row) {
    DZ_LOGE("makeup prepare: stride %d below the row of %lld bytes", stride,
            static_cast<long long>(row));
    return -1;
  }
  // This is a range over the enum's values, so it depends on the order in which the formats are
  // declared.
  const bool direct = pixelFormat >= GX_PIX_FMT_BGRA8888 && pixelFormat <= GX_PIX_FMT_RGB888;
  const int format = direct ? pixelFormat : GX_PIX_FMT_BGR888;
  const int pixelBytes = (format == GX_PIX_FMT_BGRA8888 || format == GX_PIX_FMT_RGBA8888) ? 4 : 3;
  std::vector<unsigned char> small(static_cast<size_t>(kPrepareWidth) * kPrepareHeight *
                                   pixelBytes);
  utils_image_header_t target{small.data(), format, kPrepareWidth, kPrepareHeight,
                              kPrepareWidth * pixelBytes};
  int r;
  if (direct) {
    utils_image_header_t source{const_cast<unsigned char*>(image), pixelFormat, width, height,
                                stride};
    r = utils_image_resize(&source, &target, 1);
  } else {
    unsigned char* bgr = nullptr;
    r = ConvertBufferToBGR(image, pixelFormat, width, height, stride, &bgr);
    if (r == 0 && bgr) {
      utils_image_header_t source{bgr, GX_PIX_FMT_BGR888, width, height, width * 3};
      r = utils_image_resize(&source, &target, 1);
    }
    // The converter may return the input itself, which belongs to the caller; only a separate
    // buffer is freed.
    if (bgr && bgr != image) delete[] bgr;
  }
  if (r != 0) {
    DZ_LOGE("makeup prepare: picture of the frame failed: %d", r);
    return -1;
  }
  // The face box in the small picture, each edge truncated and saturated.
  const gx_rect_t& rect = detection.p_face[0].face106.rect;
  const float sx = static_cast<float>(kPrepareWidth) / static_cast<float>(width);
  const float sy = static_cast<float>(kPrepareHeight) / static_cast<float>(height);
  // Example: in a 720 x 1280 frame both scales are 0.125, so a box of left 160, right 560, top
  // 320, bottom 800 becomes 20, 70, 40, 100. The margin is 50 / 5 = 10, which leaves x 30 to 60
  // and y 40 to 90, or 1500 pixels. The 64-bit type keeps right - left from overflowing when both
  // edges are saturated.
  const int64_t left = dz::saturate_f32_to_i32(static_cast<float>(rect.left) * sx);
  const int64_t right = dz::saturate_f32_to_i32(static_cast<float>(rect.right) * sx);
  const int64_t top = dz::saturate_f32_to_i32(static_cast<float>(rect.top) * sy);
  const int64_t bottom = dz::saturate_f32_to_i32(static_cast<float>(rect.bottom) * sy);
  const int64_t margin = (right - left) / 5;
  const int64_t x0 = std::max<int64_t>(left + margin, 0);
  // x1 and y1 are exclusive ends, and the caps keep the loop inside the small picture when the
  // face reaches past the frame.
  const int64_t x1 = std::min<int64_t>(right - margin, kPrepareWidth - 1);
  const int64_t y0 = std::max<int64_t>(top, 0);
  const int64_t y1 = std::min<int64_t>(bottom - margin, kPrepareHeight - 1);
  // An empty box would store 0/0 or a negative share.
  if (x1 <= x0 || y1 <= y0) {
    *ratio = kNoFaceRatio;
    return 0;
  }
  int64_t count = 0;
  // One of the first three channels below 100 makes a pixel dark, so BGR and RGB order give the
  // same count and alpha plays no part: (200, 180, 90) counts, (100, 100, 100) does not. With 300
  // dark pixels out of 1500 the ratio is 0.2.
  for (int64_t y = y0; y < y1; ++y) {
    const unsigned char* p = small.data() + y * target.stride + x0 * pixelBytes;
    for (int64_t x = x0; x < x1; ++x, p += pixelBytes)
      if (p[0] < 100 || p[1] < 100 || p[2] < 100) ++count;
  }
  *ratio = static_cast<float>(count) / static_cast<float>((x1 - x0) * (y1 - y0));
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
