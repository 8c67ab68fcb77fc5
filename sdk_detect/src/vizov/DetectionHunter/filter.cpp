/*
 * Gives detections of middling score a second opinion from a small network. Scores above the upper
 * bound pass unchanged, those at or below the lower bound are dropped, and the rest are cut out as
 * grey patches and run as one batch. The network's answer is mapped back into the score band and
 * compared with a threshold that depends on how dark the patches were. If the network is absent or
 * its output does not fit, the confident detections alone are returned.
 */
#include <algorithm>
#include <memory>

#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "fillBlob.h"
#include "rcnnDetect.h"
#include "utils/log.h"

namespace {

using ImagePtr = std::unique_ptr<cv_image_t, void (*)(cv_image_t*)>;
constexpr int kSide = 48;
constexpr int kArea = kSide * kSide;

// A failed allocation yields an empty pointer, for which unique_ptr does not call the release
// function.
ImagePtr Allocate(int w, int h, int format) {
  cv_image_t* image = nullptr;
  if (cv_image_allocate(w, h, format, &image) != 0) image = nullptr;
  return ImagePtr(image, cv_image_release);
}

// The 48 x 48 grey patch of a candidate as byte - 128; false when an image
// operation fails (the candidate is then dropped).
bool MakePatch(DetectorHunterParam& p, const DetectionBox& box, const cv_image_t* frame,
               float* slot) {
  // Adds a quarter of the box size on each side as context. A box from 100 to 200 grows to
  // 75..225, and the even rounding below makes it 74..224, a crop 150 wide.
  const float ex = 0.25f * (box.x2 - box.x1), ey = 0.25f * (box.y2 - box.y1);
  int left = dz::saturate_f32_to_i32(box.x1 - ex);
  int top = dz::saturate_f32_to_i32(box.y1 - ey);
  int right = dz::saturate_f32_to_i32(box.x2 + ex);
  int bottom = dz::saturate_f32_to_i32(box.y2 + ey);
  // Clearing the low bit keeps edges and sizes even, so the crop lines up with the 2 x 2 chroma
  // blocks of NV21 frames.
  right = std::min(right, frame->width - 1) & ~1;
  bottom = std::min(bottom, frame->height - 1) & ~1;
  left = std::max(left, 0) & ~1;
  top = std::max(top, 0) & ~1;
  // Nothing of the box is left inside the frame. The patch becomes uniform 0, which is mid-grey
  // after the -128 shift, and the candidate still goes to the network.
  if (right - left <= 0 || bottom - top <= 0) {
    std::fill(slot, slot + kArea, 0.f);
    return true;
  }
  ImagePtr crop = Allocate(right - left, bottom - top, frame->pixel_format);
  ImagePtr gray = Allocate(right - left, bottom - top, CV_PIX_FMT_GRAY8);
  ImagePtr patch = Allocate(kSide, kSide, CV_PIX_FMT_GRAY8);
  if (!crop || !gray || !patch) return false;
  const cv_rect_t rect{left, top, right, bottom};
  if (cv_common_crop(frame, &rect, crop.get()) != 0 ||
      cv_common_color_convert(crop.get(), gray.get()) != 0 ||
      cv_common_resize(gray.get(), patch.get(), CV_IMAGE_RESIZE_BILINEAR) != 0)
    return false;
  // Patches are equalised one by one only when the global variant is off. This may raise
  // p.equalize_state, which the caller reads afterwards.
  if (p.equalize_hist && !p.equalize_hist_global && EqualizeIfDark(p, patch.get()) != 0)
    return false;
  const int64_t step = cv_image_row_step(patch.get());
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      slot[y * kSide + x] = static_cast<float>(patch->data[y * step + x]) - 128.f;
  return true;
}

}  // namespace

std::vector<DetectionBox> filterDetections(FilterContext& ctx, const std::vector<DetectionBox>& boxes,
                                           const cv_image_t* frame) {
  DetectorHunterParam& p = *ctx.param;
  const float lower = p.filter_lower, upper = p.filter_upper;
  std::vector<DetectionBox> accepted, candidates;
  for (const DetectionBox& b : boxes) {
    if (b.score > upper) {
      accepted.push_back(b);
    } else if (b.score > lower) {
      candidates.push_back(b);
    }
  }
  if (candidates.empty() || ctx.net == nullptr) return accepted;

  std::vector<float> patches(candidates.size() * kArea);
  std::vector<DetectionBox> scored;
  for (const DetectionBox& b : candidates) {
    // The slot follows the number of successes, so a failed candidate's slot is reused by the next
    // one and patch j stays paired with scored[j].
    if (MakePatch(p, b, frame, patches.data() + scored.size() * kArea)) {
      scored.push_back(b);
    } else {
      DZ_LOGE("filter patch could not be made; candidate dropped");
    }
  }
  if (scored.empty()) return accepted;
  const int N = static_cast<int>(scored.size());
  protector::ShadowBlob blob(patches.data(), N, 1, kSide, kSide, sdk_cv::ELEM_F32,
                             protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU,
                             sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> outputs = ctx.net->Run({blob}, nullptr, nullptr, false);
  BlobView probs;
  if (outputs.empty()) return accepted;
  // Two values per patch are required; the loop below reads the second of each pair.
  if (!ViewOf(outputs[0], &probs) || probs.n * probs.Row() < 2 * static_cast<int64_t>(N)) {
    DZ_LOGE("filter network outputs do not match its patches");
    return accepted;
  }
  // Must be read after the patches are made, since they may raise the state. One dark patch thus
  // sets the threshold for the whole list.
  const float threshold = p.filter_thres[std::clamp(p.equalize_state, 0, 2)];
  for (int j = 0; j < N; ++j) {
    // Maps a probability onto the band between the bounds: with 0.3 and 0.7, an output of 0.75
    // becomes 0.3 + 0.75 * 0.4 = 0.6. The threshold applies to this remapped score, not to the raw
    // output.
    const float remapped = lower + probs.data[2 * j + 1] * (upper - lower);
    if (remapped > threshold) {
      DetectionBox b = scored[j];
      b.score = remapped;
      accepted.push_back(b);
    }
  }
  // Confident detections come first, then the confirmed candidates in their input order; the list
  // is not sorted again by score.
  return accepted;
}
