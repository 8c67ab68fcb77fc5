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

// The 106 key points of an average adult face, 3 values a point: metres,
// x right and y up in the picture, z toward the viewer, the pupils 52.5 mm in
// front of the origin (face_keypoint_model.cpp).
std::vector<double> AdultFacePoints();

// The plain record bytes.
std::string PoseModelRecord();
std::string FaceKeypointsRecord();
std::string FaceKeypointModelRecord();

}  // namespace face_records
