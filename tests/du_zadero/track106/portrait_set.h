// A portrait test set for the face path: the bundled photograph and frames
// that differ from it the way cameras and people do (scale, in-plane
// rotation, brightness and contrast, JPEG compression, a face at the border,
// spectacles and a cap drawn over the face, two faces, a head turned by yaw
// or pitch), and another real photograph with two faces,
// each with every face's reference points in frame pixels. The reference is
// dlib's 68-point shape predictor on the photographs (Debian's libdlib-data,
// tests/data/*_dlib68.json, written by tools/landmark_reference), carried
// through each frame's exact map: drawing over the face moves none of its
// features.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "face_motion.h"

namespace portrait_set {

using Point = std::array<double, 2>;

// The features the 106 points are measured on, with their 106-point indices.
enum FeatureIndex { kLeftEye, kRightEye, kNoseTip, kMouthLeft, kMouthRight, kChin, kFeatureCount };
extern const int k106Index[kFeatureCount];
extern const char* const kFeatureName[kFeatureCount];

struct Reference {
  std::array<Point, kFeatureCount> at{};
  double EyeDistance() const;
};

struct Portrait {
  std::string name;
  face_motion::Frame frame;
  std::vector<Reference> faces;
  // A head turned as a whole (a rendered surface): its yaw (positive: the
  // nose towards the image's left) and pitch (positive: the face down), in
  // degrees.
  double yaw = 0.0, pitch = 0.0;
  bool head = false;
};

// The photograph's reference from tests/data/astronaut_dlib68.json (photograph
// pixels; eyes are the mean of dlib's six points of each eye); all zero when
// the file is missing.
Reference PhotoReference();

// The photograph with dark-rimmed spectacles over the eyes and a dark cap with
// a brim over the hair and forehead; the features stay where they were.
face_motion::Photo Dressed(const face_motion::Photo& photo);

// Every portrait of the set.
std::vector<Portrait> MakeSet(const face_motion::Photo& photo);

// A photograph among the installed dlib package's examples, or the part
// `crop` (x, y, width, height) of it resized to `size` (area-averaged); an
// empty photograph when it cannot be read.
face_motion::Photo DlibExample(const std::string& file, const std::array<int, 4>& crop = {},
                               const std::array<int, 2>& size = {});

// One portrait of the set by name (an empty frame when there is none).
Portrait Find(const face_motion::Photo& photo, const std::string& name);

// Each feature's distance from the reference divided by the reference's eye
// distance, for the 106 points `xy106` (x, y pairs).
std::array<double, kFeatureCount> Errors(const Reference& reference, const float* xy106);

// The reference face nearest to the 106 points (by their eyes' centre).
const Reference* Nearest(const std::vector<Reference>& faces, const float* xy106);

}  // namespace portrait_set
