/*
 * Scores blinks, brow raises, mouth opening and head turns from landmarks or pose angles. The
 * windowed detectors work alike: times_ yields the elapsed time, the dealer repeats the new sample
 * for each whole 33 ms period, and windows_ keeps the last 15, about half a second. They score
 * from a full window only, and scores are clamped when read. An eye or brow update that cannot
 * measure its frame returns early and leaves the previous score standing.
 */
#include "filter/face_action_detectors.h"

#include <algorithm>
#include <cmath>

namespace dovoradad {

namespace {

constexpr int kFacePoints = 106;
constexpr int kPeriodMs = 33;

float Dist(gx_pointf_t a, gx_pointf_t b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

gx_pointf_t Mid(gx_pointf_t a, gx_pointf_t b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// |p49 - (p74 + p77) / 2|: the face's vertical scale.
float NoseToEyes(const gx_pointf_t* p) { return Dist(p[49], Mid(p[74], p[77])); }

std::shared_ptr<FrameRateDealer> MakeDealer() {
  auto dealer = std::make_shared<FrameRateDealer>();
  dealer->reset(kPeriodMs);
  return dealer;
}

float Max(const std::deque<float>& w) { return *std::max_element(w.begin(), w.end()); }
float Min(const std::deque<float>& w) { return *std::min_element(w.begin(), w.end()); }

// The shortest arc holding every angle of the window (degrees): roll is kept
// in [-180, 180], so a head near upside down (a frame turned by 2) steps
// from 179 to -179 while it turns by 2 degrees.
float CircularRange(const std::deque<float>& w) {
  std::vector<float> a;
  a.reserve(w.size());
  for (float v : w) {
    if (!std::isfinite(v)) return Max(w) - Min(w);  // no order to sort by
    const float r = std::fmod(v, 360.0f);
    a.push_back(r < 0 ? r + 360.0f : r);
  }
  std::sort(a.begin(), a.end());
  // Starts with the gap that wraps through 0. For 179 and -179 the sorted angles are 179 and 181,
  // the gaps 358 and 2, and the arc is 360 - 358 = 2.
  float gap = a.front() + 360.0f - a.back();
  for (size_t i = 1; i < a.size(); ++i) gap = std::max(gap, a[i] - a[i - 1]);
  return 360.0f - gap;
}

// (|e1 - e5| / scale * 14 + |e2 - e6| / scale * 14 + |e3 - e7| / scale * 14) / 3
float EyeOpenness(const gx_pointf_t* p, const std::array<int, 8>& e, float scale) {
  float sum = 0;
  // Entries 0 and 4 of e take no part in the openness.
  for (int k = 1; k <= 3; ++k) sum += Dist(p[e[static_cast<size_t>(k)]], p[e[static_cast<size_t>(k + 4)]]) / scale * 14;
  return sum / 3;
}

}  // namespace

float clamp_score(float v) {
  if (!(v > 0.f)) return 0.f;  // NaN too
  return v > 1.f ? 1.f : v;
}

void SampleWindows::append(const std::vector<std::vector<float>>& samples) {
  for (const std::vector<float>& s : samples) {
    // A sample adds one value to each window, so it needs as many components as there are windows,
    // and the first window's length stands for all of them.
    for (size_t i = 0; i < windows_.size(); ++i) windows_[i].push_back(s[i]);
    while (windows_[0].size() > kLength)
      for (std::deque<float>& w : windows_) w.pop_front();
  }
}

int32_t UpdateTimes::advance(int64_t t) {
  // now starts at 0, so the first call returns the whole clock reading, clamped to int32.
  previous = now;
  now = t;
  return elapsed_ms_clamped(now, previous);
}

bool MotionMeasure::measure(const gx_pointf_t* p, int count, float* motion) {
  if (previous_.size() != static_cast<size_t>(count)) {
    previous_.assign(p, p + count);
    return false;
  }
  std::vector<float> d(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double dx = p[i].x - previous_[static_cast<size_t>(i)].x;
    const double dy = p[i].y - previous_[static_cast<size_t>(i)].y;
    d[static_cast<size_t>(i)] =
        std::sqrt(static_cast<float>(dx * dx + 1e-8) + static_cast<float>(dy * dy + 1e-8));
  }
  // Stored before the corner check, so a rejected frame still becomes the reference of the next
  // call.
  previous_.assign(p, p + count);
  const float corners = Dist(p[74], p[77]);
  if (count < 5 || !(corners > 0.f)) return false;
  // Taking the fifth largest ignores up to four stray points; with 106 points it sits at index
  // 101. A displacement of 3 at a corner distance of 60 gives 3 / 60 * 2 = 0.1.
  std::sort(d.begin(), d.end());
  *motion = d[static_cast<size_t>(count - 5)] / corners * 2;
  return true;
}

EyeBlinkDetector::EyeBlinkDetector(const std::array<int, 8>& eye) : dealer_(MakeDealer()), eye_(eye) {}

bool EyeBlinkDetector::update(const gx_pointf_t* p, int count, int64_t now) {
  // Advanced ahead of the early returns, so the time leading up to a skipped frame is not dealt
  // later.
  const int32_t elapsed = times_.advance(now);
  if (p == nullptr || count < kFacePoints) return true;
  float motion = 0;
  if (!motion_.measure(p, count, &motion)) return true;
  const float scale = NoseToEyes(p);
  if (!(scale > 0.f)) return true;  // coinciding points measure nothing
  windows_.append(dealer_->deal({EyeOpenness(p, eye_, scale), motion}, elapsed));
  if (windows_.full()) {
    const float top = Max(windows_[0]);
    // Relative drop within the window: openness between 4 and 1 scores 1 - 1 / 4 = 0.75.
    score_ = top > 0.f ? 1 - Min(windows_[0]) / top : 0.f;
    last_motion_ = Max(windows_[1]);
    // One fast sample mutes the blink until it has left the window.
    if (last_motion_ > 0.35f) score_ = 0;
  }
  return true;
}

float EyeBlinkDetector::score() const { return clamp_score(score_); }

BrowJumpDetector::BrowJumpDetector(const std::array<int, 5>& brow, const std::array<int, 8>& eye)
    : dealer_(MakeDealer()), brow_(brow), eye_(eye) {}

bool BrowJumpDetector::update(const gx_pointf_t* p, int count, int64_t now) {
  const int32_t elapsed = times_.advance(now);
  if (p == nullptr || count < kFacePoints) return true;
  float motion = 0;
  if (!motion_.measure(p, count, &motion)) return true;
  // measure returned true, so this same distance is above 0 and can divide.
  const float D = Dist(p[74], p[77]);
  float height = 0;
  for (size_t k = 0; k < 5; ++k) height += Dist(p[brow_[k]], p[eye_[k]]) / D * 14;
  height /= 5;
  windows_.append(dealer_->deal({height, EyeOpenness(p, eye_, D), motion}, elapsed));
  if (windows_.full()) {
    const float brow_range = Max(windows_[0]) - Min(windows_[0]);
    const float eye_range = Max(windows_[1]) - Min(windows_[1]);
    score_ = brow_range;
    last_motion_ = Max(windows_[2]);
    // Eyes that change along with the brows void the raise: an eye range of 0.6 over a brow range
    // of 0.8 gives 0.75, above the limit. The tiny term avoids dividing by a brow range of 0.
    const float ratio = static_cast<float>(eye_range / (static_cast<double>(brow_range) + 1e-10));
    if (ratio > 0.6f || last_motion_ > 0.3f) score_ = 0;
  }
  return true;
}

float BrowJumpDetector::score() const { return clamp_score(score_); }

bool MouthAhDetector::update(const gx_pointf_t* p, int count, int64_t now) {
  times_.advance(now);
  if (p == nullptr || count < kFacePoints) return true;
  const float L = NoseToEyes(p);
  const float width = Dist(p[93], p[16]) / L;
  // Testing L as well catches the infinity or NaN that dividing by 0 put into width.
  if (!(L > 0.f) || !(width > 0.f)) {
    score_ = 0;  // nothing to measure the opening against
    return true;
  }
  const float gap = (Dist(p[97], p[103]) / L + Dist(p[98], p[102]) / L + Dist(p[99], p[101]) / L) / 3;
  // Both values carry the factor 1 / L, which cancels: a mean gap of 10 over a width of 40 scores
  // 0.25.
  score_ = gap / width;
  return true;
}

float MouthAhDetector::score() const { return clamp_score(score_); }

HeadMotionDetector::HeadMotionDetector() : dealer_(MakeDealer()) {}

void HeadMotionDetector::update(int64_t now, float pitch, float yaw, float roll) {
  windows_.append(dealer_->deal({pitch, yaw, roll}, times_.advance(now)));
  // Cleared first, so scores() gives zeros until the windows are full.
  range_ = 0;
  if (!windows_.full()) return;
  const float r = Max(windows_[0]) - Min(windows_[0]);
  if (r > 0) {
    axis_ = 0;
    range_ = r;
  }
  for (int a = 1; a < 3; ++a) {
    const std::deque<float>& w = windows_[static_cast<size_t>(a)];
    const float ra = a == 2 ? CircularRange(w) : Max(w) - Min(w);
    // Axes compete by raw range, before the divisors in scores(): pitch 15 against yaw 20 picks
    // yaw, which scores 20 / 40 = 0.5. A tie stays with the earlier axis.
    if (ra > range_) {
      axis_ = a;
      range_ = ra;
    }
  }
}

std::array<float, 3> HeadMotionDetector::scores() const {
  switch (axis_) {
    case 0: return {clamp_score(range_ / 17.5f), 0.f, 0.f};
    case 1: return {0.f, clamp_score(range_ / 40), 0.f};
    default: return {0.f, 0.f, clamp_score(range_ / 30)};
  }
}

}  // namespace dovoradad
