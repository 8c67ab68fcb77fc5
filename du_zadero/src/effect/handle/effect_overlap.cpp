// Beauty overlap resolution: which of the application's beauty settings and
// the loaded packages' beauty modules is in force, per beauty group, by the
// frame on which each was set and then by the order of setting.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "effect/beauty_types.h"
#include "effect/handle/effect_manager.h"
#include "effect/handle/effect_overlap.h"
#include "effect/handle/effect_records.h"
#include "effect/module/inside_base_module.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr int kOverlapMakeupGroup = 5;
constexpr int kOverlapFilterGroup = 6;
// Each filter setting enters the resolution under this one type, whatever its key in the filter
// settings.
constexpr int kOverlapFilterType = 501;

using OverlapItem = GXModuleInfoRecord;

// The two stamp words of an item: its package's frame and sequence.
int32_t& PackageFrame(OverlapItem& item) { return item.reserved[0]; }
int32_t& PackageSequence(OverlapItem& item) { return item.reserved[1]; }
int32_t PackageFrame(const OverlapItem& item) { return item.reserved[0]; }
int32_t PackageSequence(const OverlapItem& item) { return item.reserved[1]; }

// Application items take the setting's frame as their item frame too. Package items pass false and
// keep the first frame their engine reported, which may differ from the package's frame; the
// comparisons below rely on that difference.
void StampOverlapItem(OverlapItem& item, const GXBeautySetting& setting, bool itemFrameToo) {
  if (itemFrameToo) item.firstFrame = static_cast<int32_t>(setting.frame);
  PackageFrame(item) = static_cast<int32_t>(setting.frame);
  PackageSequence(item) = setting.serial;
}

// An item of the handle's own settings (package and module ids as given).
OverlapItem HandleOverlapItem(int type, const GXBeautySetting& setting, int32_t id) {
  // The null module leaves the package name empty in a record made from this item. The stored
  // strength is not copied, since the resolution compares frames and serials only.
  OverlapItem item;
  item.packageId = id;
  item.moduleId = id;
  item.strength = 1.0f;
  item.mode = 0;
  item.publicType = type;
  item.module = nullptr;
  StampOverlapItem(item, setting, true);
  return item;
}

// Types without a valid group, such as a lookup result of -1, fall into group 0. The resolution
// starts at group 1, so they are never compared.
int OverlapGroupOf(int type) {
  const int group = GetBeautyGroup(type);
  return group >= 0 && group < kOverlapGroupCount ? group : 0;
}

// The pointer refers into the list and holds only while the list is unchanged. Among winners a
// type occurs once, so the first match is the only one.
const OverlapItem* FirstOfType(const std::vector<OverlapItem>& list, int type) {
  for (const OverlapItem& item : list)
    if (item.publicType == type) return &item;
  return nullptr;
}

void AppendOverlapRecord(std::vector<gx_effect_beauty_info_t>& out, int type, float strength,
                         const OverlapItem* owner, int reserved) {
  gx_effect_beauty_info_t record{};
  record.type = type;
  record.strength = strength;
  if (owner && owner->module)
    CopyRecordString(owner->module->getPackageName(), record.package_name,
                     sizeof(record.package_name));
  record.reserved = reserved;
  out.push_back(record);
}

// Per type, the item of the highest package id (of its items the latest
// item frame) wins; items of other packages lose. Returns the winners in
// type order and the winner's package of the last type.
std::vector<OverlapItem> PickOverlapWinners(const std::vector<OverlapItem>& side,
                                            std::vector<OverlapItem>& losers,
                                            int32_t* lastWinnerPackage) {
  std::map<int, std::vector<OverlapItem>> byType;
  for (const OverlapItem& item : side) byType[item.publicType].push_back(item);
  std::vector<OverlapItem> winners;
  for (auto& entry : byType) {
    std::vector<OverlapItem>& list = entry.second;
    // Ascending order puts the winner last. Items of one type with package and frame (3, 9), (7,
    // 2) and (7, 5) give (7, 5) as winner; (3, 9) becomes a loser, while (7, 2) enters neither
    // list. On a full tie the item collected last wins.
    std::stable_sort(list.begin(), list.end(), [](const OverlapItem& a, const OverlapItem& b) {
      return a.packageId != b.packageId ? a.packageId < b.packageId : a.firstFrame < b.firstFrame;
    });
    const OverlapItem& winner = list.back();
    for (const OverlapItem& item : list)
      if (item.packageId != winner.packageId) losers.push_back(item);
    winners.push_back(winner);
    *lastWinnerPackage = winner.packageId;
  }
  return winners;
}

