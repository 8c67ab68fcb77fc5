#include "x86_arm/layers/proposal_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "dz/saturate.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// Candidates rank by score, then by their index (a later one ranks higher).
using Entry = std::pair<float, int32_t>;

// The best n entries in descending (score, index) order. Indices are
// unique and no score is NaN (a NaN never passes the score test), so the
// order is total and a selection then a sort of the n gives the same list as
// ranking everything.
std::vector<Entry> selectBest(const std::vector<Entry>& entries, int32_t preNmsTopN) {
  std::vector<Entry> best = entries;
  const size_t n =
      preNmsTopN < 1 ? best.size() : std::min(best.size(), static_cast<size_t>(preNmsTopN));
  std::nth_element(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(n), best.end(),
                   std::greater<Entry>());
  best.resize(n);
  std::sort(best.begin(), best.end(), std::greater<Entry>());
  return best;
}

// Greedy suppression down the ranked list; returns the positions of the kept
// entries in list order. An entry is kept when no entry kept before it
// overlaps it by more than `threshold`, so each is compared with the kept
// ones only, in order, until one suppresses it (most go at one of the first
// few; comparing each kept entry with the whole rest of the list instead
// made suppression five times the cost of OpenCV DNN's whole layer on a
// 38 x 50 map of 9 anchors). Stopping once `limit` are kept (limit 0: never)
// gives the same first rows as walking the whole list.
std::vector<size_t> suppress(const std::vector<ProposalBox>& boxes,
                             const std::vector<Entry>& ranked, float threshold, size_t limit) {
  std::vector<size_t> kept;
  std::vector<ProposalBox> keptBoxes;
  for (size_t i = 0; i < ranked.size(); ++i) {
    const ProposalBox& b = boxes[static_cast<size_t>(ranked[i].second)];
    const bool suppressed =
        std::any_of(keptBoxes.begin(), keptBoxes.end(),
                    [&](const ProposalBox& a) { return proposalIoU(a, b) > threshold; });
    if (suppressed) continue;
    kept.push_back(i);
    keptBoxes.push_back(b);
    if (kept.size() == limit) break;
  }
  return kept;
}

float clampCoordinate(double v, float hi) { return std::max(std::min(static_cast<float>(v), hi), 0.0f); }

float clampRange(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }

}  // namespace

float proposalIoU(const ProposalBox& a, const ProposalBox& b) {
  const float ix1 = std::max(a.x1, b.x1), ix2 = std::min(a.x2, b.x2);
  const float iy1 = std::max(a.y1, b.y1), iy2 = std::min(a.y2, b.y2);
  if (ix1 > ix2 || iy1 > iy2) return 0.0f;
  auto area = [](const ProposalBox& r) {
    if (r.x1 > r.x2 || r.y1 > r.y2) return 0.0f;
    return (r.x2 - r.x1 + 1.0f) * (r.y2 - r.y1 + 1.0f);
  };
  const float inter = (ix2 - ix1 + 1.0f) * (iy2 - iy1 + 1.0f);
  const float uni = area(a) + area(b) - inter;
  return uni <= 0.0f ? 0.0f : inter / uni;
}

