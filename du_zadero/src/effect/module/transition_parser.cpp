/*
 * Turns the JSON of a sticker package into transitions held by a GXTransitionManager. From major
 * version 3 on, parseJson creates one transition per member of the object and fills it from the
 * texts of its conditions and targets. Below that, it folds the trigger fields of a single part
 * into one 64-bit mask, which addTriggerTransitions expands. Both paths resolve part names through
 * moduleMap under the key "packageName/part", so the modules must be entered there before parsing.
 * Unknown names are mostly logged and skipped, and the rest of the package still loads.
 */
#include "effect/module/transition_parser.h"

#include <algorithm>
#include <cfloat>
#include <unordered_map>

#include "du_zadero_human_action.h"
#include "effect/module_version.h"
#include "utils/log.h"
#include "utils/package/file_name_helpers.h"
#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// The -1 for an unknown key is also the value by which a condition says it has no state
// requirement.
int32_t FindModule(const std::map<std::string, int32_t>& moduleMap, const std::string& key) {
  const auto it = moduleMap.find(key);
  return it == moduleMap.end() ? -1 : it->second;
}

// Action word of an "A" term -> state; any other word is first_frame.
int32_t StateByAction(const std::string& action) {
  if (action == "play") return GX_STATE_PLAYING;
  if (action == "pause") return GX_STATE_PAUSED;
  if (action == "end") return GX_STATE_LAST_FRAME;
  if (action == "hide") return GX_STATE_INVISIBLE;
  return GX_STATE_FIRST_FRAME;
}

// Clamps first, because converting a double beyond the range of float is undefined behaviour. A
// NaN fails both comparisons and stays NaN.
float ToFloat(double v) {
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: 0b1010 becomes 0b1000,
// then 0, and n is 2.
int PopCount(uint32_t v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

}  // namespace

// The table is built once, on the first call. An unknown name gives 0, and parseTriggers still
// adds an event with that empty mask.
uint64_t TriggerBitsByName(const std::string& name) {
  static const std::unordered_map<std::string, uint64_t> table = [] {
    std::unordered_map<std::string, uint64_t> built;
    for (const du_zadero_trigger_name_t& entry : du_zadero_trigger_names)
      built.emplace(entry.name, entry.bit);
    return built;
  }();
  const auto it = table.find(name);
  if (it == table.end()) {
    DZ_LOGE("No known trigger for name: %s", name.c_str());
    return 0;
  }
  return it->second;
}

// Unknown or empty words mean invisible here, whereas StateByAction falls back to the first frame.
int32_t StateByName(const std::string& name) {
  if (name == "first_frame") return GX_STATE_FIRST_FRAME;
  if (name == "playing") return GX_STATE_PLAYING;
  if (name == "paused") return GX_STATE_PAUSED;
  if (name == "last_frame") return GX_STATE_LAST_FRAME;
  return GX_STATE_INVISIBLE;
}

// Puts triggerType in the low word and triggerType2 in the high word: (0x1, 0x2) gives
// 0x200000001. The low word is widened with its sign, so a negative triggerType sets all upper 32
// bits too; callers must clamp a -1 that means "absent".
uint64_t LegacyTriggerBits(int32_t triggerType, int32_t triggerType2) {
  return static_cast<uint64_t>(static_cast<int64_t>(triggerType)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(triggerType2)) << 32);
}

// Reads "part.state" or "part.state.target". With packageName "pkg", "hat.playing" requires module
// "pkg/hat" to be playing with target -2, while "hat.playing.0" asks for target 0 only. The fields
// are reset first, so a text of fewer than two pieces leaves a condition without state
// requirement.
void GXTransitionParser::parsePreState(const std::string& text, GXTransitionCondition& condition,
                                       const std::string& packageName,
                                       const std::map<std::string, int32_t>& moduleMap,
                                       const std::map<std::string, uint64_t>&) {
  const std::vector<std::string> parts = split_string(text, ".");
  condition.moduleId = -1;
  condition.targetId = -1;
  condition.preState = GX_STATE_INVISIBLE;
  if (parts.size() < 2) return;
  condition.moduleId = FindModule(moduleMap, packageName + "/" + parts[0]);
  condition.preState = StateByName(parts[1]);
  int target = -2;
  if (parts.size() >= 3) ParseIntText(parts[2], &target);
  condition.targetId = target;
}

