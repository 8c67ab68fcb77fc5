// Regions of a frame from caller rectangles or tracked targets, kept stable
// from frame to frame; key-point guidance for the network input.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dz/saturate.h"
#include "segment/gen_seg.h"

namespace {

// NaN has to be tested first: both comparisons below are false for it, so it would come out
// unchanged.
float Clamp01(float v) {
  if (std::isnan(v)) return 0.0f;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

int Trunc(float v) { return dz::saturate_f32_to_i32(v); }
int TruncD(double v) { return dz::saturate_f64_to_i32(v); }

// Overlap of target j's extended box with a region, as a share of j's box.
double OverlapFraction(int left, int top, int right, int bottom, int l, int tj, int r, int b) {
  // Strict comparisons keep boxes that merely touch apart. Region 0..100 by 0..100 and box 80..120
  // by 0..50 share 20 x 50 of the box's 2000, which gives 0.5.
  if (!(left < r && top < b && l < right && tj < bottom)) return 0.0;
  const double area = static_cast<double>(r - l) * static_cast<double>(b - tj);
  if (area == 0.0) return 0.0;
  const double w = static_cast<double>(std::min(r, right)) - std::max(left, l);
  const double h = static_cast<double>(std::min(b, bottom)) - std::max(top, tj);
  return w * h / area;
}

}  // namespace

// Caller rectangles win over tracked targets. The target path reads m_track_ids and m_track_boxes
// of the last call and rewrites both in the same order, so index k means one target in both lists.
void GenSeg::TrackRois(cv_segmenting_roi_list_t* rois, cv_segmenting_bbox_t* bbox) {
  if (rois == nullptr || bbox == nullptr) return;
  if (rois->count > 0) {
    if (rois->rects == nullptr) return;
    bbox->boxes = new float[4ull * rois->count];
    bbox->ids = new int[rois->count];
    bbox->count = rois->count;
    for (uint32_t i = 0; i < rois->count; ++i) {
      for (int k = 0; k < 4; ++k) bbox->boxes[4 * i + k] = Clamp01(rois->rects[4 * i + k]);
      // An id of -1 marks a region without a track; PostProcess does not match it against earlier
      // regions.
      bbox->ids[i] = -1;
    }
    return;
  }
  const int W = rois->image_width, H = rois->image_height;
  // Target pixel coordinates need a frame of at least 2 x 2 to normalise.
  if (rois->p_count == 0 || rois->targets == nullptr || W < 2 || H < 2) return;
  const uint32_t n = rois->p_count;
  if (rois->select_num == 0 || rois->select_num > n) rois->select_num = n;
  const uint32_t select = rois->select_num;
  bbox->boxes = new float[4ull * select];
  bbox->ids = new int[select];
  bbox->count = 0;

  const cv_target_t* t = rois->targets;
  std::vector<bool> chosen(n, false);
  std::vector<std::pair<uint32_t, SegBox>> picks;
  // Targets already followed are taken first and in their old order; new ones get the places left.
  // The chosen flags let a repeated id match a second target instead of the same one twice.
  for (size_t k = 0; k < m_track_ids.size() && picks.size() < select; ++k) {
    for (uint32_t i = 0; i < n; ++i) {
      if (!chosen[i] && t[i].id == m_track_ids[k]) {
        chosen[i] = true;
        picks.push_back({i, k < m_track_boxes.size() ? m_track_boxes[k] : SegBox{0, 0, 1, 1}});
        break;
      }
    }
  }
  // Ranking by score / centre distance, cross-multiplied; stable.
  const float cx0 = (W - 1) / 2.0f, cy0 = (H - 1) / 2.0f;
  std::vector<uint32_t> ranked;
  std::vector<float> dist(n, 0.0f);
  for (uint32_t i = 0; i < n; ++i) {
    if (chosen[i]) continue;
    const cv_rect_t& r = t[i].detection.rect;
    // The farthest edge sets the distance, in half-frames, so a large box also counts as far. With
    // W = 101 the centre is 50, and edges 40 and 80 give 0.2 and 0.6, of which 0.6 stays.
    float d = std::fabs(static_cast<float>(Trunc(r.left - cx0))) / cx0;
    d = std::max(d, std::fabs(static_cast<float>(Trunc(r.right - cx0))) / cx0);
    d = std::max(d, std::fabs(static_cast<float>(Trunc(r.top - cy0))) / cy0);
    d = std::max(d, std::fabs(static_cast<float>(Trunc(r.bottom - cy0))) / cy0);
    dist[i] = d;
    size_t pos = ranked.size();
    for (size_t k = 0; k < ranked.size(); ++k) {
      const uint32_t o = ranked[k];
      // Score 0.5 at distance 0.2 passes score 0.9 at distance 0.6, since 0.9 * 0.2 = 0.18 is
      // below 0.5 * 0.6 = 0.3. Multiplying avoids a division by 0 for a centred target.
      if (t[o].detection.score * d < t[i].detection.score * dist[o]) {
        pos = k;
        break;
      }
    }
    ranked.insert(ranked.begin() + pos, i);
  }
  for (size_t k = 0; k < ranked.size() && picks.size() < select; ++k)
    picks.push_back({ranked[k], SegBox{0, 0, 1, 1}});

  m_track_ids.clear();
  for (const auto& p : picks) m_track_ids.push_back(t[p.first].id);
  m_track_boxes.clear();

  const std::vector<float>& f = m_seg_params.facerect_coeff;
  const std::vector<float>& g = m_seg_params.faceminrect_coeff;
  const float T = m_seg_params.updatebbox_thr;
  for (const auto& p : picks) {
    const cv_rect_t& r = t[p.first].detection.rect;
    const float cx = (r.left + r.right) * 0.5f, cy = (r.top + r.bottom) * 0.5f;
    const float S = static_cast<float>(
        std::max(static_cast<int64_t>(r.right) - r.left + 1, static_cast<int64_t>(r.bottom) - r.top + 1));
    // Coefficients run left, top, right, bottom and scale with S: centre 200, S = 100 and f[0] =
    // 1.5 put the left edge at 50.
    int left = std::max(Trunc(cx - f[0] * S), 0);
    int top = std::max(Trunc(cy - f[1] * S), 0);
    int right = std::min(Trunc(cx + f[2] * S), W - 1);
    int bottom = std::min(Trunc(cy + f[3] * S), H - 1);
    // Limits for how far the overlap passes may pull the sides in. The top has none because
    // neither pass moves it.
    const int left_min = std::max(Trunc(cx - g[0] * S), 0);
    const int right_min = std::min(Trunc(cx + g[2] * S), W - 1);
    const int bottom_min = std::min(Trunc(cy + g[3] * S), H - 1);
    auto extended_top = [&](const cv_rect_t& o) {
      const double cyj = (o.top + o.bottom) * 0.5;
      return std::max(TruncD(cyj - 0.8 * (static_cast<double>(o.bottom) - o.top + 1)), 0);
    };
    for (uint32_t j = 0; j < n; ++j) {
      if (j == p.first) continue;
      const cv_rect_t& o = t[j].detection.rect;
      const int tj = extended_top(o);
      const double frac = OverlapFraction(left, top, right, bottom, o.left, tj, o.right, o.bottom);
      // A neighbour centred lower than this target cuts the region off at its extended top, but
      // never above bottom_min. Later neighbours are tested against the shortened region.
      if ((o.top + o.bottom) * 0.5f > cy && frac > 0.1) bottom = std::max(tj, bottom_min);
    }
    for (uint32_t j = 0; j < n; ++j) {
      if (j == p.first) continue;
      const cv_rect_t& o = t[j].detection.rect;
      const int tj = extended_top(o);
      if (OverlapFraction(left, top, right, bottom, o.left, tj, o.right, o.bottom) > 0.1) {
        // Runs after the bottom is settled, so neighbours that no longer overlap enough do not
        // narrow the sides. With left_min 150 and right_min 250, a neighbour spanning 300 to 400
        // gives left 150 and right 300.
        left = std::min(left_min, o.right);
        right = std::max(right_min, o.left);
      }
    }
    SegBox b = {static_cast<float>(left) / (W - 1), static_cast<float>(top) / (H - 1),
                static_cast<float>(right) / (W - 1), static_cast<float>(bottom) / (H - 1)};
    const SegBox& P = p.second;
    if (b[0] != b[2] && b[1] != b[3]) {
      // A side that would move inward by less than T stays put; outward moves are taken at once.
      // With T = 0.05 and an old left of 0.20, 0.23 becomes 0.20 and 0.18 stays. A new target has
      // the whole frame as old box, so sides close to the border snap to it.
      if (b[0] - P[0] > 0 && b[0] - P[0] < T) b[0] = P[0];
      if (b[1] - P[1] > 0 && b[1] - P[1] < T) b[1] = P[1];
      if (P[2] - b[2] > 0 && P[2] - b[2] < T) b[2] = P[2];
      if (P[3] - b[3] > 0 && P[3] - b[3] < T) b[3] = P[3];
    }
    std::memcpy(bbox->boxes + 4 * bbox->count, b.data(), sizeof(float) * 4);
    bbox->ids[bbox->count] = t[p.first].id;
    ++bbox->count;
    m_track_boxes.push_back(b);
  }
}

void GenSeg::MapKeypoints(const cv_segmenting_roi_list_t* rois, cv_segmenting_bbox_t* bbox,
                          const std::vector<SegBox>& crop_boxes,
                          std::vector<std::vector<float>>* lists) const {
  const size_t K = m_net_params.keypoints_idx.size();
  lists->assign(bbox->count, {});
  // The old array is freed here, so keypoints must be null or come from new[]. The zero fill below
  // is what remains when one of the early returns is taken.
  delete[] bbox->keypoints;
  bbox->keypoints = new float[bbox->count * 2 * K + 1]();
  if (rois == nullptr || rois->targets == nullptr || bbox->ids == nullptr) return;
  const int W = rois->image_width, H = rois->image_height;
  if (W < 2 || H < 2) return;
  for (uint32_t i = 0; i < bbox->count; ++i) {
    const cv_target_t* target = nullptr;
    for (uint32_t j = 0; j < rois->p_count; ++j)
      if (rois->targets[j].id == bbox->ids[i]) {
        target = &rois->targets[j];
        break;
      }
    if (target == nullptr) continue;
    const SegBox B = i < crop_boxes.size() ? crop_boxes[i] : crop_boxes.back();
    std::vector<float>& list = (*lists)[i];
    for (size_t k = 0; k < K; ++k) {
      const int idx = m_net_params.keypoints_idx[k];
      float x = 0.0f, y = 0.0f;
      // A key point the target does not have reads as (0, 0).
      if (idx >= 0 && idx < target->landmarks.point_count && target->landmarks.points != nullptr) {
        x = target->landmarks.points[3 * idx];
        y = target->landmarks.points[3 * idx + 1];
      }
      // The point is stored relative to the frame in bbox and relative to the crop in the list. A
      // crop from 0.25 to 0.75 turns 0.5 into 0.5, and 0.9 into 1 after clamping.
      const float fx = Clamp01(x / (W - 1)), fy = Clamp01(y / (H - 1));
      bbox->keypoints[(i * K + k) * 2] = fx;
      bbox->keypoints[(i * K + k) * 2 + 1] = fy;
      const float bw = B[2] - B[0], bh = B[3] - B[1];
      list.push_back(bw > 0 ? Clamp01((fx - B[0]) / bw) : 0.0f);
      list.push_back(bh > 0 ? Clamp01((fy - B[1]) / bh) : 0.0f);
    }
  }
}

std::vector<float> GenSeg::AppendHeatmaps(int in_w, int in_h, const std::vector<int>& ox,
                                          const std::vector<int>& oy, int channels, int crops,
                                          const std::vector<std::vector<float>>& lists,
                                          const float* image) const {
  const size_t plane = static_cast<size_t>(in_w) * in_h;
  const int cin = channels - 1;
  std::vector<float> out(plane * channels * crops);
  bool any = false;
  for (const auto& l : lists) any = any || !l.empty();
  for (int n = 0; n < crops; ++n) {
    float* dst = out.data() + plane * channels * n;
    std::memcpy(dst, image + plane * cin * n, plane * cin * sizeof(float));
    float* heat = dst + plane * cin;
    const bool has = any && n < static_cast<int>(lists.size()) && !lists[n].empty();
    std::fill(heat, heat + plane, has ? 0.001f : 1.0f);
    if (!has) continue;
    const std::vector<float>& l = lists[n];
    for (size_t k = 0; k + 1 < l.size(); k += 2) {
      // ox and oy are margins on both sides of the content: in_w 256, ox 32 and 0.5 give 32 + 96 =
      // 128. A value of 1 without margin lands on in_w itself, hence the bounds tests below.
      const int col = ox[n] + Trunc(l[k] * (in_w - 2 * ox[n]));
      const int row = oy[n] + Trunc(l[k + 1] * (in_h - 2 * oy[n]));
      for (int a = -7; a <= 7; ++a) {
        const int y = row + a;
        if (y < 0 || y >= in_h) continue;
        for (int b = 0; b < 15; ++b) {
          const int x = col + b - 7;
          if (x < 0 || x >= in_w) continue;
          // The 15 x 15 spot is the product of one 1-D kernel with itself and is added, so spots
          // of close key points build up.
          heat[static_cast<size_t>(y) * in_w + x] += m_heatmap_kernel[a + 7] * m_heatmap_kernel[b];
        }
      }
      if (row >= 0 && row < in_h && col >= 0 && col < in_w) {
        float& c = heat[static_cast<size_t>(row) * in_w + col];
        c = std::min(c, 1.0f);
      }
    }
  }
  return out;
}
