// Colour refinement of a segment: shaping a sky mask by the dark end of the
// colour histograms (and blending an overlay), or recolouring under a mask.
#include <algorithm>
#include <cstring>

#include "api/cv_common_segmenting.h"
#include "api/seg_api_guard.h"
#include "dz/saturate.h"

namespace {

// Works on a BGR888 image under a float mask of the same size, in one of two ways chosen by mode.
// A non-zero mode reshapes the mask in place from two thresholds and two histograms in stats and,
// given a dst, blends the overlay in by the new mask. Mode 0 only reads the mask and recolours the
// image into dst. The entry first checks the images the chosen way uses against the mask, so the
// row loops can apply the mask's width and height to them all.
bool RefineImageFits(const cv_image_t* im, const cv_image_t* mask) {
  return im != nullptr && im->data != nullptr && im->pixel_format == CV_PIX_FMT_BGR888 &&
         im->width == mask->width && im->height == mask->height;
}

unsigned char* RefineRow(const cv_image_t* im, int y) {
  return im->data + cv_image_row_step(im) * y;
}

uint8_t RefineByte(float v) { return dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(v)); }

// The lowest bin whose share of the histogram's peak exceeds 0.2; 255 when none.
int DarkBin(const float* hist, float peak) {
  // The comparison is strict: with a peak of 50, bins holding 3, 10 and 12 give index 2, since 10
  // is exactly a fifth.
  for (int i = 0; i < 256; ++i)
    if (hist[i] / peak > 0.2f) return i;
  return 255;
}

void ShapeMask(float* stats, const cv_image_t* overlay, const cv_image_t* image, cv_image_t* mask,
               const float* high, const float* low, float strength, cv_image_t* dst) {
  float hi = 1.0f, lo = 0.0f;
  // Both thresholds must be given to count; one alone leaves the ramp at 0 to 1.
  if (high != nullptr && low != nullptr) {
    hi = std::min(*high, 1.0f);
    lo = std::max(*low, 0.0f);
  }
  float maxB = 0.0f, maxY = 0.0f;
  for (int i = 0; i < 256; ++i) {
    maxB = std::max(maxB, stats[i]);
    maxY = std::max(maxY, stats[768 + i]);
  }
  // Empty histograms, or ones filled with -1 for want of statistics, leave a peak at 0. The
  // caller's 1024 floats are then all set to 1, both dark bins become 0 and no pixel is weakened
  // for darkness.
  if (!(maxB > 0.0f) || !(maxY > 0.0f)) {
    std::fill(stats, stats + 1024, 1.0f);
    maxB = maxY = 1.0f;
  }
  const int darkB = DarkBin(stats, maxB), darkY = DarkBin(stats + 768, maxY);
  const int W = mask->width, H = mask->height;
  for (int y = 0; y < H; ++y) {
    auto* m = reinterpret_cast<float*>(RefineRow(mask, y));
    const unsigned char* px = RefineRow(image, y);
    const unsigned char* ov = dst != nullptr ? RefineRow(overlay, y) : nullptr;
    unsigned char* out = dst != nullptr ? RefineRow(dst, y) : nullptr;
    // The copy comes first because pixels skipped below must still show the image; memmove permits
    // dst to be the image itself.
    if (out != nullptr) std::memmove(out, px, static_cast<size_t>(W) * 3);
    for (int x = 0; x < W; ++x) {
      const float A = m[x];
      // Written as a negation so that NaN is skipped as well; skipped entries keep their mask
      // value.
      if (!(A >= 0.01f)) continue;
      float w;
      if (A > hi) w = 1.0f;
      else if (A < lo) w = 0.0f;
      else w = hi > lo ? (A - lo) / (hi - lo) : 1.0f;  // equal ends: a step
      const int B = px[3 * x], G = px[3 * x + 1], R = px[3 * x + 2];
      // The weights add up to 1000 and the 500 rounds to nearest: B 10, G 20, R 30 give 22350 /
      // 1000, so 22.
      const int Y = (587 * G + 114 * B + 299 * R + 500) / 1000;
      // The division happens only when B is below darkB, so darkB is at least 1 there. B 10 with a
      // dark bin of 40 gives 0.25.
      const float fb = B < darkB ? static_cast<float>(B) / darkB : 1.0f;
      const float fy = Y < darkY ? static_cast<float>(Y) / darkY : 1.0f;
      const float F = w * strength * fb * fy;
      m[x] = F;
      if (out != nullptr)
        for (int k = 0; k < 3; ++k)
          out[3 * x + k] = RefineByte(px[3 * x + k] * (1.0f - F) + F * ov[3 * x + k]);
    }
  }
}

