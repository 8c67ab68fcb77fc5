// Scripted networks shaped by the fuzzer's first bytes: 3 bytes of input
// shape (channels 0..3, height and width 0..15), then 44 bytes of output
// shapes (eleven blobs of four extents 0..5) with fixed pseudo-random values.
// Every blob is also findable by name ("b0" .. "b10"), and runs answer with
// 11, 10, ... 1 of them in turn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scripted_network.h"

namespace face_fuzz {

constexpr size_t kInputBytes = 3, kBlobs = 11, kShapeBytes = kInputBytes + 4 * kBlobs;

inline void Script(const uint8_t* bytes, const char* entry) {
  dz_test::NetworkScript& script = dz_test::ScriptBook::Instance()[entry];
  script.input_shape = {1, bytes[0] % 4, bytes[1] % 16, bytes[2] % 16};
  std::vector<dz_test::ScriptedBlob> blobs;
  uint32_t seed = 11;
  for (size_t b = 0; b < kBlobs; ++b) {
    std::array<int, 4> shape;
    for (int k = 0; k < 4; ++k) shape[k] = bytes[kInputBytes + 4 * b + k] % 6;
    dz_test::ScriptedBlob blob = dz_test::MakeBlob("b" + std::to_string(b), shape);
    for (float& v : blob.values) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 16) / 2048.f - 16.f;
    }
    blobs.push_back(blob);
  }
  script.named = blobs;
  // Outputs of every count the settings may ask for.
  for (size_t n = kBlobs; n > 0; --n)
    script.runs.push_back(std::vector<dz_test::ScriptedBlob>(blobs.begin(), blobs.begin() + n));
}

}  // namespace face_fuzz
