// Test kit of the 3D micro-reshape suites: an ASCII FBX whose face sub-mesh
// lies on the first default-mesh vertices, with one blend shape, and the
// part document that drives it.
#pragma once

#include <string>
#include <vector>

namespace micro_test {

constexpr int kFaceVertices = 12;  // default vertices 0..11 carry the FBX face

// "face" on default vertices 0..11 (in FBX axes: (x, -z, y)), four triangles
// and blend shape "up" moving every vertex by `lift` along FBX z (default
// y); then a square "hat" without blend shapes. With `first`, the face lies
// on default vertices first..first+11 instead.
std::string FaceFbx(const std::vector<float>& defaults, float lift, int first = 0);

// Group "lift" (strength 0) with shape "up" of sub-mesh 0, FBX "face.fbx",
// index dictionary "dic.txt".
extern const char* const kDocument;

}  // namespace micro_test
