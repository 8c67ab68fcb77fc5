#include "rcnnDetect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "CImageRef.h"
#include "ImageResize.h"
#include "cv_common_image_ops.h"
#include "dz/saturate.h"
#include "utils/log.h"

using protector::ShadowBlob;

bool ViewOf(const ShadowBlob& blob, BlobView* view) {
  if (blob.elem_type_ != sdk_cv::ELEM_F32) return false;
  for (int d : blob.shape_)
    if (d < 0) return false;
  const int64_t n = blob.shape_[0], c = blob.shape_[1], h = blob.shape_[2], w = blob.shape_[3];
  const int64_t values = n * c * h * w;
  if (values > blob.count_ || (values > 0 && blob.data() == nullptr)) return false;
  *view = BlobView{static_cast<const float*>(blob.data()), n, c, h, w};
  return true;
}

ShadowBlob RegionBlob(const std::vector<DetectionBox>& boxes, float s) {
  ShadowBlob blob(static_cast<int>(boxes.size()), 5, 1, 1, sdk_cv::ELEM_F32,
                  ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  float* row = static_cast<float*>(blob.data());
  for (const DetectionBox& b : boxes) {
    row[0] = 0.f;
    row[1] = s * b.x1;
    row[2] = s * b.y1;
    row[3] = s * b.x2;
    row[4] = s * b.y2;
    row += 5;
  }
  return blob;
}

std::vector<ShadowBlob> SharedInputs(const DetectorHunterParam& p, protector::CaffeModel& rpn,
                                     const ShadowBlob& last) {
  std::vector<ShadowBlob> inputs;
  for (const std::string& name : p.shared_rpn_layer) inputs.push_back(rpn.GetBlobByName(name, false));
  inputs.push_back(last);
  return inputs;
}

namespace {

void ClipToFrame(DetectionBox& box, float fw, float fh) {
  if (!(box.x1 > 0.f)) box.x1 = 0.f;
  if (!(box.y1 > 0.f)) box.y1 = 0.f;
  if (!(box.x2 < fw)) box.x2 = fw;
  if (!(box.y2 < fh)) box.y2 = fh;
}

DetectionBox DecodeClass(const DetectionBox& prop, const float* d, const std::array<float, 4>& stds) {
  DetectionBox box;
  DecodeDeltas(prop.x1, prop.y1, prop.x2, prop.y2, d[0] * stds[0], d[1] * stds[1], d[2] * stds[2],
               d[3] * stds[3], &box);
  return box;
}

// Survivors of one suppression pass, in kept order.
std::vector<DetectionBox> KeepSuppressed(const std::vector<DetectionBox>& boxes, int mode,
                                         float threshold) {
  std::vector<int> kept;
  suppressBoxes(boxes.data(), static_cast<int>(boxes.size()), &kept, mode, threshold);
  std::vector<DetectionBox> out;
  out.reserve(kept.size());
  for (int k : kept) out.push_back(boxes[k]);
  return out;
}

}  // namespace

std::vector<DetectionBox> DetectionStage(const DetectorHunterParam& p, protector::CaffeModel& rpn,
                                         protector::CaffeModel& det,
                                         const std::vector<DetectionBox>& proposals, float r,
                                         int frame_w, int frame_h) {
  if (proposals.empty()) return {};
  const float s = p.objectflow2 ? 1.f : r;
  const std::vector<ShadowBlob> outputs =
      det.Run(SharedInputs(p, rpn, RegionBlob(proposals, s)), nullptr, nullptr, false);
  const int64_t N = static_cast<int64_t>(proposals.size());
  BlobView deltas, scores;
  if (outputs.size() < 2 || !ViewOf(outputs[0], &deltas) || !ViewOf(outputs[1], &scores) ||
      deltas.n < N || scores.n < N || deltas.Row() != 4 * scores.Row()) {
    DZ_LOGE("detection network outputs do not match its proposals");
    return {};
  }
  const int64_t K = scores.Row();
  const float t = p.det_thres[std::clamp(p.equalize_state, 0, 2)];
  const float fw = static_cast<float>(frame_w), fh = static_cast<float>(frame_h);
  std::vector<DetectionBox> boxes;
  for (int64_t i = 0; i < N; ++i) {
    const float* score = scores.data + i * K;
    const float* delta = deltas.data + i * 4 * K;
    if (!p.objectflow2) {
      float best = -1.0f;
      int64_t k_best = -1;
      for (int64_t k = 1; k < K; ++k) {
        if (score[k] > best) {
          best = score[k];
          k_best = k;
        }
      }
      if (k_best < 0 || !(best >= t)) continue;
      DetectionBox box = DecodeClass(proposals[i], delta + 4 * k_best, p.detection_stds);
      ClipToFrame(box, fw, fh);
      box.score = best;
      box.label = static_cast<int32_t>(k_best);
      box.rotation = static_cast<int32_t>(k_best - 1);
      boxes.push_back(box);
    } else {
      for (int64_t k = 0; k + 1 < K; ++k) {
        if (!(score[k] >= t)) continue;
        DetectionBox box = DecodeClass(proposals[i], delta + 4 * k, p.detection_stds);
        box.x1 /= r;
        box.y1 /= r;
        box.x2 /= r;
        box.y2 /= r;
        ClipToFrame(box, fw, fh);
        box.score = score[k];
        box.label = static_cast<int32_t>(k + 1);
        box.rotation = static_cast<int32_t>(k + 2);
        boxes.push_back(box);
      }
    }
  }
  sortByScore(boxes);
  const int mode = p.objectflow2 ? 0 : 1;
  std::vector<DetectionBox> kept = KeepSuppressed(boxes, mode, p.det_nms);
  if (p.det_external_nms != -1.f) {
    std::vector<int32_t> labels;
    for (DetectionBox& b : kept) {
      labels.push_back(b.label);
      b.label = -1;
    }
    std::vector<int> idx;
    suppressBoxes(kept.data(), static_cast<int>(kept.size()), &idx, mode, p.det_external_nms);
    std::vector<DetectionBox> out;
    for (int k : idx) {
      out.push_back(kept[k]);
      out.back().label = labels[k];
    }
    kept.swap(out);
  }
  return kept;
}

namespace {

using ImagePtr = std::unique_ptr<cv_image_t, void (*)(cv_image_t*)>;

// Writes patch i as three float planes of pixel - mean; an empty region
// gives a zero patch.
void WritePatch(const cv_image_t* bgr, int left, int top, int right, int bottom,
                const std::array<float, 3>& means, float* planes) {
  constexpr int kSide = 48;
  constexpr int kArea = kSide * kSide;
  if (right - left <= 0 || bottom - top <= 0) {
    std::fill(planes, planes + 3 * kArea, 0.f);
    return;
  }
  const int64_t step = cv_image_row_step(bgr);
  const imgbase::CImageRef<imgbase::Pixel_BGR_888> region(
      bgr->data + top * step + static_cast<int64_t>(left) * 3, right - left, bottom - top,
      static_cast<int>(step));
  imgbase::CImageRef<imgbase::Pixel_BGR_888> patch(kSide, kSide);
  if (!patch.Allocate()) {
    std::fill(planes, planes + 3 * kArea, 0.f);
    return;
  }
  imgbase::resizeBilinearView(region, patch);
  for (int y = 0; y < kSide; ++y) {
    const imgbase::Pixel_BGR_888* row = patch.Row(y);
    for (int x = 0; x < kSide; ++x) {
      planes[y * kSide + x] = static_cast<float>(row[x].b) - means[0];
      planes[kArea + y * kSide + x] = static_cast<float>(row[x].g) - means[1];
      planes[2 * kArea + y * kSide + x] = static_cast<float>(row[x].r) - means[2];
    }
  }
  patch.Free();
}

}  // namespace

int RefineStageRun(RefineStage& stage, const std::vector<DetectionBox>& boxes,
                   const cv_image_t* model_image, int frame_w, int frame_h,
                   std::vector<DetectionBox>* out) {
  out->clear();
  if (boxes.empty()) return 0;
  ImagePtr converted(nullptr, cv_image_release);
  const cv_image_t* bgr = model_image;
  if (model_image->pixel_format != CV_PIX_FMT_BGR888) {
    cv_image_t* copy = nullptr;
    int code = cv_image_allocate(model_image->width, model_image->height, CV_PIX_FMT_BGR888, &copy);
    if (code != 0) return code;
    converted.reset(copy);
    code = cv_common_color_convert(model_image, copy);
    if (code != 0) return code;
    bgr = copy;
  }
  constexpr int kArea = 48 * 48;
  const int N = static_cast<int>(boxes.size());
  ShadowBlob patches(N, 3, 48, 48, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  float* planes = static_cast<float*>(patches.data());
  // The earlier stages clamp to the frame; a box that still leaves it is cut
  // to the frame rather than read past it.
  const int fw = std::min(frame_w, bgr->width), fh = std::min(frame_h, bgr->height);
  for (int i = 0; i < N; ++i) {
    const DetectionBox& b = boxes[i];
    const int left = std::clamp(dz::saturate_f32_to_i32(b.x1), 0, fw);
    const int top = std::clamp(dz::saturate_f32_to_i32(b.y1), 0, fh);
    const int right = std::clamp(dz::saturate_f32_to_i32(b.x2), 0, fw);
    const int bottom = std::clamp(dz::saturate_f32_to_i32(b.y2), 0, fh);
    WritePatch(bgr, left, top, right, bottom, stage.image_means,
               planes + static_cast<int64_t>(i) * 3 * kArea);
  }
  const std::vector<ShadowBlob> outputs = stage.net->Run({patches}, nullptr, nullptr, false);
  BlobView deltas, scores;
  const bool has_deltas = !outputs.empty() && outputs[0].count_ > 0;
  if (outputs.size() < 2 || !ViewOf(outputs[1], &scores) || scores.n < N || scores.Row() < 2 ||
      (has_deltas && (!ViewOf(outputs[0], &deltas) || deltas.n < N || deltas.Row() < 8))) {
    DZ_LOGE("refinement network outputs do not match its patches");
    return 0;
  }
  std::vector<DetectionBox> kept;
  for (int i = 0; i < N; ++i) {
    const float s = scores.data[static_cast<int64_t>(i) * scores.Row() + 1];
    if (!(s > stage.score_threshold && s >= stage.min_score)) continue;
    float d[4] = {0.f, 0.f, 0.f, 0.f};
    if (has_deltas)
      std::memcpy(d, deltas.data + static_cast<int64_t>(i) * deltas.Row() + 4, sizeof(d));
    DetectionBox box = boxes[i];
    box.score = s;
    const float width = box.x2 - box.x1, height = box.y2 - box.y1;
    const float cx = box.x1 + width * 0.5f, cy = box.y1 + height * 0.5f;
    const auto& m = stage.box_means;
    const auto& sd = stage.box_stds;
    const float px = (d[0] * sd[1] + m[1]) * width + cx;
    const float py = (d[1] * sd[3] + m[3]) * height + cy;
    const float pw = width * static_cast<float>(std::exp(static_cast<double>(d[2] * sd[5] + m[5])));
    const float ph = height * static_cast<float>(std::exp(static_cast<double>(d[3] * sd[7] + m[7])));
    box.x1 = px - pw * 0.5f;
    box.x2 = px + pw * 0.5f;
    box.y1 = py - ph * 0.5f;
    box.y2 = py + ph * 0.5f;
    kept.push_back(box);
  }
  sortByScore(kept);
  for (const DetectionBox& box : kept) {
    bool accept = true;
    for (const DetectionBox& prior : *out) {
      if (OverlapMaxRatio(prior, box) > stage.overlap_threshold) {
        accept = false;
        break;
      }
    }
    if (accept) out->push_back(box);
  }
  return 0;
}
