/*
 * Turns a package's JSON into transitions, each a set of conditions with targets, and tests them
 * against a frame's events to decide module state changes. Version 3 packages go through the
 * parser or get default 3D transitions, while older ones take the legacy route. Both need the
 * module map of the same package read, so the modules must be built first. The transitions share
 * one map under a recursive mutex. evaluate() groups the state snapshot by module and runs each
 * transition over it; the resulting changes are returned to the caller, not applied here.
 */
#include "effect/module/transition_manager.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "effect/module/effect_tables.h"
#include "effect/module/transition_parser.h"
#include "effect/module_version.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

std::atomic<int32_t> g_nextTransitionId{1};

constexpr uint64_t kFaceBits = 0xff;
constexpr uint64_t kFacePresentBit = 0x1;
constexpr uint64_t kFaceActionBits = kFaceBits & ~kFacePresentBit;
constexpr uint64_t kHandBits = 0x0030410000f6ff00ULL;
constexpr uint64_t kHandPresentBit = 0x100;
constexpr uint64_t kHandGestureBits = kHandBits & ~kHandPresentBit;
// Per kind of target: the bit of its presence and the bits of what it does.
constexpr struct {
  uint64_t present, actions;
} kPresentAndActions[] = {{kFacePresentBit, kFaceActionBits}, {kHandPresentBit, kHandGestureBits}};
// KindClass of this value is 1, since the face bits are tested first. Until a module condition
// sets a kind, a face event therefore records its own target, while a hand event records none.
constexpr uint64_t kNoKind = ~uint64_t{0};

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

struct Triggered {
  uint64_t kind;
  int32_t targetId;
};

}  // namespace

// Folds a mask to one value per kind so that masks can be compared by kind: 0x6 gives 1, 0x200
// gives 0x100, and a mask with both counts as face. Other masks come back unchanged and match only
// themselves.
uint64_t KindClass(uint64_t mask) {
  if (mask & kFaceBits) return 1;
  if (mask & kHandBits) return 0x100;
  return mask;
}

// A face action is only raised on a face that is there, and a gesture on a
// hand, so beside one the presence bit of its kind asks for nothing more.
// Kept (as an event of its own or a bit of the action's) it would wait for
// the face to arrive on the very frame of the action, or to leave on the
// frame the action ends: a part would show only for a face that came in
// acting. A hand never shows both, as it reports its gesture in place of
// its presence: a part waiting for both would never show. Every route
// builds its conditions here: legacy trigger keys (a tag adds the face
// bit), trigger strings and hand-built transitions.
void GXInsideTransition::addCondition(const GXTransitionCondition& condition) {
  GXTransitionCondition kept = condition;
  // Gathered before anything is dropped below, so triggerActionBits still reports a presence bit
  // that the stored condition no longer asks for.
  for (const GXEventPtr& e : kept.events)
    if (e && e->eventType() == GX_EVENT_HUMAN_ACTION)
      namedActions_ |= static_cast<const GXHumanActionEvent&>(*e).actionMask;
  // Appearing and vanishing are handled apart: a condition on an action appearing keeps its event
  // for the face vanishing.
  for (const auto& kind : kPresentAndActions)
    for (const bool appeared : {true, false}) {
      auto named = [appeared](const GXEventPtr& e, uint64_t bits) {
        if (!e || e->eventType() != GX_EVENT_HUMAN_ACTION) return false;
        const auto& h = static_cast<const GXHumanActionEvent&>(*e);
        return h.appeared == appeared && (h.actionMask & bits) != 0;
      };
      if (std::none_of(kept.events.begin(), kept.events.end(),
                       [&](const GXEventPtr& e) { return named(e, kind.actions); }))
        continue;
      GXEventList events;
      for (const GXEventPtr& e : kept.events) {
        if (!named(e, kind.present)) {
          events.push_back(e);
          continue;
        }
        const auto& h = static_cast<const GXHumanActionEvent&>(*e);
        // With events 0x1 and 0x2 the first leaves nothing and is dropped; a single 0x3 becomes
        // 0x2. The event is rebuilt, not edited, because the caller's condition shares it. The
        // list cannot end up empty here, as an event with an action bit keeps that bit.
        const uint64_t rest = h.actionMask & ~kind.present;
        if (rest != 0)
          events.push_back(std::make_shared<GXHumanActionEvent>(rest, h.targetId, appeared));
      }
      kept.events = std::move(events);
    }
  conditions_.push_back(std::move(kept));
}

