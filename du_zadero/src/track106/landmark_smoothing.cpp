/*
 * Smooths landmark points in place over successive frames, keeping a separate history for each
 * face. In the template pass, a target's x and y are gathered into pairs, averaged with the three
 * frames before, blended part by part according to motion, and scattered back. The landmark pass
 * first finds the entry a target belongs to, possibly rewriting the target's id, and then runs
 * that entry's point filter. Both passes mark the histories they used, drop the unmarked ones
 * after the last target and clear the marks for the next frame, so they must be called once per
 * frame with all its targets.
 */
#include "track106/landmark_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dovoradad {

namespace {

// The single-precision range of the exponential's argument.
constexpr float kExpArgMin = -88.376259f;
// The exponent here is a negated square, so in practice only the lower bound takes effect; it
// keeps very distant samples from underflowing to nothing.
constexpr float kExpArgMax = 88.376266f;

// Copying the bytes gives exactly the float with that bit pattern, without a decimal rounding and
// without breaking the aliasing rules.
float BitsToFloat(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void AppendRange(std::vector<int>& out, int first, int last) {
  for (int i = first; i <= last; ++i) out.push_back(i);
}

// Copies the x, y of a target's points into (x, y) pairs and back.
void GatherXY(const cv_target_t& t, int count, std::vector<float>& xy) {
  xy.resize(2 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    xy[2 * i] = t.landmarks.points[3 * i];
    xy[2 * i + 1] = t.landmarks.points[3 * i + 1];
  }
}

// The third value of each triple is left alone.
void ScatterXY(const std::vector<float>& xy, int count, cv_target_t& t) {
  for (int i = 0; i < count; ++i) {
    t.landmarks.points[3 * i] = xy[2 * i];
    t.landmarks.points[3 * i + 1] = xy[2 * i + 1];
  }
}

int TargetPointCount(const cv_target_t& t) {
  return t.landmarks.points != nullptr ? std::max(0, t.landmarks.point_count) : 0;
}

}  // namespace

const std::array<float, TemporalPointFilter::kWindow>& temporal_frame_weights() {
  static const std::array<float, TemporalPointFilter::kWindow> weights = {
      BitsToFloat(0x3D423B44u), BitsToFloat(0x3E2718A3u), BitsToFloat(0x3EB0611Du),
      BitsToFloat(0x3EE3CB28u)};
  return weights;
}

float eye_mouth_distance(const float* xy) {
  float ex = 0, ey = 0, mx = 0, my = 0;
  for (int i = 52; i <= 63; ++i) {
    ex += xy[2 * i];
    ey += xy[2 * i + 1];
  }
  for (int i = 84; i <= 103; ++i) {
    mx += xy[2 * i];
    my += xy[2 * i + 1];
  }
  // The divisors are the sizes of the two ranges, 12 and 20 points, and must change with them.
  const float dx = ex / 12 - mx / 20, dy = ey / 12 - my / 20;
  return std::sqrt(dx * dx + dy * dy);
}

void temporal_weighted_average(const std::vector<std::vector<float>>& history, const float* weights,
                               float sigma, float* out) {
  const size_t frames = history.size();
  const std::vector<float>& newest = history.back();
  const size_t coords = newest.size();
  // A zero sigma would turn the newest frame's own term into 0 / 0, and a non-finite one would
  // spoil every weight, so the newest frame is returned instead.
  if (!(sigma != 0.0f) || !std::isfinite(sigma)) {
    std::copy(newest.begin(), newest.end(), out);
    return;
  }
  const float s2 = sigma * sigma;
  for (size_t k = 0; k < coords; ++k) {
    float num = 0, den = 0;
    for (size_t i = 0; i < frames; ++i) {
      // Each coordinate is weighted by its own distance from the newest value: with sigma 2, a
      // sample 2 away keeps exp(-1), about 0.37 of its frame weight, and one 4 away only exp(-4),
      // about 0.02. The newest sample has d = 0 and keeps its full weight, so the denominator
      // can't vanish.
      const float d = history[i][k] - newest[k];
      const float arg = std::min(kExpArgMax, std::max(kExpArgMin, -(d * d) / s2));
      const float e = weights[i] * std::exp(arg);
      num += e * history[i][k];
      den += e;
    }
    out[k] = num / den;
  }
}

// Every index of the 106 or 282 points belongs to exactly one part. part_motion_blend relies on
// this: a point in no part would stay unsmoothed, and one in two parts would take the result of
// the later part.
std::vector<PointPart> point_parts(int point_count) {
  const bool full = point_count == 282;
  std::vector<PointPart> parts;
  parts.reserve(10);
  auto add = [&](const char* name, std::vector<int> base, int first, int last) {
    // A first index of -1 marks a part that gains no points in the 282 layout.
    if (full && first >= 0) AppendRange(base, first, last);
    parts.push_back(PointPart{name, std::move(base)});
  };
  add("LeftEyebrow", {33, 34, 35, 36, 37, 64, 65, 66, 67}, 256, 268);
  add("LeftEye", {52, 53, 54, 55, 56, 57, 72, 73, 74, 104}, 170, 193);
  add("RightEyebrow", {38, 39, 40, 41, 42, 68, 69, 70, 71}, 269, 281);
  add("RightEye", {58, 59, 60, 61, 62, 63, 75, 76, 77, 105}, 194, 217);
  std::vector<int> nose;
  AppendRange(nose, 43, 51);
  AppendRange(nose, 78, 83);
  add("Nose", nose, -1, -1);
  std::vector<int> mouth;
  AppendRange(mouth, 84, 103);
  add("Mouth", mouth, 106, 169);
  std::vector<int> contour;
  AppendRange(contour, 0, 32);
  add("Contour", contour, -1, -1);
  if (full) {
    add("LeftIris", {}, 218, 236);
    add("RightIris", {}, 237, 255);
  }
  return parts;
}

TemporalPointFilter::TemporalPointFilter(int point_count) : count_(point_count) {}

// Decides per part, by the mean distance its points moved since the previous frame, relative to
// the face's eye-mouth distance. With a distance of 100 the limits are 1 and 3: a part that moved
// 0.5 takes the smoothed points, one that moved 2 gets u = 0.5 and an even mix, and one that moved
// 3 or more keeps the current points, so fast motion does not lag.
void TemporalPointFilter::part_motion_blend(const float* previous, const float* current,
                                            const float* smoothed, float* out) {
  const int n2 = 2 * count_;
  // Starting from the current points is what makes the fast case work, as no branch below writes
  // it.
  std::copy(current, current + n2, out);
  const float m = eye_mouth_distance(previous);
  const float low = 0.01f * m, high = 0.03f * m;
  if (parts_.empty()) parts_ = point_parts(count_);
  for (const PointPart& part : parts_) {
    if (part.indices.empty()) continue;
    float sum = 0;
    for (int i : part.indices) {
      const float dx = current[2 * i] - previous[2 * i];
      const float dy = current[2 * i + 1] - previous[2 * i + 1];
      sum += std::sqrt(dx * dx + dy * dy);
    }
    const float a = sum / static_cast<float>(part.indices.size());
    if (a < low) {
      for (int i : part.indices) {
        out[2 * i] = smoothed[2 * i];
        out[2 * i + 1] = smoothed[2 * i + 1];
      }
    } else if (a < high) {
      const float u = std::min(1.0f, std::max(0.0f, (a - low) / (high - low)));
      for (int i : part.indices) {
        for (int c = 0; c < 2; ++c) {
          out[2 * i + c] = (1 - u) * smoothed[2 * i + c] + u * current[2 * i + c];
        }
      }
    }
  }
}

void TemporalPointFilter::apply(float* xy) {
  const size_t n2 = 2 * static_cast<size_t>(count_);
  const float s = eye_mouth_distance(xy);
  // The first frame fills the whole window with itself, so averaging needs no special case for a
  // short history.
  if (history_.empty()) history_.assign(kWindow, std::vector<float>(xy, xy + n2));
  // The oldest frame's buffer is reused for the newest.
  std::rotate(history_.begin(), history_.begin() + 1, history_.end());
  // The history holds raw input, stored before xy is overwritten, so smoothed results never feed
  // back into later averages.
  std::copy(xy, xy + n2, history_.back().begin());
  // The tolerance scales with the face: an eye-mouth distance of 96 gives a sigma of 6.
  const float sigma = s * 0.0625f;
  // Eyes and mouth at one place give no scale: the frame passes raw.
  if (!(sigma != 0.0f) || !std::isfinite(sigma)) return;
  smoothed_.resize(n2);
  blended_.resize(n2);
  temporal_weighted_average(history_, temporal_frame_weights().data(), sigma, smoothed_.data());
  // After the rotation the last entry is the current frame, so the one before it is the previous
  // frame.
  part_motion_blend(history_[kWindow - 2].data(), xy, smoothed_.data(), blended_.data());
  std::copy(blended_.begin(), blended_.end(), xy);
}

void TemplateFilter::apply(cv_target_t* target) {
  const int count = TargetPointCount(*target);
  if (count != 106 && count != 282) return;
  GatherXY(*target, count, xy_);
  (count == 282 ? filter282_ : filter106_).apply(xy_.data());
  ScatterXY(xy_, count, *target);
}

void apply_template_filters(TemplateFilterList& filters, cv_target_t* targets, int count) {
  if (count <= 0 || targets == nullptr) {
    filters.clear();
    return;
  }
  for (int t = 0; t < count; ++t) {
    auto it = std::find_if(
        filters.begin(), filters.end(),
        [&](const std::shared_ptr<TemplateFilter>& f) { return f->id == targets[t].id; });
    TemplateFilter* filter;
    if (it == filters.end()) {
      filters.push_back(std::make_shared<TemplateFilter>(targets[t].id));
      // The raw pointer stays valid when the list grows, because the filter itself is owned by the
      // shared pointer and does not move.
      filter = filters.back().get();
    } else {
      filter = it->get();
    }
    filter->seen = true;
    filter->apply(&targets[t]);
  }
  // One frame without the id is enough to lose the history.
  filters.erase(std::remove_if(filters.begin(), filters.end(),
                               [](const std::shared_ptr<TemplateFilter>& f) { return !f->seen; }),
                filters.end());
  for (auto& f : filters) f->seen = false;
}

float face_box_overlap(const cv_rect_t& a, const cv_rect_t& b) {
  // Widened to 64 bits so that the difference of extreme coordinates can't overflow.
  const int64_t h = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  const int64_t w = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  // The intersection counts both border pixels while the areas do not, so the result can exceed 1:
  // two equal boxes from 0 to 10 give 121 / 100 = 1.21. Boxes that only share an edge still
  // overlap a little.
  const double inter =
      (h >= 0 && w >= 0) ? static_cast<double>(h + 1) * static_cast<double>(w + 1) : 0.0;
  const float area_a =
      static_cast<float>(int64_t{a.right} - a.left) * static_cast<float>(int64_t{a.bottom} - a.top);
  const float area_b =
      static_cast<float>(int64_t{b.right} - b.left) * static_cast<float>(int64_t{b.bottom} - b.top);
  const float smaller = std::min(area_a, area_b);
  if (!(smaller > 0.0f)) return 0.0f;
  return static_cast<float>(inter) / smaller;
}

void filter_face_points(FaceFilterEntry& entry, std::vector<float>& xy, int count,
                        const cv_target_t& target) {
  entry.lastRect = target.detection.rect;
  entry.filter.update(xy.data(), count);
}

// A frame without targets returns before the clean-up, so the entries outlive it; a frame with
// other faces drops those not seen. Entries are tried in list order and the first match wins, not
// the largest overlap.
void filter_face_landmarks(std::vector<FaceFilterEntry>& entries, bool reidentify,
                           cv_target_t* targets, int count) {
  if (count <= 0 || targets == nullptr) return;
  std::vector<float> xy;
  for (int t = 0; t < count; ++t) {
    cv_target_t& target = targets[t];
    const int points = TargetPointCount(target);
    GatherXY(target, points, xy);
    FaceFilterEntry* chosen = nullptr;
    for (FaceFilterEntry& e : entries) {
      if (e.faceId == target.id) {
        chosen = &e;
        break;
      }
      if (!reidentify) continue;
      if (e.lastTrackerId == target.id) {
        target.id = e.faceId;
        chosen = &e;
        break;
      }
      if (static_cast<double>(face_box_overlap(e.lastRect, target.detection.rect)) > 0.1) {
        // Remembers the tracker's new number. If face 3 comes back as 7 and its box overlaps, the
        // target is renamed 3 and 7 is kept here, so a later frame can match 7 by number even when
        // the box has moved on.
        e.lastTrackerId = target.id;
        target.id = e.faceId;
        chosen = &e;
        break;
      }
    }
    // Taken after the search has ended, as emplace_back may move the entries and invalidate
    // earlier pointers.
    if (chosen == nullptr) {
      entries.emplace_back();
      chosen = &entries.back();
      chosen->faceId = target.id;
      chosen->lastTrackerId = target.id;
    }
    chosen->seen = true;
    filter_face_points(*chosen, xy, points, target);
    ScatterXY(xy, points, target);
  }
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const FaceFilterEntry& e) { return !e.seen; }),
                entries.end());
  for (FaceFilterEntry& e : entries) e.seen = false;
}

}  // namespace dovoradad
