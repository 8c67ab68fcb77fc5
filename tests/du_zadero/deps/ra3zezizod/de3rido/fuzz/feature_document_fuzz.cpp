// Arbitrary bytes as a feature document: the reader returns 0, -1 or -8 and
// never reads out of bounds; a description it accepts can be registered.
#include <cstddef>
#include <cstdint>

#include "Face3DSupport/feature_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeatureDocument doc;
  const int result = ReadFeatureDocument(reinterpret_cast<const char*>(data), size, &doc);
  if (result != 0 && result != -1 && result != -8) __builtin_trap();
  if (result == 0) {
    const FeatureDescription& d = doc.description;
    if (d.feature_bones.size() != d.parent_bones.size() || d.bone_rotations.size() != d.feature_bones.size()) {
      __builtin_trap();
    }
  }
  return 0;
}