void GXInsideTransition::addTarget(const GXTransitionTarget& target) {
  GXTransitionTarget copy = target;
  if (target.param) copy.param.reset(target.param->clone());
  targets_.push_back(std::move(copy));
}

// The frame's inputs, with the snapshot grouped by module once.
struct GXTransitionManager::Evaluation {
  const GXEventList& events;
  const std::vector<GXModuleStateInfo>& snapshot;
  // Positions in snapshot by module id, good only as long as the references above, that is for one
  // evaluate() call.
  std::unordered_map<int32_t, std::vector<size_t>> byModule;
};

GXTransitionManager::GXTransitionManager(ZipManager* zipManager)
    : zipManager_(zipManager), parser_(new GXTransitionParser(zipManager)) {}

GXTransitionManager::~GXTransitionManager() = default;

std::shared_ptr<GXInsideTransition> GXTransitionManager::createTransition() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto transition = std::make_shared<GXInsideTransition>(g_nextTransitionId.fetch_add(1), this);
  transitions_[transition->getId()] = transition;
  return transition;
}

size_t GXTransitionManager::size() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return transitions_.size();
}

std::shared_ptr<GXInsideTransition> GXTransitionManager::find(int32_t transitionId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto it = transitions_.find(transitionId);
  return it == transitions_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<GXInsideTransition>> GXTransitionManager::list() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::shared_ptr<GXInsideTransition>> all;
  for (const auto& entry : transitions_) all.push_back(entry.second);
  return all;
}

uint64_t GXTransitionManager::moduleDetectConfig(int32_t moduleId) const {
  // Without a package manager the answer is 0, which KindClass keeps as a class of its own,
  // neither face nor hand.
  return packageManager_ ? packageManager_->getModuleDetectConfig(moduleId) : 0;
}

void GXTransitionManager::addTriggerTransitions(int32_t moduleId, uint64_t bits,
                                                int32_t delayFrames, int32_t loops, bool stop) {
  // One event for each bit, and a condition needs all its events in one frame: bits 0x6 ask for
  // 0x2 and 0x4 together.
  GXTransitionCondition appear;
  for (int b = 0; b < 64; ++b)
    if (bits & (uint64_t{1} << b))
      appear.events.push_back(std::make_shared<GXHumanActionEvent>(uint64_t{1} << b, -1, true));
  // No trigger bits means one event with mask 0, not an empty list, which evaluateOne would treat
  // as a condition without events. Such an event is recorded with target -1, for every instance.
  if (bits == 0) appear.events.push_back(std::make_shared<GXHumanActionEvent>(0, -1, true));
  GXTransitionTarget play;
  play.moduleId = moduleId;
  play.state = GX_STATE_PLAYING;
  auto playing = std::make_shared<GXPlayingParam>();
  playing->delayFrames = delayFrames;
  playing->loopCount = loops;
  play.param = playing;
  const std::shared_ptr<GXInsideTransition> shown = createTransition();
  shown->addCondition(appear);
  shown->addTarget(play);
  // Without stop, nothing made here hides the module again when its trigger goes away.
  if (!stop) return;

  GXTransitionCondition vanish;
  vanish.moduleId = moduleId;
  vanish.preState = GX_STATE_PLAYING;
  for (int b = 0; b < 64; ++b) {
    // 0x10000 gets no vanish event, so for bits 0x10002 the end of 0x2 alone hides the playing
    // module.
    const uint64_t bit = uint64_t{1} << b;
    if ((bits & bit) && bit != 0x10000)
      vanish.events.push_back(std::make_shared<GXHumanActionEvent>(bit, -1, false));
  }
  GXTransitionTarget hide;
  hide.moduleId = moduleId;
  hide.state = GX_STATE_INVISIBLE;
  hide.param = std::make_shared<GXInvisibleParam>();
  const std::shared_ptr<GXInsideTransition> hidden = createTransition();
  hidden->addCondition(vanish);
  hidden->addTarget(hide);
}

