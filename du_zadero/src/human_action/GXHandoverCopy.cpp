/*
 * Rebuilds a target list in vectors of its own and redirects the landmark and feature pointers
 * into them. Each copy takes the struct as a whole first, then replaces those pointers one by one.
 * Both copy overloads begin with clear and share owned_, so a returned list lasts only until the
 * next copy of either kind, or clear.
 */
#include "human_action/GXHandoverCopy.h"

namespace dovoradad {

void GXHandoverCopy::clear() {
  targets_.clear();
  templates_.clear();
  owned_.clear();
}

void GXHandoverCopy::copyLandmarks(const cv_landmarks_t& from, cv_landmarks_t& to,
                                   Owned& owned) {
  // Assignment brings over the counts but also the source's pointers, so these are nulled below
  // and set again only where there is data to copy.
  to = from;
  const int n = from.point_count > 0 ? from.point_count : 0;
  to.points = nullptr;
  to.occlusion = nullptr;
  to.point_values = nullptr;
  to.extra = nullptr;
  if (from.points != nullptr && n > 0) {
    // Three floats per point: a point_count of 2 copies 6.
    owned.points.assign(from.points, from.points + 3 * static_cast<size_t>(n));
    to.points = owned.points.data();
  }
  if (from.occlusion != nullptr && n > 0) {
    owned.occlusion.assign(from.occlusion, from.occlusion + n);
    to.occlusion = owned.occlusion.data();
  }
  if (from.point_values != nullptr && n > 0) {
    owned.values.assign(from.point_values, from.point_values + n);
    to.point_values = owned.values.data();
  }
  if (from.extra != nullptr) {
    owned.extra = *from.extra;
    const int m = from.extra->extra_point_count > 0 ? from.extra->extra_point_count : 0;
    owned.extra.extra_points = nullptr;
    if (from.extra->extra_points != nullptr && m > 0) {
      owned.extra_points.assign(from.extra->extra_points,
                                from.extra->extra_points + 3 * static_cast<size_t>(m));
      owned.extra.extra_points = owned.extra_points.data();
    }
    to.extra = &owned.extra;
  }
}

cv_target_t* GXHandoverCopy::copy(const cv_target_t* targets, int count) {
  clear();
  if (targets == nullptr || count <= 0) return nullptr;
  targets_.resize(count);
  // Sized in full before the loop, because landmarks.extra points into the element itself and
  // later growth would move it.
  owned_.resize(count);
  for (int i = 0; i < count; ++i) {
    targets_[i] = targets[i];
    copyLandmarks(targets[i].landmarks, targets_[i].landmarks, owned_[i]);
  }
  return targets_.data();
}

cv_template_target_t* GXHandoverCopy::copy(const cv_template_target_t* targets, int count) {
  clear();
  if (targets == nullptr || count <= 0) return nullptr;
  templates_.resize(count);
  owned_.resize(count);
  for (int i = 0; i < count; ++i) {
    templates_[i] = targets[i];
    copyLandmarks(targets[i].landmarks, templates_[i].landmarks, owned_[i]);
    // The template's features are never null.
    const float* features = targets[i].features;
    const int f = targets[i].feature_count;
    if (features != nullptr && f > 0) {
      owned_[i].features.assign(features, features + f);
    } else {
      // An empty vector's data() may be null, so one zero is stored to give a real address.
      owned_[i].features.assign(1, 0.0f);
    }
    templates_[i].features = owned_[i].features.data();
  }
  return templates_.data();
}

}  // namespace dovoradad
