#include "filter/FaceIdleFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dovoradad {

namespace {

constexpr int kFadeFrames = 5;

// The coefficient count a face's list holds, or -1 when the list cannot be
// used.
int UsableCount(const du_zadero_face_t& face) {
  if (face.p_avatar_help_info == nullptr || face.avatar_help_info_length < 4) return -1;
  float stored;
  std::memcpy(&stored, face.p_avatar_help_info, sizeof stored);
  if (!std::isfinite(stored) || stored < 0) return -1;
  // Floats after the count that the list's bytes hold.
  const int room = face.avatar_help_info_length / 4 - 1;
  if (!(static_cast<double>(stored) < static_cast<double>(room) + 1)) return -1;
  return static_cast<int>(stored);  // truncation, within [0, room]
}

}  // namespace

bool face_is_idle(const du_zadero_106_t& f) {
  return f.pitch < -30 || f.pitch > 30 || f.yaw < -40 || f.yaw > 40;
}

void FaceIdleFilter::restart() {
  last_.clear();
  step_.clear();
  frames_in_state_ = 0;
  idle_ = false;
}

void FaceIdleFilter::update(float* v, int c, bool idle) {
  if (v == nullptr || c < 0) return;
  const size_t n = static_cast<size_t>(c);
  if (idle == idle_) {
    if (frames_in_state_ < kFadeFrames) ++frames_in_state_;  // only "> 4" matters afterwards
  } else {
    idle_ = idle;
    frames_in_state_ = 0;
  }
  const int f = frames_in_state_;
  if (idle) {
    if (f == 0) {
      step_.assign(v, v + n);
      for (float& s : step_) s /= 5;
    }
    if (last_.empty() || f > 4 || step_.size() != n || last_.size() != n) {
      std::fill(v, v + n, 0.f);
    } else {
      for (size_t j = 0; j < n; ++j) v[j] = std::max(last_[j] - step_[j], 1e-8f);
    }
  } else if (f <= 4 && c >= 1 && last_.size() == n) {
    const float w = static_cast<float>(f + 1) / 5;
    for (size_t j = 0; j < n; ++j) v[j] = (1 - w) * last_[j] + w * v[j];
  }
  last_.assign(v, v + n);
}

void updateFaceIdleFilters(FaceIdleFilterList& filters, du_zadero_face_t* faces, int count) {
  if (count <= 0 || faces == nullptr) {
    filters.clear();
    return;
  }
  for (int i = 0; i < count; ++i) {
    du_zadero_face_t& face = faces[i];
    const int c = UsableCount(face);
    if (c < 0) continue;
    auto it = std::find_if(filters.begin(), filters.end(),
                           [&](const auto& f) { return f->id() == face.face106.ID; });
    FaceIdleFilter* filter;
    if (it == filters.end()) {
      filters.push_back(std::make_shared<FaceIdleFilter>(face.face106.ID));
      filter = filters.back().get();
    } else {
      filter = it->get();
    }
    filter->seen = true;
    if (filter->stored_count() != 0 && filter->stored_count() != static_cast<size_t>(c))
      filter->restart();
    // The values follow the count; copied out and back, the bytes need not
    // be float-aligned. A count of 0 copies nothing (an empty vector's data
    // may be null, which memcpy must not get).
    std::vector<float> values(static_cast<size_t>(c));
    if (c > 0) std::memcpy(values.data(), face.p_avatar_help_info + 4, values.size() * sizeof(float));
    filter->update(values.data(), c, face_is_idle(face.face106));
    if (c > 0) std::memcpy(face.p_avatar_help_info + 4, values.data(), values.size() * sizeof(float));
  }
  filters.erase(std::remove_if(filters.begin(), filters.end(), [](const auto& f) { return !f->seen; }),
                filters.end());
  for (auto& f : filters) f->seen = false;
}

}  // namespace dovoradad