std::vector<GXStateChange> GXTransitionManager::evaluate(
    const GXEventList& events, const std::vector<GXModuleStateInfo>& snapshot) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Evaluation frame{events, snapshot, {}};
  for (size_t i = 0; i < snapshot.size(); ++i) frame.byModule[snapshot[i].moduleId].push_back(i);
  std::vector<GXStateChange> changes;
  // Every transition sees the same snapshot, so a change decided by one is not visible to the
  // others within this call.
  for (const auto& entry : transitions_) evaluateOne(*entry.second, frame, changes);
  return changes;
}

// Conditions are tried in order as alternatives, and the first that holds fires the transition.
// Within one condition the module state and all its events must hold together. The matched targets
// and triggers gathered on the way decide which instances the changes apply to, and they carry
// over from one condition to the next.
void GXTransitionManager::evaluateOne(const GXInsideTransition& transition, Evaluation& frame,
                                      std::vector<GXStateChange>& changes) {
  uint64_t matchedKind = kNoKind;
  std::vector<int32_t> matchedTargets;
  std::vector<Triggered> triggered;
  // False after a condition whose events were not all seen; a later condition on state alone is
  // then skipped. It starts true, so a transition with only state conditions can fire.
  bool carried = true;

  // One condition event against one frame event; records what triggered.
  auto eventMatches = [&](const GXEvent& condition, const GXEvent& observed) {
    if (!condition.matches(&observed)) return false;
    if (observed.eventType() == GX_EVENT_HUMAN_ACTION) {
      const auto& e = static_cast<const GXHumanActionEvent&>(observed);
      // These two masks are recorded without a target: the -1 later reaches every instance.
      if (e.actionMask == 0 || e.actionMask == 0x10000) {
        triggered.push_back({e.actionMask, -1});
      } else if (KindClass(e.actionMask) == KindClass(matchedKind)) {
        // Same kind as the module condition: only targets it matched are recorded, yet the event
        // still counts as seen. With face 0 matched, an action on face 1 passes but adds no
        // trigger.
        if (matchedTargets.empty() || Contains(matchedTargets, e.targetId))
          triggered.push_back({e.actionMask, e.targetId});
      } else {
        // For another kind the event's target id says nothing about the module's instances, so the
        // matched targets are recorded instead: a hand gesture with a module matched at face 2
        // triggers for face 2.
        for (const int32_t t : matchedTargets) triggered.push_back({matchedKind, t});
      }
      return true;
    }
    if (observed.eventType() == GX_EVENT_ANIME) {
      const auto& c = static_cast<const GXAnimeEvent&>(condition);
      const auto& e = static_cast<const GXAnimeEvent&>(observed);
      // A condition that names a target leaves no trigger behind. One that names none is stricter
      // than for human actions: once targets are matched, an event of another target does not
      // count as seen.
      if (c.targetId != -1) return true;
      if (!matchedTargets.empty() && !Contains(matchedTargets, e.targetId)) return false;
      triggered.push_back({moduleDetectConfig(e.moduleId), e.targetId});
      return true;
    }
    return true;
  };

  bool fired = false;
  for (const GXTransitionCondition& condition : transition.conditions_) {
    if (condition.moduleId != -1) {
      bool satisfied = false;
      const auto group = frame.byModule.find(condition.moduleId);
      if (group != frame.byModule.end()) {
        // The loop goes on after the first match, so every instance in the wanted state adds its
        // target; the kind is that of the last one.
        for (const size_t index : group->second) {
          const GXModuleStateInfo& record = frame.snapshot[index];
          if (record.state != condition.preState) continue;
          if (condition.targetId >= 0 && condition.targetId != record.targetId) continue;
          satisfied = true;
          if (record.targetId >= 0) matchedTargets.push_back(record.targetId);
          matchedKind = record.positionType;
        }
      }
      if (!satisfied) continue;
    }
    if (!condition.events.empty()) {
      bool all = !frame.events.empty();
      for (const GXEventPtr& wanted : condition.events) {
        if (!all) break;
        bool seen = false;
        // No stop at the first hit: each frame event is tested, so two faces raising the same
        // action both land in triggered and can get a change each.
        for (const GXEventPtr& observed : frame.events)
          if (observed && eventMatches(*wanted, *observed)) seen = true;
        all = seen;
      }
      carried = all;
      if (!all) continue;
    } else if (!carried) {
      continue;
    }
    // Target -2 ties the events to the module's own instances: at least one trigger is needed, and
    // every trigger's target must be among those matched. Matched {0, 1} with a trigger on 1
    // passes; a trigger with target -1 does not.
    if (condition.moduleId >= 0 && condition.targetId == -2) {
      bool inside = !triggered.empty() && !matchedTargets.empty();
      for (const Triggered& t : triggered)
        if (!Contains(matchedTargets, t.targetId)) inside = false;
      if (!inside) {
        // The events did hold, so a following condition on state alone remains eligible.
        carried = true;
        continue;
      }
    }
    fired = true;
    break;
  }
  // The test for empty targets also keeps the modulo below from dividing by zero.
  if (!fired || transition.targets_.empty()) return;

  std::vector<const GXTransitionTarget*> picked;
  if (transition.randomShow_) {
    // The generator moves on only when a random transition fires, so frames without one do not
    // shift later picks.
    picked.push_back(&transition.targets_[picks_() % transition.targets_.size()]);
  } else {
    for (const GXTransitionTarget& target : transition.targets_) picked.push_back(&target);
  }
  for (const GXTransitionTarget* target : picked) {
    const uint64_t tk = KindClass(moduleDetectConfig(target->moduleId));
    // A copy for each change, so that changes made to one parameter reach neither the transition
    // nor the other changes.
    auto clone = [&] {
      return target->param ? std::shared_ptr<GXBaseParam>(target->param->clone()) : nullptr;
    };
    // A target of -1 follows the triggers, one change each: an action on faces 0 and 1 gives a
    // face module changes for 0 and 1. A module of another kind cannot use those ids and gets -1,
    // every instance.
    if (target->targetId == -1 && !triggered.empty()) {
      for (const Triggered& t : triggered)
        changes.push_back({target->moduleId, KindClass(t.kind) == tk ? t.targetId : -1,
                           target->state, clone()});
    } else {
      changes.push_back({target->moduleId, target->targetId, target->state, clone()});
    }
  }
}

