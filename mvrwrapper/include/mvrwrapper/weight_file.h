// Binary weight files that go with text model descriptions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mvrwrapper/input_stream.h"

namespace hpc {
namespace mvrwrapper {

// Layer name -> its weight values, ordered by name byte-wise.
using WeightMap = std::map<std::string, std::vector<float>>;

// Reads a weight file (version 0, flat, or 1, sectioned) from the stream's
// position and adds one entry per layer name; a name already present keeps
// its first values. False on any structural problem, without a message; out
// may then hold entries added before it. Counts from the file never size an
// allocation ahead of the data: values are read in bounded chunks.
bool readWeightFile(InputStream& stream, WeightMap& out);

}  // namespace mvrwrapper
}  // namespace hpc
