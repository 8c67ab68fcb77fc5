/*
 * Decodes the raw outputs of the two "faster_rcnn" networks into boxes. The first decoder turns
 * anchor scores and deltas into proposals in network-input pixels; the second feeds those
 * proposals to the detection network, refines them with its deltas and divides by the resize ratio
 * to reach frame pixels. Both share one box formula, check blob shapes before reading values, and
 * return an empty list when the shapes do not fit.
 */
#include <algorithm>
#include <cmath>

#include "rcnnDetect.h"
#include "utils/log.h"

namespace {

// Centre-and-half-extent decoding of the two "faster_rcnn" decoders.
void DecodeHalfExtent(float x1, float y1, float x2, float y2, float dx, float dy, float dw,
                      float dh, DetectionBox* out) {
  // Edges are inclusive, hence the +1 here and the -1 in the half extents. An anchor 0..15 has
  // width 16 and centre 7.5; zero deltas give a half extent of 0.5 * (16 - 1) = 7.5 and so return
  // 0..15 exactly. A dx of 0.5 shifts the centre by 8.
  const float wa = x2 - x1 + 1.f, ha = y2 - y1 + 1.f;
  const float cx = x1 + 0.5f * (wa - 1.f) + wa * dx;
  const float cy = y1 + 0.5f * (ha - 1.f) + ha * dy;
  const float hw = 0.5f * (wa * static_cast<float>(std::exp(static_cast<double>(dw))) - 1.f);
  const float hh = 0.5f * (ha * static_cast<float>(std::exp(static_cast<double>(dh))) - 1.f);
  out->x1 = cx - hw;
  out->x2 = cx + hw;
  out->y1 = cy - hh;
  out->y2 = cy + hh;
}

}  // namespace

std::vector<DetectionBox> decodeFasterRcnnProposals(
    const DetectorHunterParam& p, const std::vector<protector::ShadowBlob>& outputs, int input_w,
    int input_h) {
  if (outputs.size() < 2 || p.anchors.empty() || p.stride_x.empty()) return {};
  const auto& anchors = p.anchors[0];
  const int64_t A = static_cast<int64_t>(anchors.size());
  BlobView deltas, scores;
  // Each anchor owns four delta channels and two score channels on the same grid. The && chain
  // stops at the first failure, so shapes are compared only after both views were obtained.
  bool ok = A > 0 && ViewOf(outputs[0], &deltas) && ViewOf(outputs[1], &scores) &&
            deltas.c == 4 * A && scores.c == 2 * A && deltas.h == scores.h && deltas.w == scores.w;
  for (const auto& anchor : anchors) ok = ok && anchor.size() >= 4;
  if (!ok) {
    DZ_LOGE("proposal network outputs do not match the configured anchors");
    return {};
  }
  const int64_t H = deltas.h, W = deltas.w;
  std::vector<std::pair<float, int64_t>> candidates;
  candidates.reserve(static_cast<size_t>(A * H * W));
  // The second member packs anchor, row and column into one index. The order of these loops does
  // not affect the result, because the sort below breaks ties by that index. Of each score pair
  // only the odd channel is read.
  for (int64_t x = 0; x < W; ++x)
    for (int64_t y = 0; y < H; ++y)
      for (int64_t a = 0; a < A; ++a)
        candidates.emplace_back(scores.At(2 * a + 1, y, x), a * H * W + y * W + x);
  // A negative limit counts as 0 and yields no proposals; a limit above the candidate count takes
  // them all.
  const size_t n = std::min(candidates.size(), static_cast<size_t>(std::max(p.rpn_pre_topk, 0)));
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(n),
                    candidates.end(), [](const auto& a, const auto& b) {
                      // Equal scores fall back to the unique index, so the selection is the same
                      // on every run.
                      if (a.first != b.first) return a.first > b.first;
                      return a.second < b.second;
                    });
  const float w_in = static_cast<float>(input_w), h_in = static_cast<float>(input_h);
  std::vector<DetectionBox> boxes;
  for (size_t i = 0; i < n; ++i) {
    const int64_t pos = candidates[i].second;
    // Undoes the packing: with H = 2 and W = 3, index 10 gives a = 10 / 6 = 1, y = 4 / 3 = 1 and x
    // = 10 % 3 = 1.
    const int64_t a = pos / (H * W), y = (pos % (H * W)) / W, x = pos % W;
    const float ox = static_cast<float>(p.stride_x[0]) * static_cast<float>(x);
    const float oy = static_cast<float>(p.stride_y[0]) * static_cast<float>(y);
    const auto& anchor = anchors[a];
    DetectionBox box;
    DecodeHalfExtent(anchor[0] + ox, anchor[1] + oy, anchor[2] + ox, anchor[3] + oy,
                     deltas.At(4 * a, y, x), deltas.At(4 * a + 1, y, x), deltas.At(4 * a + 2, y, x),
                     deltas.At(4 * a + 3, y, x), &box);
    if (p.rpn_drop_boxes_runoff_image) {
      // Written as a negated conjunction so that a box with a NaN edge is dropped too.
      if (!(box.x1 >= 0.f && box.x1 <= w_in && box.x2 >= 0.f && box.x2 <= w_in &&
            box.y1 >= 0.f && box.y1 <= h_in && box.y2 >= 0.f && box.y2 <= h_in))
        continue;
    } else {
      // Clamping keeps the box even when it lies wholly outside: one left of the image collapses
      // to x1 = x2 = 1. The input sides must be at least 1 for std::clamp to be defined.
      box.x1 = std::clamp(box.x1, 1.f, w_in);
      box.x2 = std::clamp(box.x2, 1.f, w_in);
      box.y1 = std::clamp(box.y1, 1.f, h_in);
      box.y2 = std::clamp(box.y2, 1.f, h_in);
    }
    box.score = candidates[i].first;
    if (box.score < p.rpn_thres[0]) continue;
    boxes.push_back(box);
  }
  std::vector<int> kept;
  // The boxes still follow the descending score order of the candidates, and kept holds indices
  // into them, so cutting the list at rpn_aft_topk drops the later picks.
  suppressBoxes(boxes.data(), static_cast<int>(boxes.size()), &kept, 0, p.rpn_nms);
  std::vector<DetectionBox> out;
  for (size_t i = 0; i < kept.size() && static_cast<int>(i) < p.rpn_aft_topk; ++i)
    out.push_back(boxes[kept[i]]);
  return out;
}

