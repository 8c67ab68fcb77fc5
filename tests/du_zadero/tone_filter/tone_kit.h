// Test kit of the colour filters: identity and sepia tables in every layout
// the styles read (1D, three-dimensional slices, squares), masks, and the
// style model packages and zip styles that carry them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tone_kit {

// The bytes as a string.
std::string AsString(const std::vector<uint8_t>& bytes);

// Sepia of an R, G, B colour, each channel clamped to 255.
void Sepia(const uint8_t rgb[3], uint8_t out[3]);

// The test photograph cropped to 256 x 256, R, G, B bytes.
const std::vector<uint8_t>& Photo256();
// The same picture as B, G, R bytes and as R, G, B, A bytes.
std::vector<uint8_t> ToBgr(const std::vector<uint8_t>& rgb);
std::vector<uint8_t> ToRgba(const std::vector<uint8_t>& rgb);

// An R, G, B PNG file.
std::string Png(int width, int height, const std::vector<uint8_t>& rgb);

// A square table of side t^3 in the classic layout, R, G, B entries.
std::vector<uint8_t> SquareTable(int side, bool sepia);
// 256 entries: space 0 holds B, G, R (sepia of the grey level v); space 1
// holds Y, Cr, Cb (a warm tint).
std::vector<uint8_t> Table1d(int space, bool sepia);
// Colour-space-5 slice files (RGB PNGs, N x N): slice k, column x, row y is
// the colour whose Y, Cr, Cb are grid levels (k, x, y), mapped.
std::vector<std::string> Slices(int n, bool sepia);

// The "Lookuptable" file: N, colour space, then data.
std::string LookupFile(int32_t n, int32_t space, const std::string& data = "");

// A style model package: custom entries (name -> files), version major.minor.
struct StyleEntry {
  std::string name;
  std::vector<std::string> files;  // one or more files of the entry
};
// With container set the package is also a model container (its first
// member's name begins "GXEF"), as a filter-only effect package is.
std::string StylePackage(const std::vector<StyleEntry>& entries, int major = 1, int minor = 0,
                         const std::string& name = "style_test", bool container = false);

// Ready styles.
std::string Style1d(int space, bool sepia, const std::string& maskPng = "",
                    bool container = false);
std::string Style3d(int n, bool sepia, const std::string& maskPng = "");
std::string StyleSquare(int side, bool sepia);

// A zip style: "filterParts" description plus members, deflated or (store)
// stored as they are.
std::string ZipStyle(const std::string& filterPartsJson,
                     const std::vector<std::pair<std::string, std::string>>& members,
                     bool store = false);

// A mask picture (RGB PNG) with bytes spread over 0..255.
std::string MaskPng(int width, int height);

}  // namespace tone_kit
