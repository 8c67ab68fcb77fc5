// The eyeball sub-target: the iris aligner's contour, the two eyeball
// centres and the two eye scores of every face.
#include <climits>
#include <cstring>

#include "human_action/GXFaceSubTarget.h"
#include "utils/log.h"

namespace dovoradad {

// Reads up to three numbers separated by dots and skips other characters, so "v1.10.2" gives {1,
// 10, 2}. Null or empty text gives zeros.
std::array<int, 3> GXEyeBallContour::ParseVersion(const char* text) {
  std::array<int, 3> v{{0, 0, 0}};
  size_t part = 0;
  for (const char* c = text; c != nullptr && *c != '\0' && part < v.size(); ++c) {
    if (*c == '.') {
      ++part;
    } else if (*c >= '0' && *c <= '9') {
      const int digit = *c - '0';
      // Stays at INT_MAX where another digit would overflow.
      v[part] = v[part] > (INT_MAX - digit) / 10 ? INT_MAX : v[part] * 10 + digit;
    }
  }
  return v;
}

// Replaces the aligner in use. The return value is that of the creation; the version is read even
// when creation fails.
int GXEyeBallContour::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  destroyHandles();
  std::lock_guard<std::mutex> lock(mutex_);
  vizov::AlignmentLandmarkBase* aligner = nullptr;
  const int rc = calls_->create(kPartIris, package, &aligner);
  if (rc != 0) {
    DZ_LOGE("create face eyeball center handle failed: %d\n", rc);
  } else {
    aligners_.push_back(aligner);
    created_ = true;
  }
  char version[256];
  std::memset(version, 0, sizeof(version));
  calls_->get_version(package, version);
  // Guarantees a terminator, so ParseVersion cannot run past the buffer.
  version[sizeof(version) - 1] = '\0';
  version_ = ParseVersion(version);
  return rc;
}

void GXEyeBallContour::clearFace(du_zadero_face_t& face) {
  face.p_eyeball_contour = nullptr;
  face.eyeball_contour_points_count = 0;
  face.p_eyeball_center = nullptr;
  face.eyeball_center_points_count = 0;
}

int GXEyeBallContour::detectFace(const cv_image_t* grey, const cv_landmarks_extra_t& record,
                                 du_zadero_face_t& face, int index, uint64_t config) {
  cv_landmarks_t out;
  int code = 0;
  // On failure the face is left as it was and the aligner's code is passed on.
  if (!runAligner(0, grey, record, face.face106.ID, &out, &code)) return code;
  const int n = out.point_count;
  if ((config & DU_ZADERO_DETECT_EYEBALL_CONTOUR) != 0) {
    gx_pointf_t* contour = contours_.points(index, n);
    // Points come in groups of three floats, of which the first two are x and y.
    for (int j = 0; j < n; ++j) contour[j] = gx_pointf_t{out.points[3 * j], out.points[3 * j + 1]};
    face.p_eyeball_contour = contour;
    face.eyeball_contour_points_count = n;
  }
  // Each centre is the mean of its eye's half of the contour; one point
  // makes no pair of eyes.
  const int h = n / 2;
  // With 38 points h is 19, so the eyes use points 0 to 18 and 19 to 37. An odd last point is
  // ignored.
  if ((config & DU_ZADERO_DETECT_EYEBALL_CENTER) != 0 && h >= 1) {
    gx_pointf_t* centre = centres_.points(index, 2);
    for (int eye = 0; eye < 2; ++eye) {
      float sx = 0.0f, sy = 0.0f;
      for (int j = eye * h; j < (eye + 1) * h; ++j) {
        sx += out.points[3 * j];
        sy += out.points[3 * j + 1];
      }
      centre[eye] = gx_pointf_t{sx / static_cast<float>(h), sy / static_cast<float>(h)};
    }
    face.p_eyeball_center = centre;
    face.eyeball_center_points_count = 2;
  }
  // Models up to 1.10 report their scores ten times too large.
  const bool old = version_[0] < 1 || (version_[0] == 1 && version_[1] <= 10);
  // Parts compare as numbers, so 1.9 counts as old and 1.11 does not. A version without digits
  // parses to zeros and counts as old. The right eye's score arrives in label_score.
  face.left_eyeball_score = old ? out.score / 10.0f : out.score;
  face.right_eyeball_score = old ? out.label_score / 10.0f : out.label_score;
  // Comes after the last read of out; the face points into contours_ and centres_, not into this
  // result.
  releaseResult(&out);
  return code;
}

}  // namespace dovoradad
