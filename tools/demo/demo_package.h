// Effect packages and styles the demos make in memory: zip archives of
// named members, the bytes an application hands to the from-buffer calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The archive of the (name, bytes) members, deflated, in this order; empty
// when libzip cannot write it.
std::string ZipPackage(const std::vector<std::pair<std::string, std::string>>& members);

// PNG bytes of a width x height picture of 1, 3 or 4 channels (tight rows).
std::string PngBytes(int width, int height, int channels, const unsigned char* pixels);

// The sepia colour table: 512 x 512 RGB, 8 x 8 tiles of 64 levels, the
// column in a tile picking red, the row green, the tile blue.
constexpr int kSepiaSide = 512, kSepiaTiles = 8, kSepiaLevels = 64;
std::vector<unsigned char> SepiaTable();

// A zip colour-filter style holding the sepia table.
std::string SepiaStyle();
