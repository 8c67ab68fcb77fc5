// Trimap generator of the matting engine: crop, trimap and crop rectangle
// from a frame and its segmentation probability map.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "matting/GenMatting.h"
#include "matting/matting_image.h"
#include "utils/log.h"
#include "velrix_filters.h"
#include "velrix_resize.h"

using gen_matting::NewImage;
using gen_matting::OwnedImage;
using gen_matting::Row;

// Finds the pixels of a float mask above 0.04, enlarges their box by a fifth, enforces a minimum
// side ratio and clips to the mask. The corners are inclusive. When no pixel qualifies it returns
// false and leaves box untouched.
bool mask_bounding_box(const cv_image_t* mask, GenMattingRect* box) {
  const int w = mask->width, h = mask->height;
  int minX = w, maxX = -1, minY = h, maxY = -1;
  auto inside = [](float v) { return static_cast<double>(v) > 0.04; };
  // Per row only the first and the last qualifying column matter: scan in
  // from both ends and leave the row's middle unread.
  for (int y = 0; y < h; ++y) {
    const float* m = reinterpret_cast<const float*>(Row(mask, y));
    int first = 0;
    while (first < w && !inside(m[first])) ++first;
    if (first == w) continue;
    // This scan needs no lower bound: it stops at first at the latest, which is known to qualify.
    int last = w - 1;
    while (!inside(m[last])) --last;
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, y);
    maxY = y;
  }
  if (maxX < 0) return false;
  const int bw = maxX - minX + 1, bh = maxY - minY + 1;
  int Wp, Hp;
  // The longer side becomes at least 1.34 times the enlarged shorter one. A box 100 wide and 200
  // high grows to 120 x 240; one 100 wide and 101 high gets 120 by about 160, as 121.2 is below
  // 120 * 1.34.
  if (maxY - minY > maxX - minX) {
    Wp = dz::saturate_f64_to_i32(bw * 1.2);
    Hp = dz::saturate_f64_to_i32(std::max(bh * 1.2, Wp * 1.34));
  } else {
    Hp = dz::saturate_f64_to_i32(bh * 1.2);
    Wp = dz::saturate_f64_to_i32(std::max(bw * 1.2, Hp * 1.34));
  }
  const int cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  const int hw = dz::saturate_f32_to_i32(Wp * 0.5f), hh = dz::saturate_f32_to_i32(Hp * 0.5f);
  // The box is cut at the border, not shifted: centre 20 with half width 60 gives 0 to 80, so the
  // side ratio may be lost there.
  box->x0 = std::max(cx - hw, 0);
  box->x1 = std::min(cx + hw, w - 1);
  box->y0 = std::max(cy - hh, 0);
  box->y1 = std::min(cy + hh, h - 1);
  return true;
}