void Recolour(const float* stats, const cv_image_t* overlay, const cv_image_t* image,
              const cv_image_t* mask, const cv_image_t* base, float strength, cv_image_t* dst) {
  // Here stats is read as three leading values, not as histograms; their maximum is the brightness
  // the overlay is raised to.
  const float M = std::max(stats[0], std::max(stats[1], stats[2]));
  const int W = mask->width, H = mask->height;
  for (int y = 0; y < H; ++y) {
    const auto* m = reinterpret_cast<const float*>(RefineRow(mask, y));
    const unsigned char* px = RefineRow(image, y);
    const unsigned char* ov = RefineRow(overlay, y);
    const unsigned char* bs = RefineRow(base != nullptr ? base : image, y);
    unsigned char* out = RefineRow(dst, y);
    for (int x = 0; x < W; ++x) {
      const float C = m[x];
      if (C == 0.0f) {
        std::memmove(out + 3 * x, px + 3 * x, 3);
        continue;
      }
      const float D = C * strength, K = 0.2f * C + 0.8f;
      // With M 200, an overlay pixel of 50, 100, 25 is scaled to 100, 200, 50 before K; one
      // already as bright as M keeps its values.
      const int Hmax = std::max<int>(ov[3 * x], std::max<int>(ov[3 * x + 1], ov[3 * x + 2]));
      // All three channels are finished before any is stored, so dst may share its pixels with the
      // image, overlay or base.
      unsigned char res[3];
      for (int k = 0; k < 3; ++k) {
        const float o = ov[3 * x + k];
        // A black overlay pixel has nothing to scale.
        const float X = (M > Hmax ? (Hmax > 0 ? o * M / Hmax : 0.0f) : o) * K;
        const float b = bs[3 * x + k];
        // A screen blend, which never darkens the base: X 100 over b 100 gives (65025 - 155 * 155)
        // / 255, about 161.
        const float S = (65025.0f - (255.0f - X) * (255.0f - b)) * 0.003921569f;
        res[k] = RefineByte((1.0f - D) * px[3 * x + k] + D * S);
      }
      std::memcpy(out + 3 * x, res, 3);
    }
  }
}

}  // namespace

extern "C" int cv_common_segmenting_color_refine(float* stats, const cv_image_t* overlay,
                                                 const cv_image_t* image, cv_image_t* mask,
                                                 int mode, const float* high, const float* low,
                                                 const cv_image_t* base, float strength,
                                                 cv_image_t* dst) {
  // The overlay is required only when something is painted, that is in mode 0 or with a dst.
  if (stats == nullptr || mask == nullptr || mask->data == nullptr ||
      mask->pixel_format != CV_PIX_FMT_GRAYF32 || !RefineImageFits(image, mask) ||
      (base != nullptr && !RefineImageFits(base, mask)) ||
      (dst != nullptr && !RefineImageFits(dst, mask)) ||
      ((mode == 0 || dst != nullptr) && !RefineImageFits(overlay, mask)) ||
      (mode == 0 && dst == nullptr)) {
    DZ_LOGE("segmenting color_refine: missing statistics or images unlike the mask");
    return -1;
  }
  return seg_api_guarded("cv_common_segmenting_color_refine", [&] {
    if (mode != 0)
      ShapeMask(stats, overlay, image, mask, high, low, strength, dst);
    else
      Recolour(stats, overlay, image, mask, base, strength, dst);
    return 0;
  });
}