uint64_t GXTransitionManager::triggerActionBits() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  uint64_t bits = 0;
  for (const auto& entry : transitions_) bits |= entry.second->namedActions_;
  return bits;
}

uint64_t GXTransitionManager::customEventBits() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The mask goes through uint32_t so that a set top bit cannot spread sign bits into the upper
  // half of the result.
  uint64_t bits = 0;
  for (const auto& entry : transitions_)
    for (const GXTransitionCondition& condition : entry.second->conditions_)
      for (const GXEventPtr& event : condition.events)
        if (event->eventType() == GX_EVENT_CUSTOM)
          bits |= static_cast<uint32_t>(static_cast<const GXCustomEvent&>(*event).customMask);
  return bits;
}

void GXTransitionManager::removeModuleTransitions(int32_t moduleId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto it = transitions_.begin(); it != transitions_.end();) {
    std::vector<GXTransitionTarget>& targets = it->second->targets_;
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [moduleId](const GXTransitionTarget& t) {
                                   return t.moduleId == moduleId;
                                 }),
                  targets.end());
    // A transition goes once its last target is gone, including one that had none to begin with.
    // Conditions that watch the module stay while other targets remain.
    it = targets.empty() ? transitions_.erase(it) : std::next(it);
  }
  restartPicksWhenEmpty();
}

int GXTransitionManager::removeTransition(int32_t transitionId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (transitions_.erase(transitionId) == 0) return -1;
  restartPicksWhenEmpty();
  return 0;
}

// Both callers already hold the mutex; this takes no lock itself.
void GXTransitionManager::restartPicksWhenEmpty() {
  // A handle left without transitions (its packages cleared or removed) is
  // a fresh handle again: a package added next picks as it would there.
  if (transitions_.empty()) picks_ = std::minstd_rand();
}