bool computeProposals(const Layer& layer, const RpnProposalParameterBase& p, bool bounded, Proposals& out) {
  out = Proposals();
  float threshold = 0.0f;
  if (p.withOutSoftmax) {
    if (p.score == 0.0f || p.score == 1.0f) {
      std::fprintf(stderr, "RPN without softmax NOT SUPPORTED score equal 0 or 1.\n");
      return false;
    }
    threshold = -std::log(1.0f / p.score - 1.0f);
  }
  const Tensor& scoreMap = *layer.bottoms[0];
  const Tensor& deltaMap = *layer.bottoms[1];
  const Tensor& info = *layer.bottoms[2];
  // An empty score map, delta map or image record proposes nothing; their
  // data may be null.
  if (scoreMap.elementCount() == 0 || deltaMap.elementCount() == 0 || info.elementCount() == 0) return true;
  const float* s = static_cast<const float*>(scoreMap.getDataPtr());
  const float* d = static_cast<const float*>(deltaMap.getDataPtr());
  const float* im = static_cast<const float*>(info.getDataPtr());
  const size_t w = scoreMap.dim(0), h = scoreMap.dim(1), plane = w * h;
  const size_t dw = deltaMap.dim(0), dplane = dw * deltaMap.dim(1);
  const size_t iplane = info.dim(0) * info.dim(1);
  const size_t a = p.anchors.size();

  const float xmax = static_cast<float>(int64_t{dz::saturate_f64_to_i32(im[iplane] + 0.0001)} - 1);
  const float ymax = static_cast<float>(int64_t{dz::saturate_f64_to_i32(im[0] + 0.0001)} - 1);
  const double minSide = static_cast<double>(im[2 * iplane] * static_cast<float>(p.min_size)) - 0.0001;
  const float stride = static_cast<float>(p.feat_stride);

  std::vector<Entry> entries;
  std::vector<int32_t> anchorOf;
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      for (size_t m = 0; m < a; ++m) {
        const float fg = s[(a + m) * plane + y * w + x];
        const bool pass = p.withOutSoftmax ? fg - s[m * plane + y * w + x] >= threshold : fg > p.score;
        if (!pass) continue;
        const AnchorBox& an = p.anchors[m];
        const float sx = stride * static_cast<float>(x), sy = stride * static_cast<float>(y);
        const float bw = (an[2] + sx) - (an[0] + sx) + 1.0f;
        const float bh = (an[3] + sy) - (an[1] + sy) + 1.0f;
        const float cx = an[0] + sx + 0.5f * bw, cy = an[1] + sy + 0.5f * bh;
        const size_t at = y * dw + x;
        float ddx = d[(4 * m) * dplane + at], ddy = d[(4 * m + 1) * dplane + at];
        const float ddw = d[(4 * m + 2) * dplane + at], ddh = d[(4 * m + 3) * dplane + at];
        double fw, fh;
        if (bounded) {
          ddx = clampRange(ddx, -p.bbox_reg_xy_limit, p.bbox_reg_xy_limit);
          ddy = clampRange(ddy, -p.bbox_reg_xy_limit, p.bbox_reg_xy_limit);
          const float inv = 1.0f / p.bbox_reg_hw_temp;
          auto factor = [&p, inv](float v) {
            const float e = std::exp(inv * v);
            return std::max(std::min(e, p.bbox_reg_hw_ratio_thresh_hi), p.bbox_reg_hw_ratio_thresh_lo);
          };
          fw = factor(ddw);
          fh = factor(ddh);
        } else {
          fw = std::exp(static_cast<double>(ddw));
          fh = std::exp(static_cast<double>(ddh));
        }
        const double px = static_cast<double>(bw) * ddx + cx, py = static_cast<double>(bh) * ddy + cy;
        const double hw = 0.5 * bw * fw, hh = 0.5 * bh * fh;
        const ProposalBox box{clampCoordinate(px - hw, xmax), clampCoordinate(py - hh, ymax),
                              clampCoordinate(px + hw, xmax), clampCoordinate(py + hh, ymax)};
        if (!(minSide <= box.x2 - box.x1 + 1.0f && minSide <= box.y2 - box.y1 + 1.0f)) continue;
        entries.emplace_back(fg, static_cast<int32_t>(out.boxes.size()));
        out.boxes.push_back(box);
        if (bounded) anchorOf.push_back(static_cast<int32_t>(m));
      }
    }
  }

  const std::vector<Entry> ranked = selectBest(entries, p.pre_nms_top_n);
  const size_t limit = p.post_nms_top_n >= 1 ? static_cast<size_t>(p.post_nms_top_n) : 0;
  const std::vector<size_t> kept = suppress(out.boxes, ranked, p.nms_thresh, limit);
  std::vector<ProposalBox> boxes;
  boxes.reserve(kept.size());
  for (size_t i : kept) {
    const Entry& e = ranked[i];
    boxes.push_back(out.boxes[static_cast<size_t>(e.second)]);
    out.scores.push_back(e.first);
    if (bounded) out.anchorIds.push_back(anchorOf[static_cast<size_t>(e.second)]);
  }
  out.boxes.swap(boxes);
  return true;
}

}  // namespace mvrwrapper
}  // namespace hpc
