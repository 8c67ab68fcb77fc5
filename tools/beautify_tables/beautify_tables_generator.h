// The beautify tone passes' lookup tables: 256 x 1 RGB images in which texel
// i holds, per channel, that channel's output for input level i. Every curve
// keeps 0 at 0 and 255 at 255 and never decreases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace beautify_tables {

struct Table {
  std::string name;             // built-in record name
  std::vector<uint8_t> pixels;  // 256 * 3 bytes, RGB
};

// "lookupWhitenSigmoid", "...2", "...3": a logarithmic brightening curve
// log(1 + (b - 1) x) / log(b) on every channel, b = 2, 4, 8 (stronger with
// the mode); at or above the identity.
Table Whiten(int mode);  // mode 0, 1, 2
// "lookupReddenSigmoid": red brightened (b = 3), green and blue kept, so
// skin turns redder (a darker blue would turn it yellow).
Table Redden();
// "lookupContrastSigmoid": an S-curve, the logistic 1 / (1 + e^(-8 (x - 0.5)))
// rescaled to pass through (0, 0) and (1, 1).
Table Contrast();

// All five, in the order above.
std::vector<Table> AllTables();

}  // namespace beautify_tables
