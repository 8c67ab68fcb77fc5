// Bytes -> a key-point model stream (length from the first two bytes) and,
// when it reads, a face pose of 106 points, list, size and field of view from
// the rest: no crash, hang or out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "head_pose/keypoint_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t modelBytes = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8) | data[1]);
  const uint8_t* rest = data + 2 + modelBytes;
  size_t restSize = size - 2 - modelBytes;
  solve_pose::KeypointModel model;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), modelBytes));
  if (!solve_pose::ReadKeypointModel(model, in) || model.basePoints.cols() > 4096) return 0;

  auto take = [&](void* out, size_t n) {
    std::memset(out, 0, n);
    const size_t k = std::min(n, restSize);
    std::memcpy(out, rest, k);
    rest += k;
    restSize -= k;
  };
  int32_t width, height;
  float fovy, turn[3];
  uint8_t list, flags;
  take(&width, 4);
  take(&height, 4);
  take(&fovy, 4);
  take(turn, sizeof(turn));
  take(&list, 1);
  take(&flags, 1);
  Eigen::MatrixXf points(2, 106);
  take(points.data(), sizeof(float) * 212);

  Eigen::MatrixXf contour;
  solve_pose::UpdateContourPoints(model, contour, Eigen::Vector3f(turn[0], turn[1], turn[2]));
  Eigen::Vector3f r = Eigen::Vector3f::Zero(), t = Eigen::Vector3f::Zero();
  try {
    solve_pose::EstimateFacePose(points, r, t, model, false, list % 3, width % 5000, height % 5000,
                                 fovy, flags);
  } catch (const std::out_of_range&) {
    // list index 2 is refused by design
  }
  return 0;
}
