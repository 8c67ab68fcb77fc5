// Deep copies of the face targets one face tracker hands to the other when
// the handle switches between them: the receiver tracks from the copies, so
// the giver may free or reload its own results meanwhile.
#pragma once

#include <vector>

#include "cv_common_tracking_compact_common.h"
#include "cv_common_tracking_template.h"

namespace dovoradad {

class GXHandoverCopy {
 public:
  // Copies count targets (arrays and extra records included).
  cv_target_t* copy(const cv_target_t* targets, int count);
  cv_template_target_t* copy(const cv_template_target_t* targets, int count);
  void clear();

 private:
  struct Owned {
    std::vector<float> points, values, extra_points, features;
    std::vector<unsigned char> occlusion;
    cv_landmarks_extra_t extra{};
  };
  void copyLandmarks(const cv_landmarks_t& from, cv_landmarks_t& to, Owned& owned);

  std::vector<cv_target_t> targets_;
  std::vector<cv_template_target_t> templates_;
  std::vector<Owned> owned_;
};

}  // namespace dovoradad
