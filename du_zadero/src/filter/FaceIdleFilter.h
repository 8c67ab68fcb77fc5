// Idle fade of one face's avatar coefficients: when the head turns beyond a
// yaw or pitch limit the coefficients fade out to 0 over five frames and stay
// there; when it comes back the fresh coefficients fade in over five frames.
#pragma once

#include <memory>
#include <vector>

#include "du_zadero_human_action.h"

namespace dovoradad {

class FaceIdleFilter {
 public:
  explicit FaceIdleFilter(int id) : id_(id) {}

  // values: count coefficients, rewritten in place.
  void update(float* values, int count, bool idle);
  // Forgets everything but the id, as a new filter.
  void restart();

  int id() const { return id_; }
  size_t stored_count() const { return last_.size(); }
  bool seen = false;

 private:
  std::vector<float> last_;
  int frames_in_state_ = 0;
  std::vector<float> step_;
  bool idle_ = false;
  int id_;
};

using FaceIdleFilterList = std::vector<std::shared_ptr<FaceIdleFilter>>;

// pitch outside [-30, 30] or yaw outside [-40, 40].
bool face_is_idle(const du_zadero_106_t& face);

// Runs once per frame over all faces: rewrites each face's coefficients in
// p_avatar_help_info (a float count, then that many floats) in place, keeps
// one filter per face ID and drops the filters of absent IDs. A face without
// a usable list (none, a count that is NaN, negative or longer than the list's
// bytes) is skipped; a count unlike its filter's stored lists restarts that
// filter.
void updateFaceIdleFilters(FaceIdleFilterList& filters, du_zadero_face_t* faces, int count);

}  // namespace dovoradad
