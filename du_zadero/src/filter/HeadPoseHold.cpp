/*
 * Replaces a face's fresh pose with the last accepted one until the nose point has moved far
 * enough. The reference point changes only when a new pose is accepted, so slow drift adds up and
 * finally releases the hold.
 */
#include "filter/HeadPoseHold.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "utils/export_checks.h"

namespace dovoradad {

namespace {

constexpr int kNosePoint = 46;

// Written by the export on any thread, read by every tracking call.
std::atomic<float> g_headpose_threshold{0.5f};

}  // namespace

float headpose_threshold() { return g_headpose_threshold.load(std::memory_order_relaxed); }

void HeadPoseHold::apply(du_zadero_106_t* face) {
  if (face == nullptr) return;
  const gx_pointf_t nose = face->points_array[kNosePoint];
  if (!has_saved_) {
    saved_ = *face;
    has_saved_ = true;
    reference_x_ = nose.x;
    reference_y_ = nose.y;
    return;
  }
  const float a = face->eye_dist / 150 + (std::fabs(face->yaw) <= 25 ? 0.4f : 1.0f);
  const float b = face->eye_dist / 150 + (std::fabs(face->pitch) > 15 ? 0.9f : 0.4f);
  // The smaller term decides, so the angles widen the radius only when yaw and pitch are both
  // beyond their limits. At threshold 0.5 and eye_dist 60, a frontal face gets 2 * 0.5 * 0.8 =
  // 0.8.
  const float r = 2 * headpose_threshold() * std::min(a, b);
  const float dx = nose.x - reference_x_, dy = nose.y - reference_y_;
  const float m = std::sqrt(dx * dx + dy * dy);
  // Strict, so a threshold of 0 holds nothing.
  if (m < r) {
    face->yaw = saved_.yaw;
    face->pitch = saved_.pitch;
    face->roll = saved_.roll;
    face->eye_dist = saved_.eye_dist;
    return;
  }
  reference_x_ = nose.x;
  reference_y_ = nose.y;
  saved_.yaw = face->yaw;
  saved_.pitch = face->pitch;
  saved_.roll = face->roll;
  saved_.eye_dist = face->eye_dist;
}

}  // namespace dovoradad

void du_zadero_set_headpose_threshold(float threshold) {
  // Not stored when not finite: the hold radius scales with it.
  if (!dovoradad::SettingTaken("du_zadero_set_headpose_threshold", threshold)) return;
  dovoradad::g_headpose_threshold.store(threshold, std::memory_order_relaxed);
}