std::vector<DetectionBox> decodeFasterRcnnDetections(const DetectorHunterParam& p,
                                                     protector::CaffeModel& rpn,
                                                     protector::CaffeModel& det,
                                                     const std::vector<DetectionBox>& proposals,
                                                     float ratio, int frame_w, int frame_h) {
  // Returning here spares a network run on an empty region blob.
  if (proposals.empty()) return {};
  const std::vector<protector::ShadowBlob> outputs =
      det.Run(SharedInputs(p, rpn, RegionBlob(proposals, 1.f)), nullptr, nullptr, false);
  if (outputs.size() < 2) return {};
  const int64_t N = static_cast<int64_t>(proposals.size());
  BlobView deltas, probs;
  // Extra output rows are tolerated, missing ones are not; row i belongs to proposal i. Each row
  // needs four deltas per class, background included.
  if (!ViewOf(outputs[0], &deltas) || !ViewOf(outputs[1], &probs) || deltas.n < N ||
      probs.n < N || deltas.Row() != 4 * probs.Row()) {
    DZ_LOGE("detection network outputs do not match its proposals");
    return {};
  }
  const int64_t C = probs.Row();
  const float fw = static_cast<float>(frame_w), fh = static_cast<float>(frame_h);
  std::vector<DetectionBox> boxes;
  for (int64_t i = 0; i < N; ++i) {
    const float* prob = probs.data + i * C;
    int a = -1;
    float score = -1.f;
    // Class 0 is skipped as background. The a < 0 test accepts the first foreground class whatever
    // its value, and the strict comparison lets the lower class win a tie.
    for (int64_t k = 1; k < C; ++k) {
      if (a < 0 || prob[k] > score) {
        a = static_cast<int>(k);
        score = prob[k];
      }
    }
    // Without a foreground class there are no deltas to apply.
    if (a < 0 || !(score >= p.det_thres[0])) continue;
    // With C = 5, proposal 2 and class 3 start at 2 * 20 + 12 = 52.
    const float* d = deltas.data + i * 4 * C + 4 * a;
    const DetectionBox& prop = proposals[i];
    DetectionBox box;
    DecodeHalfExtent(prop.x1, prop.y1, prop.x2, prop.y2, d[0] * p.detection_stds[0],
                     d[1] * p.detection_stds[1], d[2] * p.detection_stds[2],
                     d[3] * p.detection_stds[3], &box);
    // Network-input pixels become frame pixels: at ratio 0.5, an edge at 100 moves to 200. The
    // clipping to the frame has to come after this.
    box.x1 /= ratio;
    box.y1 /= ratio;
    box.x2 /= ratio;
    box.y2 /= ratio;
    if (box.x1 <= 0.f) box.x1 = 0.f;
    if (box.y1 <= 0.f) box.y1 = 0.f;
    if (box.x2 >= fw) box.x2 = fw;
    if (box.y2 >= fh) box.y2 = fh;
    box.score = score;
    box.label = a;
    // Foreground classes double as quarter turns: class 1 is rotation 0, class 4 is rotation 3.
    box.rotation = a - 1;
    boxes.push_back(box);
  }
  // Sorting must precede suppression, since kept then indexes the reordered array.
  sortByScore(boxes);
  std::vector<int> kept;
  suppressBoxes(boxes.data(), static_cast<int>(boxes.size()), &kept, 1, p.det_nms);
  std::vector<DetectionBox> out;
  for (int k : kept) out.push_back(boxes[k]);
  return out;
}
