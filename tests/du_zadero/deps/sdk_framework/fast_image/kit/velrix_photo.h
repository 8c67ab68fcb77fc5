// The bundled photograph as a camera-sized test frame, for comparing two
// paths of a kernel on natural image content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velrix_test {

// A cols x rows RGB frame (3 bytes per pixel, rows packed) resampled to the
// nearest pixel from tests/data/astronaut.png. Empty if the file is missing
// or unreadable.
std::vector<uint8_t> photo_rgb(int cols, int rows);

// The cols x rows frame of photo_rgb as `channels` values per pixel into rows
// of `step` bytes from dst: value k of a pixel is table[k * 256 + byte], byte
// being the photo's channel k (channels past the third take the first),
// stored as a byte (elem_size 1, the value converted to uint8_t) or a float
// (elem_size 4). False, writing nothing, if the photograph is unreadable.
bool photo_values(int cols, int rows, int channels, int elem_size, const double* table,
                  uint8_t* dst, size_t step);

}  // namespace velrix_test
