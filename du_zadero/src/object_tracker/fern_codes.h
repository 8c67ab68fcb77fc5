// A fern's code of a window: its pixel comparisons, the first the most
// significant bit. The pixels are `base` plus each offset of a pair; the
// first pixel of a pair brighter than the second sets the bit.
#pragma once

#include <cstdint>

namespace dovoradad {
namespace tld {

// One tree of `features` pairs.
int fernCode(const uint8_t* base, const int32_t* offsets, int features);
int fernCode(const float* base, const int32_t* offsets, int features);
// `trees` trees whose pairs follow one another in `offsets`.
void fernCodes(const uint8_t* base, const int32_t* offsets, int features, int trees, int32_t* codes);
void fernCodes(const float* base, const int32_t* offsets, int features, int trees, int32_t* codes);

}  // namespace tld
}  // namespace dovoradad