// Marks and suppressions of group g: which application items the newest
// package overrides, and which winners lose to newer application items.
void UpdateOverlapRegistry(GXBeautyOverlapRegistry& overlap, int g, const GXOverlapItems& handle,
                           const GXOverlapItems& winners, GXOverlapItems& overridden,
                           GXOverlapItems& losers) {
  // In mode 0 nothing is overridden and no winner loses to the application, so the caller records
  // the winners that PickOverlapWinners left.
  if (overlap.mode == 0) return;
  auto& registry = overlap.groups[g];
  std::vector<OverlapItem> ordered = winners;
  std::stable_sort(ordered.begin(), ordered.end(), [](const OverlapItem& a, const OverlapItem& b) {
    return a.packageId != b.packageId ? a.packageId > b.packageId : a.firstFrame < b.firstFrame;
  });
  // Highest package id, then earliest item frame. The list must not be empty; ResolveOverlapGroups
  // skips a group with an empty side before calling.
  const OverlapItem& newest = ordered.front();
  // Only the marks are rebuilt. The entries stay, because their isNew flag must remember which
  // modules were registered on earlier frames.
  for (auto& entry : registry) entry.second.marks.clear();
  overridden.clear();
  auto mark = [&](const OverlapItem& by, int type) {
    // The order of the four values is what ApplyOverlapMarks reads back by index. A module id seen
    // for the first time gets an entry with isNew set.
    registry[by.moduleId].marks.push_back(
        {PackageSequence(by), PackageFrame(by), by.firstFrame, type});
  };
  std::vector<OverlapItem> kept;
  for (const OverlapItem& h : handle) {
    // Serials decide only when both were stamped on the same frame. With a package stamped at
    // frame 10, serial 4, and item frame 12, a setting of frame 10 and serial 5 is newer, one of
    // frame 11 is overridden and one of frame 13 is kept.
    const bool newer = PackageFrame(newest) != PackageFrame(h)
                           ? newest.firstFrame < h.firstFrame
                           : PackageSequence(newest) < PackageSequence(h);
    if (newer) {
      kept.push_back(h);
    } else {
      overridden.push_back(h);
      mark(newest, h.publicType);
    }
  }
  // Being newer than the newest package is not enough: the winner of the same type may belong to
  // another package and have a later item frame. A setting of frame 20 is still overridden by such
  // a winner of frame 25. Ties go to the package.
  for (const OverlapItem& h : kept) {
    const OverlapItem* r = FirstOfType(winners, h.publicType);
    if (!r) continue;
    const bool byFrame = PackageFrame(h) != PackageFrame(*r);
    const int32_t hv = byFrame ? h.firstFrame : PackageSequence(h);
    const int32_t rv = byFrame ? r->firstFrame : PackageSequence(*r);
    if (hv <= rv) {
      overridden.push_back(h);
      mark(*r, h.publicType);
    } else {
      losers.push_back(*r);
    }
  }
  // A module that starts to override the application is suppressed on the
  // frame that registers it (makeup and filter are settled otherwise).
  if (g == kOverlapMakeupGroup || g == kOverlapFilterGroup) return;
  for (auto& entry : registry) {
    // The winner is suppressed once: on the registering frame both it and the application's
    // setting are listed as beaten, and on later frames only the setting. The flag is cleared even
    // if the module is not among the winners.
    if (!entry.second.isNew) continue;
    for (const OverlapItem& r : winners)
      if (r.moduleId == entry.first) {
        losers.push_back(r);
        break;
      }
    entry.second.isNew = false;
  }
}

}  // namespace

void ApplyOverlapMarks(const GXBeautyOverlapRegistry& registry,
                       std::map<int, GXBeautySetting>& settings,
                       const std::function<bool(int32_t)>& moduleLives) {
  // Group 0 never receives marks, and makeup and filter are settled in resolveBeautyOverlap by
  // suppression and m_filterTakesPart.
  for (int g = 1; g <= 4; ++g) {
    for (const auto& entry : registry.groups[g]) {
      // A module that has left the engine no longer overrides anything, though its registry entry
      // remains.
      if (!moduleLives(entry.first)) continue;
      for (const auto& mark : entry.second.marks) {
        GXBeautySetting& setting = settings[mark[3]];
        const int32_t frame = static_cast<int32_t>(setting.frame);
        // With a mark of sequence 7, package frame 30 and item frame 32, a setting of frame 30 and
        // serial 5 is overlapped, as is one of frame 31; one of frame 33 is not. If several marks
        // name the same type, the last one read decides.
        setting.overlapped = frame == mark[1] ? setting.serial < mark[0] : frame < mark[2];
      }
    }
  }
}

