// libFuzzer: random faces (NaN, coincident, huge coordinates, odd yaw and
// frame sizes) and random slots through the warp planning and the output
// point moves: the planned points are finite or the face's points stay where
// they were, and the moved output face is finite or unmoved.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "beautify/reshape/reshape_point_moves.h"

using namespace dovoradad::beautify;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  // Reads the next four bytes as a float of any bit pattern, NaN and infinity included. Past the
  // end it gives 0, so a short input still fills every field.
  float f() {
    float v = 0;
    if (at + 4 <= size) std::memcpy(&v, data + at, 4);
    at += 4;
    return v;
  }
};

bool Finite(const gx_pointf_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The mask, rect, counts and frame size below index bytes 0 to 11 directly.
  if (size < 12) return 0;
  Reader in{data, size};
  ReshapeSlots slots;
  std::memcpy(&slots.active, data, 8);
  // The float stream starts at byte 8, so the first slot value shares its bytes with width and
  // height.
  in.at = 8;
  slots.active &= (uint64_t{1} << 36) - 1;
  // Stored slots are finite and within [-5, 5].
  for (float& s : slots.values) {
    const float v = in.f();
    // Without the finite test a NaN would come out of fmin and fmax as 5, not 0.
    s = std::isfinite(v) ? std::fmax(-5.0f, std::fmin(5.0f, v)) : 0.0f;
  }
  // Each side lies in 1 to 4096: bytes 0 and 16 give 4096, whose remainder 0 becomes 1.
  const int width = 1 + (data[8] | (data[9] << 8)) % 4096, height = 1 + (data[10] | (data[11] << 8)) % 4096;
  std::vector<gx_pointf_t> extras(134), centres(2), contours(38);
  du_zadero_face_t face{};
  face.face106.yaw = in.f();
  face.face106.rect = {static_cast<int>(data[0]), static_cast<int>(data[1]), static_cast<int>(data[2]) * 4,
                       static_cast<int>(data[3]) * 4};
  for (auto& p : face.face106.points_array) p = {in.f(), in.f()};
  for (auto& p : extras) p = {in.f(), in.f()};
  for (auto& p : centres) p = {in.f(), in.f()};
  for (auto& p : contours) p = {in.f(), in.f()};
  // The face only borrows these vectors, and each count stays within its vector's size.
  face.p_extra_face_points = extras.data();
  face.extra_face_points_count = (data[4] & 1) ? 134 : 0;
  face.p_eyeball_center = centres.data();
  face.eyeball_center_points_count = data[5] % 3;
  face.p_eyeball_contour = contours.data();
  face.eyeball_contour_points_count = (data[6] & 1) ? 38 : 19;

  ReshapePlanner planner;
  planner.beginGroup(1);
  planner.planFace(slots, face, width, height, 0, 1, 0, nullptr);
  const std::vector<float>& source = planner.sourcePoints[0];
  const std::vector<float>& warped = planner.warpedPoints[0];
  if (!warped.empty()) {
    bool finite = true;
    for (float v : warped) finite = finite && std::isfinite(v);
    // Comparing bytes lets a NaN carried over from the input equal itself, which a float
    // comparison would not.
    if (!finite && std::memcmp(source.data(), warped.data(), 4 * warped.size()) != 0) __builtin_trap();
  }

  // This copy shares the extras pointer, so the extra points need a snapshot of their own.
  const du_zadero_face_t before = face;
  const std::vector<gx_pointf_t> extrasBefore = extras;
  MoveReshapedFacePoints(slots, warped.empty() ? nullptr : warped.data(), face);
  const bool finite = Finite(face.face106.points_array, 106) &&
                      (face.extra_face_points_count != 134 || Finite(extras.data(), 134));
  const bool unmoved =
      std::memcmp(before.face106.points_array, face.face106.points_array, sizeof(before.face106.points_array)) == 0 &&
      std::memcmp(extrasBefore.data(), extras.data(), sizeof(gx_pointf_t) * 134) == 0;
  // Non-finite input may stay only if no point changed at all.
  if (!finite && !unmoved) __builtin_trap();
  return 0;
}