// On success the caller owns both returned images, and rect holds the inclusive crop corners in
// frame pixels. On failure the three outputs stay unwritten, but m_region_found may already have
// changed.
bool GenMatting::GuidedGenerator(const cv_image_t* frame, const cv_image_t* mask,
                                 cv_image_t** crop_out, cv_image_t** trimap_out,
                                 GenMattingRect* rect) {
  const int W = frame->width, H = frame->height, w = mask->width, h = mask->height;
  // 1. - 3. Mask box and frame rectangle.
  GenMattingRect box{};
  int left, top, right, bottom;
  if (mask_bounding_box(mask, &box)) {
    left = std::max(dz::saturate_f32_to_i32(static_cast<float>(box.x0) / w * W), 0);
    top = std::max(dz::saturate_f32_to_i32(static_cast<float>(box.y0) / h * H), 0);
    // Adding 1 takes the far edge of the last mask column. For a mask 100 wide and a frame 1000
    // wide, columns 10 to 19 give left 100 and right 200; column 99 would give 1000, hence the cap
    // at W - 1.
    right = std::min(dz::saturate_f32_to_i32(static_cast<float>(box.x1 + 1) / w * W), W - 1);
    bottom = std::min(dz::saturate_f32_to_i32(static_cast<float>(box.y1 + 1) / h * H), H - 1);
    m_region_found = 1;
  } else {
    // Without a region the whole mask and the whole frame are used, so the steps below need no
    // special case.
    box = {0, w - 1, 0, h - 1};
    left = top = 0;
    right = W - 1;
    bottom = H - 1;
    m_region_found = 0;
  }
  // 4. Crop of the frame.
  const int cw = right - left + 1, ch = bottom - top + 1;
  OwnedImage crop = NewImage(cw, ch, frame->pixel_format);
  // The crop call takes exclusive right and bottom edges, unlike the inclusive values kept for
  // rect.
  const cv_rect_t r{left, top, right + 1, bottom + 1};
  if (crop == nullptr || cv_common_crop(frame, &r, crop.get()) != 0) return false;
  // 5., 6. Mask crop at the process size, resized straight from the mask's
  // rows (a view of the box, no copy).
  const int mw = box.x1 - box.x0 + 1, mh = box.y1 - box.y0 + 1;
  int pw, ph;
  // Only the trimap gets the process size; the crop keeps the frame's resolution, so the two
  // images can differ in size.
  ProcessSize(cw, ch, &pw, &ph);
  const size_t n = static_cast<size_t>(pw) * ph;
  std::vector<float> P(n);
  {
    float* box_origin = reinterpret_cast<float*>(Row(mask, box.y0)) + box.x0;
    FastImageMat s =
        velrix_mat_f32(1, mw, mh, static_cast<uint64_t>(cv_image_row_step(mask)), box_origin);
    FastImageMat d = velrix_mat_f32(1, pw, ph, 0, P.data());
    if (velrix_resize_bilinear_f32_c1(&s, &d) != 0) return false;
  }
  // 7., 8. Trimap.
  OwnedImage trimap = NewImage(pw, ph, CV_PIX_FMT_GRAY8);
  if (trimap == nullptr) return false;
  uint8_t* T = trimap->data;
  if (m_is_trimap) {
    // Only exact 0 and 1 count as known; a probability of 0.999 is already unknown.
    for (size_t i = 0; i < n; ++i) T[i] = P[i] == 0.0f ? 0 : (P[i] == 1.0f ? 255 : 128);
    if (m_guided_kernel > 0) {
      // The filter writes into T, so it reads from a copy.
      std::vector<uint8_t> copy(T, T + n);
      const int32_t k[2] = {m_guided_kernel, m_guided_kernel}, anchor[2] = {-1, -1};
      FastImageMat s = velrix_mat_u8(1, pw, ph, 0, copy.data());
      FastImageMat d = velrix_mat_u8(1, pw, ph, 0, T);
      const mvr_status st = velrix_box_filter_u8(&s, k, anchor, &d, 1);
      if (st != 0) {
        DZ_LOGE("matting: trimap box filter %d on %d x %d failed (%d)", m_guided_kernel, pw, ph, st);
        return false;
      }
      // Averaging widens the unknown band around edges: a 3 x 3 window of three 255s and six 0s
      // averages to 85, which is then set to 128.
      for (size_t i = 0; i < n; ++i)
        if (T[i] != 0 && T[i] != 255) T[i] = 128;
    }
  } else if (m_is_softtri) {
    std::vector<float> S = P;
    if (m_softguided_kernel > 0) {
      const int32_t k[2] = {m_softguided_kernel, m_softguided_kernel}, anchor[2] = {-1, -1};
      FastImageMat s = velrix_mat_f32(1, pw, ph, 0, P.data());
      FastImageMat d = velrix_mat_f32(1, pw, ph, 0, S.data());
      const mvr_status st = velrix_box_filter_f32(&s, k, anchor, &d, 1);
      if (st != 0) {
        DZ_LOGE("matting: soft trimap box filter %d on %d x %d failed (%d)", m_softguided_kernel,
                pw, ph, st);
        return false;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const double rr = S[i];
      // The polynomial measures uncertainty: 0 at probabilities 0 and 1, 1 at 0.5, and about 0.95
      // at 0.25 and 0.75.
      float u = static_cast<float>(-17.0667 * rr * rr * rr * rr + 34.1333 * rr * rr * rr -
                                   25.3333 * rr * rr + 8.2667 * rr);
      u = std::min(std::max(u, 0.0f), 1.0f);
      const float sign = S[i] > 0.5f ? 1.0f : -1.0f;
      // The sign puts the result on the right side of 128. Probability 0 gives 0, 0.25 about 121,
      // 0.5 gives 128, 0.75 about 134 and 1 gives 255, the scale that DecodeAlpha splits into F
      // and U.
      const float t = (sign - u * sign + 1.0f) * 127.5f + 0.5f;
      T[i] = static_cast<uint8_t>(dz::saturate_f32_to_i32(std::min(std::max(t, 0.0f), 255.0f)));
    }
  } else {
    // This mode has no unknown band, and a probability of exactly 0.5 counts as background.
    for (size_t i = 0; i < n; ++i) T[i] = P[i] > 0.5f ? 255 : 0;
  }
  // 9.
  *crop_out = crop.release();
  *trimap_out = trimap.release();
  *rect = {left, right, top, bottom};
  return true;
}