void ResolveOverlapGroups(GXOverlapSides& sides, GXBeautyOverlapRegistry& registry,
                          GXOverlapOutcome& out) {
  GXOverlapItems* H = sides.handle;
  GXOverlapItems* S = sides.packages;
  GXOverlapItems* W = out.overridden;
  GXOverlapItems* L = out.losers;
  for (int g = 1; g < kOverlapGroupCount; ++g) {
    int32_t lastWinnerPackage = 0;
    // From here on S[g] holds one item per type, in type order; the beaten items of other packages
    // are already in L[g].
    S[g] = PickOverlapWinners(S[g], L[g], &lastWinnerPackage);
    // With one side empty there is no conflict, so the winners are recorded as they are. The
    // registry is not touched and the group's earlier marks stay.
    if (H[g].empty() || S[g].empty()) {
      for (const OverlapItem& r : S[g])
        AppendOverlapRecord(out.records, r.publicType, r.strength, &r, r.mode);
      continue;
    }
    UpdateOverlapRegistry(registry, g, H[g], S[g], W[g], L[g]);
    std::set<int> covered;
    // An overridden setting is reported with the strength of the package item of its type. If the
    // packages have none, the type is reported at strength 0, with the package name of the first
    // winner.
    for (const OverlapItem& h : W[g]) {
      if (const OverlapItem* r = FirstOfType(S[g], h.publicType))
        AppendOverlapRecord(out.records, r->publicType, r->strength, r, r->mode);
      else
        AppendOverlapRecord(out.records, h.publicType, 0.0f, &S[g].front(), 0);
      covered.insert(h.publicType);
    }
    // Only losers from the last type's winning package count: if that is package 7, a lost item of
    // package 7 hides its type from the loop below, and one of package 3 does not.
    for (const OverlapItem& lost : L[g])
      if (lost.packageId == lastWinnerPackage) covered.insert(lost.publicType);
    for (const OverlapItem& r : S[g])
      if (!covered.count(r.publicType))
        AppendOverlapRecord(out.records, r.publicType, r.strength, &r, r.mode);
  }
}

// Uses the marks left by the last resolution, so a setting made since then is compared by its new
// frame and serial and can come out on top. The sticker engine must exist once groups 1 to 4 hold
// entries.
void GXEffectManager::applyOverlapMarks() {
  GXStickerManager* stickers = m_stickerManager.get();
  ApplyOverlapMarks(m_overlapRegistry, m_beautySettings,
                    [stickers](int32_t id) { return stickers->hasModule(id); });
}

void GXEffectManager::resolveBeautyOverlap() {
  GXOverlapSides sides;
  GXOverlapItems* H = sides.handle;
  GXOverlapItems* S = sides.packages;
  // ---- collect ----
  if (m_makeupManager) {
    // Makeup belongs to the application's side although a sticker engine holds it, so its stamps
    // are looked up by type. Each item is a copy; without a stamp it keeps the values it was
    // collected with.
    for (OverlapItem item : m_makeupManager->collectBeautyInfos()) {
      const auto stamp = m_makeupSettings.find(item.publicType);
      if (stamp != m_makeupSettings.end())
        StampOverlapItem(item, stamp->second, true);
      else
        DZ_LOGE("there is no makeup info of type %s", GetBeautyTypeName(item.publicType).c_str());
      H[kOverlapMakeupGroup].push_back(item);
    }
  }
  if (m_beautify)
    for (const auto& entry : m_beautySettings)
      H[OverlapGroupOf(entry.first)].push_back(HandleOverlapItem(entry.first, entry.second, 0));
  float styleLoaded = 0.0f;
  // The filter competes only if parameter 1 reads above 0; with no filter or a failed read,
  // styleLoaded keeps its 0 and group 6 stays empty on this side.
  if (m_filter && m_filter->getParam(1, &styleLoaded) == 0 && styleLoaded > 0.0f) {
    for (const auto& entry : m_filterSettings)
      H[kOverlapFilterGroup].push_back(HandleOverlapItem(kOverlapFilterType, entry.second, -1));
    if (m_filterSettings.empty()) DZ_LOGE("there is no filter info");
  }
  if (m_stickerManager) {
    // Package items are stamped by package id, and false preserves each module's own first frame.
    for (OverlapItem item : m_stickerManager->collectBeautyInfos()) {
      const auto stamp = m_packageSettings.find(item.packageId);
      if (stamp != m_packageSettings.end())
        StampOverlapItem(item, stamp->second, false);
      else
        DZ_LOGE("there is no sticker info of pkg_id %d", item.packageId);
      S[OverlapGroupOf(item.publicType)].push_back(item);
    }
  }
  m_overlappedBeauties.clear();
  // The flags are cleared here and set again by applyOverlapMarks from the marks that the
  // resolution below leaves.
  for (auto& entry : m_beautySettings) entry.second.overlapped = false;

  GXOverlapOutcome outcome;
  ResolveOverlapGroups(sides, m_overlapRegistry, outcome);
  m_overlappedBeauties = std::move(outcome.records);
  const GXOverlapItems* W = outcome.overridden;
  const GXOverlapItems* L = outcome.losers;

  // ---- suppression ----
  if (!W[kOverlapMakeupGroup].empty() && m_makeupManager)
    m_makeupManager->suppressModules(W[kOverlapMakeupGroup]);
  // The filter drops out as soon as one of its settings is overridden. Without filter items the
  // flag keeps its former value.
  if (!H[kOverlapFilterGroup].empty()) m_filterTakesPart = W[kOverlapFilterGroup].empty();
  // The losers are both the items beaten by another package and those beaten by the application or
  // newly registered.
  for (int g = 1; g < kOverlapGroupCount; ++g)
    if (!L[g].empty() && m_stickerManager) m_stickerManager->suppressModules(L[g]);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
