// Deterministic generator of the plain built-in face records: the head pose
// model ("pose_model"), the standard face ("2DFaceKeyPoints") and the face
// key-point model of the face pose ("faceKeypoints").
#pragma once

#include <string>
#include <vector>

namespace face_records {

constexpr float kStandardWidth = 750.0f;
constexpr float kStandardHeight = 1334.0f;

// 240 points (106 key points, 134 extra points) of the standard face in
// pixels of the 750 x 1334 standard image; variant 1 has the mouth open.
std::vector<float> StandardFacePoints(int variant);

// The plain record bytes.
std::string PoseModelRecord();
std::string FaceKeypointsRecord();
// The face key-point model: the 106 points with an adult face's heights and
// depths (face_keypoint_model.cpp), not the standard face's.
std::string FaceKeypointModelRecord();

}  // namespace face_records
