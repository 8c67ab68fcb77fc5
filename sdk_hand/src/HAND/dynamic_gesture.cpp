#include "dynamic_gesture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr dynamic_gesture_result kNoGesture{0, -1, -1};
constexpr int kForefinger = 1;

bool SameResult(const dynamic_gesture_result& a, const dynamic_gesture_result& b) {
  return a.status == b.status && a.kind == b.kind && a.direction == b.direction;
}

bool FullResult(const dynamic_gesture_result& r) {
  return r.status != 0 && r.kind != -1 && r.direction != -1;
}

float CentreX(const dynamic_gesture_frame& f) { return (f.rect.left + f.rect.right) / 2.0f; }
float CentreY(const dynamic_gesture_frame& f) { return (f.rect.top + f.rect.bottom) / 2.0f; }
float SizeOf(const dynamic_gesture_frame& f) {
  return static_cast<float>(std::min(static_cast<int64_t>(f.rect.right) - f.rect.left,
                                     static_cast<int64_t>(f.rect.bottom) - f.rect.top));
}

// lo < num / den < 1 / lo; a zero denominator is outside the band.
bool InBand(float num, float den, float lo) {
  if (den == 0.f) return false;
  const float q = num / den;
  return lo < q && q < 1.f / lo;
}

int32_t KindOfLabel(int32_t label) {
  switch (label) {
    case 1: return 3;
    case 2: return 6;
    case 3: return 7;
    case 7: return 8;
    case 11: return 4;
    default: return -1;
  }
}

}  // namespace

DynamicGestureRecognizer::DynamicGestureRecognizer(int32_t window, int32_t pending)
    : window_length(window), pending_length(pending) {}

bool DynamicGestureRecognizer::Enabled(int32_t label) const {
  return label >= 0 && label <= 12 && label_enabled[label] != 0;
}

int32_t DynamicGestureRecognizer::Direction(const dynamic_gesture_frame& f1,
                                            const dynamic_gesture_frame& f2) const {
  const float t = move_ratio * SizeOf(f1);
  const float dx = CentreX(f2) - CentreX(f1);
  const float dy = CentreY(f2) - CentreY(f1);
  if (std::fabs(dx) <= t && std::fabs(dy) <= t) return 0;
  const float up = std::max(-dy, 0.f);
  const float m1 = std::max(dy, up);
  const int32_t d1 = dy > up ? 2 : 1;
  const float m2 = std::max(dx, m1);
  const int32_t d2 = dx > m1 ? 3 : d1;
  return -dx > m2 ? 4 : d2;
}

int32_t DynamicGestureRecognizer::FingerRotation(
    const dynamic_gesture_frame& f1, const dynamic_gesture_frame& f2,
    const std::deque<dynamic_gesture_frame>& w) const {
  const float t = finger_ratio * SizeOf(f1);
  float mx = 0.f, my = 0.f;
  for (const auto& f : w) {
    mx += f.fingers[kForefinger].x;
    my += f.fingers[kForefinger].y;
  }
  if (!w.empty()) {
    mx /= static_cast<float>(w.size());
    my /= static_cast<float>(w.size());
  }
  const auto& p1 = f1.fingers[kForefinger];
  const auto& p2 = f2.fingers[kForefinger];
  if (std::fabs(p1.x - p2.x) <= t && std::fabs(p1.y - p2.y) <= t) return 0;
  const float c = (p1.x - mx) * (p2.y - my) - (p1.y - my) * (p2.x - mx);
  if (c == 0.f) return 0;
  return c > 0.f ? 6 : 5;
}

dynamic_gesture_result DynamicGestureRecognizer::ClassifyPair(
    const dynamic_gesture_frame& f1, const dynamic_gesture_frame& f2,
    const std::deque<dynamic_gesture_frame>& w) const {
  if (f1.label != f2.label || !Enabled(f1.label)) return kNoGesture;
  const int32_t kind = KindOfLabel(f1.label);
  if (kind != -1) return {1, kind, Direction(f1, f2)};
  if (f1.label != 10) return kNoGesture;
  float fx = 0, fy = 0, cx = 0, cy = 0, bt = 0;
  for (size_t k = 0; k + 1 < w.size(); ++k) {
    const auto& a = w[k];
    const auto& b = w[k + 1];
    fx += std::fabs(b.fingers[kForefinger].x - a.fingers[kForefinger].x);
    fy += std::fabs(b.fingers[kForefinger].y - a.fingers[kForefinger].y);
    cx += std::fabs(CentreX(b) - CentreX(a));
    cy += std::fabs(CentreY(b) - CentreY(a));
    bt += std::fabs(static_cast<float>(b.rect.bottom) - static_cast<float>(a.rect.bottom));
  }
  const float s0 = w.empty() ? SizeOf(f1) : SizeOf(w.front());
  const float m = w.empty() ? 0.f : static_cast<float>(w.size() - 1);
  const float t1 = move_ratio * s0 * m;
  const float t2 = finger_ratio * s0 * m;
  const float fmax = std::max(fx, fy), cmax = std::max(cx, cy);
  const float r = ratio_band;
  const dynamic_gesture_result circling{1, 1, FingerRotation(f1, f2, w)};
  if (cmax < t2 && fmax < t2) return circling;
  if (InBand(fx, fy, r)) return circling;
  if (bt < t1 && fmax > t1 && InBand(2.f * cmax, fmax, r)) return circling;
  if (t1 < cmax && t1 < fmax && InBand(cmax, fmax, r)) return {1, 15, Direction(f1, f2)};
  return circling;
}