// Appends one event per "&" term: "H.name.appear", "A.part.action" or "C.mask". A malformed term
// is logged and skipped while the others are kept, so the condition may end up with fewer events
// than the text has terms.
void GXTransitionParser::parseTriggers(const std::string& text, GXTransitionCondition& condition,
                                       const std::string& packageName,
                                       const std::map<std::string, int32_t>& moduleMap) {
  // This word stands for the whole text and is matched before splitting; it has no dot and would
  // otherwise be rejected as a term.
  if (text == "__HasPosition") {
    condition.events.push_back(std::make_shared<GXHumanActionEvent>(0x1, -1, true));
    return;
  }
  for (const std::string& term : split_string(text, "&")) {
    const std::vector<std::string> parts = split_string(term, ".");
    if (parts.size() < 2) {
      DZ_LOGE("trigger string error: %s", term.c_str());
      continue;
    }
    if (parts[0] == "H" && parts.size() == 3) {
      // Any third word other than "appear" makes the flag false.
      condition.events.push_back(std::make_shared<GXHumanActionEvent>(
          TriggerBitsByName(parts[1]), -1, parts[2] == "appear"));
    } else if (parts[0] == "A" && parts.size() == 3) {
      const auto found = moduleMap.find(packageName + "/" + parts[1]);
      if (found == moduleMap.end()) {
        DZ_LOGE("model name not found: %s", parts[1].c_str());
        continue;
      }
      condition.events.push_back(
          std::make_shared<GXAnimeEvent>(found->second, -1, StateByAction(parts[2])));
    } else if (parts[0] == "C" && parts.size() == 2) {
      int mask = 0;
      ParseIntText(parts[1], &mask);
      // This only warns: a mask of 6 has two bits set, is logged, and is still added unchanged.
      if (PopCount(static_cast<uint32_t>(mask)) >= 2)
        DZ_LOGE("the custom trigger has 2 or more bit in use, might cause unexpected behavior.");
      condition.events.push_back(std::make_shared<GXCustomEvent>(mask));
    } else {
      DZ_LOGE("invalid transition: %s", term.c_str());
    }
  }
}

// Fills target from one JSON object. If the part is unknown, target is left untouched, so its
// default moduleId of -1 tells parseJson to drop it. The state word selects the concrete parameter
// type, and each type takes only the frame counts it has a use for.
void GXTransitionParser::parseTargets(const Json& object, GXTransitionTarget& target,
                                      const std::string& packageName,
                                      const std::map<std::string, int32_t>& moduleMap,
                                      GXPackageManager* packageManager) {
  const std::string part = JsonString(object, "targetPart");
  const std::string state = JsonString(object, "targetState");
  int32_t delay = JsonInt(object, "delay", 0);
  double delayTime = JsonNumber(object, "delayTime", 0.0);
  const bool hasUseTime = JsonHas(object, "useTime");
  const bool useTime = JsonBool(object, "useTime", false);
  const int32_t loop = JsonInt(object, "loop", 0);
  const int32_t fading = JsonInt(object, "fadingFrame", 0);
  const int32_t lasting = JsonInt(object, "lastingFrame", 0);
  // An explicit useTime picks one unit and zeroes the other: delay 5 with delayTime 200 and
  // useTime true leaves 0 frames and 200. Without the key both values pass through.
  if (hasUseTime) {
    if (useTime)
      delay = 0;
    else
      delayTime = 0.0;
  }
  const std::string key = packageName + "/" + part;
  const auto found = moduleMap.find(key);
  if (found == moduleMap.end()) {
    DZ_LOGE("transition target not found: %s", key.c_str());
    DZ_LOGE("GXTransitionParser::parseTargets failed and return");
    return;
  }
  target.moduleId = found->second;
  target.targetId = -1;
  std::shared_ptr<GXBaseParam> param;
  if (state == "playing") {
    auto p = std::make_shared<GXPlayingParam>();
    p->fadingFrame = fading;
    p->loopCount = loop;
    target.state = GX_STATE_PLAYING;
    param = p;
  } else if (state == "first_frame") {
    auto p = std::make_shared<GXFirstFrameParam>();
    p->fadingFrame = fading;
    p->lastingFrame = lasting;
    target.state = GX_STATE_FIRST_FRAME;
    param = p;
  } else if (state == "last_frame") {
    auto p = std::make_shared<GXLastFrameParam>();
    p->lastingFrame = lasting;
    target.state = GX_STATE_LAST_FRAME;
    param = p;
  } else if (state == "paused") {
    auto p = std::make_shared<GXPauseParam>();
    p->pauseFrame = -1;
    p->lastingFrame = lasting;
    target.state = GX_STATE_PAUSED;
    param = p;
  } else if (state == "invisible") {
    auto p = std::make_shared<GXInvisibleParam>();
    p->fadingFrame = fading;
    target.state = GX_STATE_INVISIBLE;
    param = p;
  } else {
    target.param.reset();
    return;
  }
  // These fields belong to the common base, so they are set once for whichever type was built
  // above.
  param->delayFrames = delay;
  param->delayTime = ToFloat(delayTime);
  param->useTime = useTime;
  // Needs the module to be registered with the package manager already. With no manager or no such
  // module, a bare delay stays a frame count.
  GXInsideBaseModule* module = packageManager ? packageManager->getModule(target.moduleId) : nullptr;
  if (module && module->moduleType() == 0 && !hasUseTime) {
    // A bare "delay" of a 2D sticker counts milliseconds.
    param->useTime = true;
    // Replaces any delayTime read from the JSON: delay 500 gives useTime true and delayTime 500.
    // delayFrames keeps its 500 as well.
    param->delayTime = static_cast<float>(delay);
  }
  target.param = param;
}

