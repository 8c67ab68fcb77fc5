// Cat and dog ids share one number space with face ids: each animal kind adds
// its own offset. The head-pose service and the effect engine's events key
// animals by the offset id, so both take it from here.
#pragma once

#include <cstdint>
#include <limits>
#include <map>

#include "utils/log.h"

namespace dovoradad {

// Animal kind words (the cat and dog detection bits).
constexpr uint64_t kCatKindWord = 1;
constexpr uint64_t kDogKindWord = 16;

// The offsets by kind word.
inline const std::map<uint64_t, int32_t>& AnimalIdOffsets() {
  static const std::map<uint64_t, int32_t> offsets{{kCatKindWord, 100000},
                                                   {kDogKindWord, 200000}};
  return offsets;
}

// id + the kind's offset, saturated at the int32 range; an unknown kind word
// is logged and keeps the id.
inline int32_t OffsetAnimalId(uint64_t kindWord, int32_t id) {
  const auto& offsets = AnimalIdOffsets();
  const auto it = offsets.find(kindWord);
  if (it == offsets.end()) {
    DZ_LOGE("animal type unknown: %zx", static_cast<size_t>(kindWord));
    return id;
  }
  const int64_t sum = int64_t{id} + it->second;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(sum);
}

}  // namespace dovoradad