int GXTransitionManager::readPackageTransitions(const Json& package,
                                                const std::map<std::string, int32_t>& moduleMap,
                                                const std::string& packageName,
                                                const std::map<std::string, uint64_t>& detectMap) {
  // A filter-only package has no description and so no transitions, which is success rather than
  // an error.
  if (!package.is_object() || package.empty()) return 0;
  const std::string version = JsonHas(package, "version2") ? JsonString(package, "version2")
                                                           : JsonString(package, "version");
  if (version.empty()) {
    DZ_LOGE("parse json version error, version is EMPTY!");
    return -1;
  }
  if (ParseMajorVersion(version) >= 3) {
    const Json* description = nullptr;
    // Both spellings are accepted and the first with content wins. An empty list counts as none,
    // so the package falls back to the default 3D transitions.
    for (const char* key : {"transations", "transitions"}) {
      const Json& candidate = JsonMember(package, key);
      if (!candidate.is_null() && !candidate.empty()) {
        description = &candidate;
        break;
      }
    }
    if (description)
      parser_->parseJson(*description, version, *this, moduleMap, packageName, detectMap,
                         packageManager_);
    else
      readDefault3DTransitions(package, moduleMap, packageName, detectMap);
    return 0;
  }
  readLegacyTransitions(package, moduleMap, packageName, detectMap);
  return 0;
}

void GXTransitionManager::readLegacyTransitions(const Json& package,
                                                const std::map<std::string, int32_t>& moduleMap,
                                                const std::string& packageName,
                                                const std::map<std::string, uint64_t>& detectMap) {
  for (const std::string& section : LegacyPartSections()) {
    const Json& value = JsonMember(package, section);
    if (value.is_null() || value.empty()) continue;
    if (section == "faceMorph") {
      for (const Json& makeup : JsonArray(JsonMember(value, "makeups"))) {
        std::string name = JsonString(makeup, "name");
        // A makeup without a name goes by the last folder of its image path: "makeup/lips/" gives
        // "lips". A path without an inner slash gives an empty name.
        if (!JsonHas(makeup, "name")) {
          std::string path = JsonString(makeup, "imagePath");
          if (!path.empty() && path.back() == '/') path.pop_back();
          const size_t slash = path.rfind('/');
          name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        }
        const std::string key = packageName + "/" + name;
        const auto found = moduleMap.find(key);
        if (found == moduleMap.end()) {
          DZ_LOGE("faceMorp makeup name is invalid: %s", key.c_str());
          for (const auto& entry : moduleMap)
            DZ_LOGE("module name: %s, id: %d", entry.first.c_str(), entry.second);
          continue;
        }
        uint64_t bits = LegacyTriggerBits(JsonInt(makeup, "triggerType", 0),
                                          JsonInt(makeup, "triggerType2", 0));
        // Without a trigger the makeup shows as soon as a face is there.
        if (bits == 0) bits = 1;
        addTriggerTransitions(found->second, bits, JsonInt(makeup, "triggerDelay", 0),
                              JsonInt(makeup, "triggerLoop", 0),
                              JsonBool(makeup, "triggerStop", false));
      }
    } else if (section == "backgroundEdge") {
      parser_->parseJson(value, "__backgroundEdge", *this, moduleMap, packageName, detectMap,
                         packageManager_);
    } else if (section == "parts3d") {
      for (const char* list : {"modelList", "particleList", "shoesList", "wristList",
                               "catModelList", "dogModelList"})
        for (const Json& element : JsonArray(JsonMember(value, list)))
          read3DElement(element, moduleMap, packageName);
    } else {
      const Json& parts = JsonObject(value);
      for (auto it = parts.begin(); it != parts.end(); ++it)
        parser_->parseJson(*it, section + "/" + it.key(), *this, moduleMap, packageName,
                           detectMap, packageManager_);
    }
  }

  const Json deformations = ReadDeformations(zipManager_, packageName, package);
  for (size_t i = 0; i < deformations.size(); ++i) {
    const std::string key = packageName + "/deformation_" + std::to_string(i);
    const auto found = moduleMap.find(key);
    if (found == moduleMap.end()) {
      DZ_LOGE("deformation module id not found: %s", key.c_str());
      continue;
    }
    const Json& element = deformations[i];
    // Trigger keys may sit in an object of their own or directly in the element; the nested object
    // wins.
    const Json& keys =
        JsonHas(element, "showupTrigger") ? JsonMember(element, "showupTrigger") : element;
    int32_t type = JsonInt(keys, "triggerType", 0);
    if (type == 0) type = 1;
    addTriggerTransitions(found->second, LegacyTriggerBits(type, 0),
                          JsonInt(keys, "triggerDelay", 0), JsonInt(keys, "displayFrames", 0),
                          JsonBool(keys, "triggerStop", false));
  }

  if (JsonMember(package, "faceExchange").is_object()) {
    // Plays from the moment a face is present, and no transition made here hides it again.
    const auto found = moduleMap.find(packageName + "/faceExchange");
    if (found == moduleMap.end())
      DZ_LOGE("faceExchange module id not found, create transition failed.");
    else
      addTriggerTransitions(found->second, 1, 0, 0, false);
  }
}

