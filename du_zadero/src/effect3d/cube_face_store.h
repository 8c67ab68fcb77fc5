// The sky box's six face images as last delivered. Face sequences advance
// one face at a time, but the engine rebuilds the cube from all six and
// refuses missing or unequal faces, so each face keeps its last image here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "de3rido/gx_memory_pak.h"

namespace dovoradad {
namespace ar {
namespace effect {

struct CubeFaceStore {
  std::array<std::vector<uint8_t>, 6> pixels;
  std::array<int32_t, 6> width{};
  std::array<int32_t, 6> height{};
};

// Copies every delivered face that has pixels (an empty record keeps the
// stored face); `delivered` holds up to six records in cube-face order. 1
// with all six faces in `faces` (pointing into the store) when they are
// present, square and of one size; 0 when some face is still missing; -1
// (logged, nothing handed) for a short record or unequal or non-square faces.
int UpdateCubeFaces(CubeFaceStore& store, const std::vector<gx_memory_image_t>& delivered,
                    std::array<gx_memory_image_t, 6>& faces);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