bool DynamicGestureRecognizer::ClassifySequence(const std::deque<dynamic_gesture_frame>& q,
                                                dynamic_gesture_result* out) const {
  if (q.size() < static_cast<size_t>(window_length)) return false;
  // A single frame has no pair to judge.
  if (q.size() < 2) {
    *out = kNoGesture;
    return true;
  }
  dynamic_gesture_result first{};
  bool all_equal = true;
  for (size_t k = 0; k + 1 < q.size(); ++k) {
    const dynamic_gesture_result r = ClassifyPair(q[k], q[k + 1], q);
    if (r.status == 0 || r.kind == -1 || r.direction == -1) {
      *out = r;
      return true;
    }
    if (k == 0) first = r;
    else if (!SameResult(first, r)) all_equal = false;
  }
  *out = all_equal ? first : kNoGesture;
  return true;
}

bool DynamicGestureRecognizer::DetectTransition(Transition* t) const {
  const auto& p = pending_frames;
  const size_t n = p.size();
  *t = Transition();
  if (confirmed_frames.empty()) {
    if (n == 0 || n < static_cast<size_t>(pending_length)) return true;
    for (int32_t from : {7, 3}) {
      const int32_t to = from == 7 ? 3 : 7;
      if (p.front().label != from || p.back().label != to) continue;
      bool split = true;
      for (size_t i = 0; i < n && split; ++i) split = p[i].label == (i < n / 2 ? from : to);
      if (!split) continue;
      t->fires = true;
      t->gesture = {1, to == 3 ? 7 : 8, 0};
      t->event = {1, to == 3 ? 14 : 13, 0};
      t->representative = p.back();
      t->representative.label = to;
      return true;
    }
    return true;
  }
  if (confirmed_frames.size() != static_cast<size_t>(window_length)) return false;
  const int32_t half = pending_length / 2;
  if (static_cast<int64_t>(n) <= half) return true;
  int32_t wanted;
  if (current.kind == 8) wanted = 3;
  else if (current.kind == 7) wanted = 7;
  else return true;
  int64_t count = 0;
  for (const auto& f : p) count += f.label == wanted ? 1 : 0;
  if (count <= half) return true;
  t->fires = true;
  t->gesture = {1, wanted == 3 ? 7 : 8, 0};
  t->event = {1, wanted == 3 ? 14 : 13, 0};
  for (auto it = p.rbegin(); it != p.rend(); ++it)
    if (it->label == wanted) {
      t->representative = *it;
      break;
    }
  return true;
}

bool DynamicGestureRecognizer::ContinuesGesture(const dynamic_gesture_frame& frame,
                                                bool* continues) const {
  if (confirmed_frames.size() != static_cast<size_t>(window_length) || !FullResult(current))
    return false;
  *continues = SameResult(ClassifyPair(confirmed_frames.back(), frame, confirmed_frames), current);
  return true;
}

bool DynamicGestureRecognizer::HasReversal() const {
  if (confirmed_frames.empty()) return false;
  const int32_t newest = confirmed_frames.back().label;
  const int32_t other = newest == 7 ? 3 : newest == 3 ? 7 : -1;
  if (other == -1) return false;
  for (const auto& f : pending_frames)
    if (f.label == other) return true;
  return false;
}

void DynamicGestureRecognizer::ApplyReversalRule() {
  if (pending_frames.size() < static_cast<size_t>(pending_length)) return;
  if (HasReversal()) pending_frames.pop_front();
  else confirmed_frames.clear();  // the gesture ends
}

int32_t DynamicGestureRecognizer::Update(const dynamic_gesture_frame& frame,
                                         dynamic_gesture_result* out) {
  if (out == nullptr) return -1;
  if (window_length < 1 || pending_length < 1) return -4;
  // A gesture in force holds exactly one window of frames and a full
  // result; the steps below cannot fail once this holds, so a refusal here
  // leaves everything as it was.
  if (!confirmed_frames.empty() &&
      (confirmed_frames.size() != static_cast<size_t>(window_length) || !FullResult(current)))
    return -4;
  DynamicGestureRecognizer& next = *this;
  dynamic_gesture_result report = current;
  if (next.confirmed_frames.empty()) {
    next.current = kNoGesture;
    next.pending_frames.push_back(frame);
    while (next.pending_frames.size() > static_cast<size_t>(window_length))
      next.pending_frames.pop_front();
    report = next.current;
    if (next.pending_frames.size() >= static_cast<size_t>(window_length)) {
      Transition t;
      if (!next.DetectTransition(&t)) return -4;
      if (t.fires) {
        next.current = t.gesture;
        next.pending_frames.clear();
        report = t.event;
      } else {
        dynamic_gesture_result r;
        if (!next.ClassifySequence(next.pending_frames, &r)) return -4;
        if (r.status == 1) {
          next.confirmed_frames = next.pending_frames;
          next.current = r;
          next.pending_frames.clear();
        }
        report = r;
      }
    }
  } else if (frame.valid != 0 && frame.label == next.confirmed_frames.front().label) {
    bool continues = false;
    if (!next.ContinuesGesture(frame, &continues)) return -4;
    if (continues) {
      next.confirmed_frames.push_back(frame);
      next.confirmed_frames.pop_front();
      next.pending_frames.clear();
    } else {
      next.pending_frames.push_back(frame);
      next.ApplyReversalRule();
    }
    report = next.current;
  } else {
    next.pending_frames.push_back(frame);
    Transition t;
    if (!next.DetectTransition(&t)) return -4;
    if (t.fires) {
      next.current = t.gesture;
      for (auto& f : next.confirmed_frames) f = t.representative;
      next.pending_frames.clear();
      report = t.event;
    } else {
      report = next.current;
    }
    next.ApplyReversalRule();
  }
  *out = report;
  return 0;
}
