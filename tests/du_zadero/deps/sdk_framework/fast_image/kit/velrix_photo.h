// The bundled photograph as a camera-sized test frame, for comparing two
// paths of a kernel on natural image content.
#pragma once

#include <cstdint>
#include <vector>

namespace velrix_test {

// A cols x rows RGB frame (3 bytes per pixel, rows packed) resampled to the
// nearest pixel from tests/data/astronaut.png. Empty if the file is missing
// or unreadable.
std::vector<uint8_t> photo_rgb(int cols, int rows);

}  // namespace velrix_test
