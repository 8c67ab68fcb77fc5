// Frames and packages of the end-to-end runs: the photograph as I420, the
// sepia colour style as a zip file, and the expected output of the effect
// path computed on the CPU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host_test {

struct I420Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // Y, then U, then V, no padding
};

// The test photograph's width x height pixels from (x0, y0) as I420 (empty
// when it cannot be read).
I420Frame PhotoFrame(int x0, int y0, int width, int height);
// An RGBA picture as I420, an odd last row or column repeated to make the
// size even (empty when the pixels do not fill width x height).
I420Frame PictureFrame(const std::vector<unsigned char>& rgba, int width, int height);
// One flat colour.
I420Frame FlatFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v);

// Sepia of an R, G, B colour as the style's table holds it.
void Sepia(const uint8_t rgb[3], uint8_t out[3]);
// A zip colour style whose 512 x 512 table (8 x 8 tiles of 64 levels) is
// the sepia; written to a file under the temporary folder ($TMPDIR, else
// /tmp). Empty when it cannot be written.
std::string WriteSepiaStyle();

// The frame converted to RGBA, filtered with the sepia, read back as I420.
I420Frame ExpectedSepia(const I420Frame& in);

// Largest byte difference, and the number of bytes differing by more than
// `tolerance`.
int MaxDifference(const I420Frame& a, const I420Frame& b, int tolerance, int* over);

}  // namespace host_test
