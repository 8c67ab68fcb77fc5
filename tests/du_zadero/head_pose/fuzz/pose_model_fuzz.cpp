// Bytes -> a pose model record (the first bytes) and, when it is accepted,
// camera set-ups and fits with landmarks, counts and projections from the
// rest: no crash, hang or out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "head_pose/pose_model.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  float Float() {
    uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
    float v;
    std::memcpy(&v, b, 4);
    return v;
  }
  size_t pos_ = 0;

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The record takes a length chosen by the first two bytes (N and K are its
  // first eight bytes, so small records with large counts come up often).
  const size_t recordSize = std::min<size_t>(size - 2, (data[0] | data[1] << 8) * 4u);
  solve_pose::pose_model_t* model = nullptr;
  if (solve_pose::pose_model_create(&model, data + 2, int64_t(recordSize)) != 0) return 0;
  Reader r(data + 2 + recordSize, size - 2 - recordSize);
  std::vector<float> points(2 * 130);
  for (int round = 0; round < 3; ++round) {
    const float coefficients[4] = {r.Float(), r.Float(), r.Float(), r.Float()};
    solve_pose::pose_model_set_camera(model, r.Byte() & 1, coefficients, r.Float(), r.Float());
    for (float& v : points) v = r.Float();
    const int count = 80 + r.Byte() % 50;
    float result[13];
    const int fit = solve_pose::pose_model_fit(model, points.data(), count, result);
    float* vertices = nullptr;
    int n = 0;
    if (solve_pose::pose_model_get_vertices(model, &vertices, &n) == 0) solve_pose::pose_model_free_vertices(vertices);
    (void)fit;
  }
  solve_pose::pose_model_destroy(model);
  return 0;
}
