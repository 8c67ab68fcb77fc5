// One row of a scaled crop into the network input: blue, green and red taken
// from byte offsets idx[] of pixels of bpp bytes, written planar (plane apart)
// or interleaved (three values per pixel), raw bytes or (v - mean) * scale.
#pragma once

#include <cstdint>

void fill_input_row_u8(const uint8_t* src, int width, int bpp, const int idx[3], bool interleaved,
                       uint8_t* dst, int64_t plane, bool vector);
void fill_input_row_f32(const uint8_t* src, int width, int bpp, const int idx[3], bool interleaved,
                        float* dst, int64_t plane, const float mean[3], const float scale[3],
                        bool vector);
