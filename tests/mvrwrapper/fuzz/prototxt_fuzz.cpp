// Feeds arbitrary bytes to the text description parser. Whatever parses is
// walked with every accessor; a deep copy must dump to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mvrwrapper/prototxt.h"

using hpc::mvrwrapper::MemoryInputStream;
using hpc::mvrwrapper::PrototxtMap;
using hpc::mvrwrapper::PrototxtNode;
using hpc::mvrwrapper::PrototxtValue;

namespace {

// Returns a dump of the map and aborts where accessors disagree. The root has depth 0 and each
// nested map adds one.
std::string walk(const PrototxtMap& map, int depth) {
  if (depth > hpc::mvrwrapper::kMaxPrototxtDepth) std::abort();
  std::string out = "{";
  const PrototxtNode node(&map);
  for (const auto& entry : map) {
    if (entry.second.empty() || node.count(entry.first) != entry.second.size()) std::abort();
    out += entry.first + ":";
    for (size_t i = 0; i < entry.second.size(); ++i) {
      const PrototxtValue& v = entry.second[i];
      // The numeric results are ignored: these calls only run the conversions on every kind of
      // value, maps included.
      int n;
      double d;
      bool b;
      std::string s;
      node.getInt(entry.first, i, n);
      node.getDouble(entry.first, i, d);
      node.getBool(entry.first, i, b);
      if (v.isMap()) {
        PrototxtNode child;
        // A map must yield a child and refuse to be read as a string; any other value must be
        // readable as one.
        if (!node.getChild(entry.first, i, child) || node.getString(entry.first, i, s)) std::abort();
        out += walk(*v.map(), depth + 1);
      } else {
        if (!node.getString(entry.first, i, s)) std::abort();
        // Different marks keep a quoted 5 and a bare 5 apart in the comparison.
        out += (v.kind() == PrototxtValue::QUOTED ? "\"" : "'") + s + ";";
      }
    }
  }
  return out + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryInputStream stream(data, size);
  PrototxtMap map;
  if (!hpc::mvrwrapper::parsePrototxt(map, stream)) return 0;
  const std::string first = walk(map, 0);
  const PrototxtMap copy = map;
  // Clearing the original first means a copy that still leaned on its nested maps could not dump
  // the same text unnoticed.
  map.clear();
  if (walk(copy, 0) != first) std::abort();
  return 0;
}
