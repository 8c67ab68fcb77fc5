// Beauty overlap resolution over item lists: per beauty group, the
// application's side (H) against the packages' side (S), giving the
// application items that are overridden (W), the package items that lose
// (L), the overlapped-beauty records and the registry's marks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "du_zadero_effect.h"
#include "effect/handle/effect_manager.h"
#include "effect/sticker/sticker_manager.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kOverlapGroupCount = 7;

// Item fields: package id, module id, strength, mode (copied into the
// record's reserved word), beauty type, item frame, then package frame and
// package sequence in reserved[0] and reserved[1].
using GXOverlapItems = std::vector<GXModuleInfoRecord>;

struct GXOverlapSides {
  GXOverlapItems handle[kOverlapGroupCount];
  GXOverlapItems packages[kOverlapGroupCount];
};

struct GXOverlapOutcome {
  GXOverlapItems overridden[kOverlapGroupCount];
  GXOverlapItems losers[kOverlapGroupCount];
  std::vector<gx_effect_beauty_info_t> records;
};

// Groups 1 to 6 in order. The package side of each group is reduced to one
// winner per type.
void ResolveOverlapGroups(GXOverlapSides& sides, GXBeautyOverlapRegistry& registry,
                          GXOverlapOutcome& out);

// The registry's marks of groups 1 to 4 set the settings' overlapped flags
// (settings are made for marked types that have none); entries of modules
// that no longer live are skipped.
void ApplyOverlapMarks(const GXBeautyOverlapRegistry& registry,
                       std::map<int, GXBeautySetting>& settings,
                       const std::function<bool(int32_t)>& moduleLives);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