void GXTransitionManager::read3DElement(const Json& element,
                                        const std::map<std::string, int32_t>& moduleMap,
                                        const std::string& packageName) {
  if (!JsonHas(element, "name") && !JsonHas(element, "fileName")) {
    DZ_LOGE("3D sticker name not found!");
    return;
  }
  const std::string key = packageName + "/" + Part3DName(element);
  const auto found = moduleMap.find(key);
  if (found == moduleMap.end()) {
    DZ_LOGE("3D module id not found: %s", key.c_str());
    return;
  }
  const Json& trigger = JsonMember(element, "showupTrigger");
  const int32_t type = JsonInt(trigger, "triggerType", 0);
  const int32_t type2 = JsonInt(trigger, "triggerType2", 0);
  uint64_t bits = 0;
  // Explicit trigger types win; the position is consulted only when both are 0. A position not
  // listed below leaves bits at 0 and so gets the event with mask 0.
  if (type != 0 || type2 != 0) {
    bits = LegacyTriggerBits(type, type2);
  } else {
    const std::string position = JsonString(element, "positionType");
    if (position.empty() || position == "FACE")
      bits = 0x1;
    else if (position == "HAND")
      bits = 0x1000;
    else if (position == "FOOT")
      bits = 0x800000000ULL;
    else if (position == "WRIST")
      bits = 0x8000000000000000ULL;
  }
  addTriggerTransitions(found->second, bits, JsonInt(trigger, "triggerDelay", 0),
                        JsonInt(trigger, "displayFrames", 0),
                        JsonBool(trigger, "triggerStop", false));
}

// A version-3 package that lists no transitions still shows its 3D models:
// each one plays as soon as the kind of target it follows is there (screen
// content from the first frame), as the trigger keys of older packages do.
void GXTransitionManager::readDefault3DTransitions(
    const Json& package, const std::map<std::string, int32_t>& moduleMap,
    const std::string& packageName, const std::map<std::string, uint64_t>& detectMap) {
  const Json& parts3d = JsonMember(package, "parts3d");
  if (!parts3d.is_object()) return;
  // Hides the file-level constant of the same name and holds the same value; a change to one has
  // to be made in both.
  constexpr uint64_t kHandBits = 0x30410000F6FF00ULL;
  for (const char* list : {"modelList", "particleList", "shoesList", "wristList",
                           "catModelList", "dogModelList"})
    for (const Json& element : JsonArray(JsonMember(parts3d, list))) {
      const std::string key = packageName + "/" + Part3DName(element);
      const auto found = moduleMap.find(key);
      if (found == moduleMap.end()) continue;  // the package reader logged it
      const auto detect = detectMap.find(key);
      // A key missing from detectMap counts as 0 and ends in the event with mask 0, the one for
      // content that follows no target.
      const uint64_t position = detect == detectMap.end() ? 0 : detect->second;
      // Face is tested first and wins. For a hand, all its hand bits are kept: 0x300 makes events
      // 0x100 and 0x200, and addCondition then drops 0x100 because a gesture is asked for as well.
      uint64_t bits = 0;
      if (position & 0xFF)
        bits = 0x1;
      else if (position & kHandBits)
        bits = position & kHandBits;
      else if (position & 0x800000000ULL)
        bits = 0x800000000ULL;
      else if (position & 0x8000000000000000ULL)
        bits = 0x8000000000000000ULL;
      addTriggerTransitions(found->second, bits, 0, 0, false);
    }
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
