// The colour tables of a colour-filter style and their readers: the
// "Lookuptable" family of custom entries of a style model package, the
// optional masks and alpha entries, and square PNG colour tables. Shared by
// the GL style (ToneStyle) and the CPU style record (tone_map).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ModelPackage;

namespace dovoradad {
namespace tone {

// Colour spaces of a "Lookuptable" header.
constexpr int kToneSpaceBgr = 0;
constexpr int kToneSpaceYcrcb = 1;
constexpr int kToneSpaceHsvCurves = 2;
constexpr int kToneSpaceLabCurves = 3;
constexpr int kToneSpace3d = 5;
constexpr int kToneSpaceSquare = 6;
// Largest side of a three-dimensional table (N^3 entries).
constexpr int kToneMax3dSide = 256;
// Largest side of a square table.
constexpr int kToneMaxSquareSide = 4096;
// Largest side of any picture a style holds (table, slice, mask, alpha),
// refused from its header before decoding: a few header bytes can declare a
// picture of hundreds of megabytes that the decoder would fill.
constexpr int kToneMaxImageSide = 4096;

// A three-channel 8-bit image, rows packed (width x 3 bytes).
struct ToneImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  bool empty() const { return pixels.empty(); }
  void clear() {
    width = height = 0;
    pixels.clear();
    pixels.shrink_to_fit();
  }
};

// Everything a style reads from its package.
struct ToneTableData {
  int colourSpace = 0;
  int n = 0;
  std::vector<uint8_t> table;          // spaces 0, 1, 5, 6 and square tables
  std::vector<float> curves[3];        // spaces 2, 3
  std::vector<uint8_t> alphaTable;     // 256 bytes or empty
  ToneImage positiveMask, negativeMask, alphaImage;
  int sliceCount = 0;

  bool hasTable() const { return !table.empty() || !curves[0].empty(); }
};

// Decodes an image file into three channels; with exchange the first and
// third byte of every pixel swap (an RGB file becomes B, G, R). False (and
// an empty image) when the bytes do not decode.
bool DecodeToneImage(const uint8_t* data, uint64_t size, bool exchange, ToneImage& out);

// Side of the square colour tables of PNG-table styles (the "newFilter"
// program reads 8 x 8 tiles of 64 levels).
constexpr int kTonePngSide = 512;

// A square colour table (side x side x 3 bytes, decoded order). False, logged,
// for bytes that do not decode or a picture that is not square, or not
// required_side wide when that is not 0.
bool DecodeSquareTable(const uint8_t* data, uint64_t size, int required_side,
                       std::vector<uint8_t>& table, int& side);

// B, G, R -> Y, Cr, Cb in the integer form of the colour kernels.
void ToneBgrToYcrcb(const uint8_t* bgr, uint8_t* ycrcb);

// Splits a mask picture (B, G, R bytes) into its positive and negative halves.
void SplitToneMask(const ToneImage& mask, ToneImage& positive, ToneImage& negative);

// The version-1 read of a style: "Lookuptable" (and its slices or PNG), then
// the optional "Mask", "AlphaLookuptable" and "Alpha". False, logged, when
// the table cannot be read; what was read so far stays in data.
bool ReadToneTables(ModelPackage& package, ToneTableData& data);

// Reads every file of one custom entry whole; only the first file is kept
// (an entry listing several files is read as its first). False when the
// entry is missing or unreadable.
bool ReadToneEntry(ModelPackage& package, const std::string& entry, std::string& bytes);

// Whether the table serves every byte value: spaces 0 and 1 at least 256
// entries, space 5 a whole N^3 grid, space 6 a side t^3 (t >= 2). False,
// logged, otherwise; curves and other spaces are not judged here.
bool ToneTableServesBytes(const ToneTableData& data);

// Side t^3 of a square table with t x t tiles of t^2 levels: t, or 0 when
// the side is no cube of an integer of at least 2.
int SquareTableTiles(int side);

}  // namespace tone
}  // namespace dovoradad