// nameOrVersion is the version text for the newer format and the part name for the older one.
// Returns 0, or -4 when an older part is not in moduleMap.
int GXTransitionParser::parseJson(const Json& object, const std::string& nameOrVersion,
                                  GXTransitionManager& manager,
                                  const std::map<std::string, int32_t>& moduleMap,
                                  const std::string& packageName,
                                  const std::map<std::string, uint64_t>& detectMap,
                                  GXPackageManager* packageManager) {
  if (ParseMajorVersion(nameOrVersion) >= 3) {
    const Json& transitions = JsonObject(object);
    for (auto it = transitions.begin(); it != transitions.end(); ++it) {
      const Json& member = JsonObject(*it);
      // The transition enters the manager's map before it is filled, so it remains there even if
      // none of its targets resolve.
      const std::shared_ptr<GXInsideTransition> transition = manager.createTransition();
      transition->setRandomShow(JsonBool(member, "randomShow", false));
      const Json& conditions = JsonArray(JsonMember(member, "conditions"));
      auto addCondition = [&](const Json& source) {
        GXTransitionCondition condition;
        parsePreState(JsonString(source, "preState"), condition, packageName, moduleMap,
                      detectMap);
        parseTriggers(JsonString(source, "triggers"), condition, packageName, moduleMap);
        transition->addCondition(condition);
      };
      // Short form: without a filled "conditions" array the member itself is read as the single
      // condition. "targets" below works the same way.
      if (conditions.empty()) {
        addCondition(member);
      } else {
        for (const Json& element : conditions) addCondition(JsonObject(element));
      }
      const Json& targets = JsonArray(JsonMember(member, "targets"));
      auto addTarget = [&](const Json& source) {
        GXTransitionTarget target;
        parseTargets(source, target, packageName, moduleMap, packageManager);
        // Only targets are dropped for an unknown part; conditions are always added.
        if (target.moduleId >= 0) transition->addTarget(target);
      };
      if (targets.empty()) {
        addTarget(member);
      } else {
        for (const Json& element : targets) addTarget(JsonObject(element));
      }
    }
    return 0;
  }

  const std::string key = packageName + "/" + nameOrVersion;
  const auto found = moduleMap.find(key);
  if (found == moduleMap.end()) {
    DZ_LOGE("Part name not found: %s.", nameOrVersion.c_str());
    DZ_LOGE("GXTransitionParser::parseJson failed and return");
    return -4;
  }
  int32_t h = JsonInt(object, "triggerType", 0);
  int32_t high = JsonInt(object, "triggerType2", 0);
  const int32_t delay = JsonInt(object, "triggerDelay", 0);
  const int32_t loop = JsonInt(object, "triggerLoop", 0);
  bool stop = JsonBool(object, "triggerStop", false);
  const int32_t positionType = JsonInt(object, "positionType", -1);
  const std::string tag = JsonString(object, "tag");
  // With zPosition at 0 or more and no positionType, bit 0x1 joins whatever triggers are named.
  // With a positionType it is set only if h is 0 and one of the low three bits is present: 4 gives
  // 1, 8 gives 0.
  if (JsonHas(object, "zPosition") && JsonInt(JsonMember(object, "zPosition")) >= 0) {
    if (positionType < 0)
      h |= 0x1;
    else if (h == 0)
      h = (positionType & 0x7) != 0 ? 1 : 0;
  } else if (h == 0 && high == 0 && positionType > 0 && (positionType & 0x7) != 0) {
    // A part on a face that names no trigger plays on each face as it
    // appears, as the legacy makeup, deformation and 3D parts on faces do.
    // The first-frame event alone reached only the faces of that frame: a
    // face coming later never got its sticker, nor did any after a first
    // frame without faces.
    h = 0x1;
  }
  // Comes after the face rules, so a part that gained 0x1 there skips it. The clamp to 0 matters:
  // an absent positionType is -1, which would widen to all ones and select the entire hand group.
  if (h == 0 && high == 0) {
    // A part on a hand that names no trigger plays on each hand as it shows
    // the gesture the part follows, as the faces' parts do: the first-frame
    // event reached only the hands of that frame, so a hand raised later, or
    // one that left and came back, never got its sticker.
    const uint64_t follows =
        LegacyTriggerBits(std::max(positionType, 0), JsonInt(object, "positionType2", 0)) &
        DU_ZADERO_MASK_HAND_GROUP;
    // Split back into two words because the steps below still edit the low one; they are joined
    // again for the final call.
    h = static_cast<int32_t>(follows & 0xffffffffu);
    high = static_cast<int32_t>(follows >> 32);
  }
  if (!tag.empty()) h |= 0x1;
  // Drops 0x10000 when h holds other bits beside it: 0x10001 becomes 0x1, while 0x10000 alone
  // stays. It must follow the tag step, whose 0x1 counts as such a bit.
  if ((h & 0x10000) != 0 && h > 0x10000) h &= ~0x10000;
  // With 0x10000 as the whole low word and no tag, no hide transition is requested, whatever
  // triggerStop says.
  if (tag.empty() && h == 0x10000) stop = false;
  manager.addTriggerTransitions(found->second, LegacyTriggerBits(h, high), delay, loop, stop);
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
