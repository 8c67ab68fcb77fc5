// Reads transition descriptions into transitions: the "transitions" object of
// packages of version 3 and above, and the trigger keys of the parts of older
// packages. Also the trigger-string grammar: "H.<trigger>.<appear|...>",
// "A.<part>.<action>" and "C.<bits>" terms joined by "&".
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "effect/module/json_read.h"
#include "effect/module/transition_manager.h"

namespace dovoradad {

class ZipManager;

namespace ar {
namespace effect {

// The detection bits of a trigger name; 0 (logged) for an unknown name.
uint64_t TriggerBitsByName(const std::string& name);
// State number of a transition description's state name; 5 for any other.
int32_t StateByName(const std::string& name);

class GXTransitionParser {
 public:
  explicit GXTransitionParser(ZipManager* zipManager) : zipManager_(zipManager) {}

  // `nameOrVersion` is the package version (version 3 and above: `object` is
  // the transitions object) or a section-qualified part name (older
  // packages: `object` is the part). 0, or -4 for a part missing from the
  // module map.
  int parseJson(const Json& object, const std::string& nameOrVersion, GXTransitionManager& manager,
                const std::map<std::string, int32_t>& moduleMap, const std::string& packageName,
                const std::map<std::string, uint64_t>& detectMap, GXPackageManager* packageManager);
  void parseTargets(const Json& object, GXTransitionTarget& target, const std::string& packageName,
                    const std::map<std::string, int32_t>& moduleMap,
                    GXPackageManager* packageManager);
  void parsePreState(const std::string& text, GXTransitionCondition& condition,
                     const std::string& packageName,
                     const std::map<std::string, int32_t>& moduleMap,
                     const std::map<std::string, uint64_t>& detectMap);
  void parseTriggers(const std::string& text, GXTransitionCondition& condition,
                     const std::string& packageName,
                     const std::map<std::string, int32_t>& moduleMap);

 private:
  [[maybe_unused]] ZipManager* zipManager_;
};

// Bits of the legacy trigger keys: triggerType sign-extended, triggerType2
// in the high word.
uint64_t LegacyTriggerBits(int32_t triggerType, int32_t triggerType2);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
