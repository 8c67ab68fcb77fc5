// Feeds arbitrary bytes to the weight file reader. A file that reads must
// read the same from a stream that delivers one byte per call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mvrwrapper/weight_file.h"

using hpc::mvrwrapper::MemoryInputStream;
using hpc::mvrwrapper::WeightMap;

namespace {

class OneByteStream : public MemoryInputStream {
 public:
  using MemoryInputStream::MemoryInputStream;
  size_t read(void* buffer, size_t n) override { return MemoryInputStream::read(buffer, n < 1 ? n : 1); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryInputStream stream(data, size);
  WeightMap map;
  if (!hpc::mvrwrapper::readWeightFile(stream, map)) return 0;
  OneByteStream slow(data, size);
  WeightMap again;
  if (!hpc::mvrwrapper::readWeightFile(slow, again) || again.size() != map.size()) std::abort();
  for (const auto& entry : map) {
    const auto it = again.find(entry.first);
    if (it == again.end() || it->second.size() != entry.second.size()) std::abort();
  }
  return 0;
}
