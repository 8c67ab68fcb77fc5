/*
 * Turns the position keys of a 3D part into a target kind and detection bits, then keeps one
 * playback state per target seen. updateInstances creates the states from a detection result, and
 * update steps them, asks for render instances and erases the states that were not stepped. State
 * changes are listed as events, and the latest one per target is also kept in pendingEvents_.
 * Screen, background and sky content has no tracked target and uses key 0.
 */
#include "effect3d/inside_base3d_module.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "effect/module/package_manager.h"
#include "effect/module_version.h"
#include "effect/playback_params.h"
#include "effect3d/gx3d_package.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Changes A to Z only, so the result does not depend on the locale and other bytes pass through
// unchanged.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// FRONT falls to the default and gives 0, because content fixed to the screen needs no detection.
uint64_t BitsOfPositionType(int32_t type) {
  switch (type) {
    case FACE: return kFaceDetectBit;
    case HAND: return kHandDetectBits;
    case FRONT3D: return kBackgroundSegmentBit;
    case SKY: return kSkySegmentBit;
    case FOOT: return kFootDetectBit;
    case WRIST: return kWristDetectBit;
    default: return 0;
  }
}

// An int of the part as its 32 bits, so that a negative value stays in the
// low word.
uint32_t Uint32Of(const Json& object, const char* key) {
  return static_cast<uint32_t>(JsonInt(object, key, 0));
}

}  // namespace

void PositionFromTag(const std::string& tag, const Json& showupTrigger, int32_t& type,
                     uint64_t& bits) {
  struct TagRow {
    const char* tag;
    int32_t type;
  };
  static const TagRow kTags[] = {{"FACE", FACE},       {"HAND", HAND},   {"BODY", BODY},
                                 {"FRONT", FRONT},     {"FRONT3D", FRONT3D}, {"SKY", SKY},
                                 {"FOOT", FOOT},       {"WRIST", WRIST}};
  const std::string lowered = LowerAscii(tag);
  // FACE is 0, so -1 is what marks a tag that matched no row.
  type = -1;
  for (const TagRow& row : kTags)
    if (LowerAscii(row.tag) == lowered) {
      type = row.type;
      break;
    }
  // Both an unknown tag and BODY, which is in the table, end as FACE, so the bits below are those
  // of a face.
  if (type < 0) {
    DZ_LOGE("unkown align tag: %s, cast to #FACE#", tag.c_str());
    type = FACE;
  } else if (type == BODY) {
    DZ_LOGE("unkown postion type: %d, default to face", static_cast<int>(BODY));
    type = FACE;
  }
  bits = BitsOfPositionType(type);
  // A trigger replaces the general hand mask only if it shares a bit with it. For example
  // triggerType 256 (0x100) lies inside the mask, so bits becomes 0x100 alone; triggerType 1 does
  // not, and the full mask stays.
  if (type == HAND && showupTrigger.is_object() && !showupTrigger.empty()) {
    const uint64_t trigger = Uint32Of(showupTrigger, "triggerType");
    if ((trigger & kHandDetectBits) != 0) bits = trigger;
  }
}

uint64_t PositionBitsOf(const Json& part) {
  uint64_t bits = Uint32Of(part, "positionType");
  // The half goes through 32 unsigned bits before it is widened. A positionType2 of -2147483648
  // becomes 0x80000000 and, shifted, 0x8000000000000000, which is kWristDetectBit; sign extension
  // cannot spill into other bits.
  if (JsonHas(part, "positionType2")) bits |= uint64_t{Uint32Of(part, "positionType2")} << 32;
  return bits;
}

// The order of the tests decides when several kinds are set: 0x10001 holds the background and a
// face bit and gives FRONT3D. Bits that match no test, such as 0x1000000000 alone, are logged and
// treated as FACE.
int32_t PositionTypeOfBits(uint64_t bits) {
  if (bits == 0) return FRONT;
  if (bits & kBackgroundSegmentBit) return FRONT3D;
  if (bits & 0xFFULL) return FACE;
  if (bits & kHandDetectBits) return HAND;
  if (bits & kSkySegmentBit) return SKY;
  if (bits & kFootDetectBit) return FOOT;
  if (bits & kWristDetectBit) return WRIST;
  DZ_LOGE("unkown position bits: %lX, default to face", static_cast<unsigned long>(bits));
  return FACE;
}

// The resource manager works synchronously only if the package manager waits for material; without
// a package manager it is asynchronous.
GXInsideBase3DModule::GXInsideBase3DModule(ZipManager* zipManager,
                                           GXPackageManager* packageManager,
                                           const std::string& packageName)
    : GXInsideBaseModule(zipManager, packageManager),
      resources_(zipManager, packageName,
                 packageManager ? packageManager->getWaitingMaterialLoaded() : false) {}

GXInsideBase3DModule::~GXInsideBase3DModule() = default;

// The base reset runs first, so the value set here is the one that holds.
void GXInsideBase3DModule::resetDefaults(const std::string& packageVersion) {
  GXInsideBaseModule::resetDefaults(packageVersion);
  allowDiscardFrame_ = true;
}

// Fills the shared fields in the order later steps need them: name, tracking and position come
// before parse3DJson, which may read them. Its result is returned unchanged, and the remaining
// setup is done even when it is an error.
int GXInsideBase3DModule::parseJson(const Json& part, const std::string& packageVersion) {
  modelName_ = Part3DName(part);
  // Starts with all three tracks on (0x111), and a false value clears its own bit: "rotation":
  // false leaves 0x101. A missing key leaves its track on.
  transformTrack_ = TRACK_TRANSLATION | TRACK_ROTATION | TRACK_SCALE;
  const Json& track = JsonMember(part, "transformTrack");
  if (track.is_object()) {
    if (JsonHas(track, "translation")) {
      if (JsonBool(JsonMember(track, "translation")))
        transformTrack_ |= TRACK_TRANSLATION;
      else
        transformTrack_ &= ~TRACK_TRANSLATION;
    }
    if (JsonHas(track, "rotation") && !JsonBool(JsonMember(track, "rotation")))
      transformTrack_ &= ~TRACK_ROTATION;
    if (JsonHas(track, "scale") && !JsonBool(JsonMember(track, "scale")))
      transformTrack_ &= ~TRACK_SCALE;
  }
  needShadowMap_ = JsonInt(part, "needShadowMap", 0) > 0;
  // Before major version 3 "positionType" is a tag string; from 3 on it is a number holding the
  // low half of the detection bits.
  if (ParseMajorVersion(packageVersion) < 3) {
    PositionFromTag(JsonString(part, "positionType"), JsonMember(part, "showupTrigger"),
                    positionType_, positionBits_);
  } else {
    positionBits_ = PositionBitsOf(part);
    positionType_ = PositionTypeOfBits(positionBits_);
  }
  positionOcclusion_ = JsonBool(part, "positionOcclusion", true);
  // The derived parse may still add detection bits, as the sticker does for trousers, so it has to
  // run after positionBits_ is assigned.
  const int result = parse3DJson(part);
  setName(modelName_);
  resources_.setModuleName(modelName_);
  setRenderIndexRange(5000, 0);
  return result;
}

// Leaves package3D_ null when the link is null or is not a GX3DPackage.
void GXInsideBase3DModule::set3DPackage(GX3DPackageLink* package) {
  package3D_ = dynamic_cast<GX3DPackage*>(package);
}

GXModuleInstanceState GXInsideBase3DModule::makeInstanceState(int32_t key) {
  GXModuleInstanceState state;
  state.init(key, GX_STATE_INVISIBLE, 1);
  state.setActive(true);
  // Milliseconds per frame: a targetFPS_ of 25 gives 40. At or below kNoClockInterval the interval
  // is 0, which also keeps a zero rate out of the division.
  state.setFrameInterval(targetFPS_ > kNoClockInterval ? 1000.0f / targetFPS_ : 0.0f);
  state.setAllowDiscardFrame(allowDiscardFrame_);
  return state;
}

// Looks the key up first, so a target that is already tracked keeps its playback position.
GXModuleInstanceState& GXInsideBase3DModule::ensureState(int32_t key) {
  const auto it = instanceStates_.find(key);
  if (it != instanceStates_.end()) return it->second;
  return instanceStates_.emplace(key, makeInstanceState(key)).first->second;
}

void GXInsideBase3DModule::recordPending(int32_t key, const std::shared_ptr<GXAnimeEvent>& event) {
  if (event) pendingEvents_[key] = event;
}

// Adds states for targets in the result but does not remove those that have left; pruneStates does
// that at the end of update. The exception is a hand that is still present without the wanted
// action.
int GXInsideBase3DModule::updateInstances(const du_zadero_human_action_t* detection) {
  switch (positionType_) {
    case FRONT:
    case FRONT3D:
    case SKY:
      ensureState(0);
      return 0;
    default:
      break;
  }
  if (!detection) return 0;
  if (positionType_ == HAND) {
    if (!detection->p_hand) return 0;
    for (int i = 0; i < detection->hand_count; ++i) {
      const gx_hand_record_t& hand = detection->p_hand[i];
      // Every bit of positionBits_ must be present in the hand's action, not just one of them.
      if ((hand.hand_action & positionBits_) == positionBits_) {
        ensureState(hand.id);
      } else if (instanceStates_.count(hand.id)) {
        // A hand that drops the gesture loses its state at once.
        onTargetPruned(hand.id);
        pendingEvents_.erase(hand.id);
        // Must come before the erase, since it reads the state being removed.
        noteDropped(instanceStates_.at(hand.id));
        instanceStates_.erase(hand.id);
      }
    }
    return 0;
  }
  if (positionType_ == FOOT) {
    if (detection->p_feet)
      for (int i = 0; i < detection->feet_count; ++i) ensureState(detection->p_feet[i].id);
    return 0;
  }
  if (positionType_ == WRIST) {
    if (detection->p_wrist)
      for (int i = 0; i < detection->wrist_count; ++i) ensureState(detection->p_wrist[i].id);
    return 0;
  }
  if (detection->p_face) {
    // Faces beyond maxTargets_ get no state: with the limit at 10, a result of 12 faces uses the
    // first 10.
    const int n = std::min(detection->face_count, maxTargets_);
    for (int i = 0; i < n; ++i) ensureState(detection->p_face[i].face106.ID);
  }
  return 0;
}

// Returns null for a key without a state, so update ignores targets that updateInstances did not
// accept. An event appears only on some steps; when there is one, it goes to the caller's list and
// to the pending map.
GXModuleInstanceState* GXInsideBase3DModule::stepState(int32_t key, int32_t frameNumber,
                                                       float elapsedMs, GXEventList& events) {
  GXModuleInstanceState* state = findInstanceState(key);
  if (!state) return nullptr;
  if (std::shared_ptr<GXAnimeEvent> event = state->step(frameNumber, elapsedMs)) {
    noteStep(event, *state, events);
    recordPending(key, event);
  }
  return state;
}

void GXInsideBase3DModule::pruneStates(int32_t frameNumber) {
  // Walks a list of keys instead of the map, because entries are erased inside the loop.
  for (const int key : instanceStateKeys()) {
    const auto it = instanceStates_.find(key);
    // In frame 12 a state last stepped in frame 11 is erased, while one stepped in 12 stays.
    if (it == instanceStates_.end() || it->second.getLastFrameNumber() >= frameNumber) continue;
    // A returning target must not meet the events of its earlier visit.
    onTargetPruned(key);
    pendingEvents_.erase(key);
    noteDropped(it->second);
    instanceStates_.erase(key);
  }
}

int GXInsideBase3DModule::update(int32_t frameNumber, int32_t, int32_t,
                                 const du_zadero_human_action_t* detection, GXEventList& events,
                                 int32_t, float elapsedMs) {
  // A disabled module returns before pruning, so its states survive until it is enabled again.
  if (!enabled_) return 0;
  bool requestRender = true;
  // Steps one target and asks for a render instance only while its state is visible.
  auto visit = [&](int32_t key) {
    GXModuleInstanceState* state = stepState(key, frameNumber, elapsedMs, events);
    if (state && requestRender && state->isVisible() && packageManager_)
      packageManager_->ensureRenderInstance(this, key);
  };
  switch (positionType_) {
    case FRONT:
    case FRONT3D:
    case SKY:
      visit(0);
      break;
    case HAND:
      if (detection && detection->p_hand)
        for (int i = 0; i < detection->hand_count; ++i) visit(detection->p_hand[i].id);
      break;
    case FOOT:
      if (detection && detection->p_feet)
        for (int i = 0; i < detection->feet_count; ++i) visit(detection->p_feet[i].id);
      break;
    case WRIST:
      if (detection && detection->p_wrist)
        for (int i = 0; i < detection->wrist_count; ++i) visit(detection->p_wrist[i].id);
      break;
    default:
      if (detection && detection->p_face) {
        const int n = std::min(detection->face_count, maxTargets_);
        for (int i = 0; i < n; ++i) {
          visit(detection->p_face[i].face106.ID);
          // An avatar follows the first face of the result only.
          if (moduleType() == 9) requestRender = false;
        }
      }
      break;
  }
  // Has to follow all visits, as a state not yet stepped in this frame would count as gone.
  pruneStates(frameNumber);
  return 0;
}

// A negative targetId addresses the states that exist now; any other id gets a state first if it
// has none, so a change can arrive before the target is detected.
int GXInsideBase3DModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                           GXEventList& events, int32_t targetId) {
  std::vector<int> keys;
  if (targetId < 0) {
    keys = instanceStateKeys();
  } else {
    ensureState(targetId);
    keys.push_back(targetId);
  }
  for (const int key : keys) {
    GXModuleInstanceState* instance = findInstanceState(key);
    if (!instance) continue;
    // The list may already hold events of other targets, so growth is what shows that this call
    // added one. Only the last event becomes pending, and recordPending ignores it if the cast
    // gives null.
    const size_t before = events.size();
    applyStateToInstance(state, param, frameCount(), events, *instance);
    if (events.size() > before)
      recordPending(instance->getTargetId(),
                    std::dynamic_pointer_cast<GXAnimeEvent>(events.back()));
  }
  return 0;
}

// Only a maximum of exactly 1 counts as not looping; a key without a state gives false.
bool GXInsideBase3DModule::isLooping(int32_t key) {
  const GXModuleInstanceState* state = findInstanceState(key);
  return state && state->getMaxLoops() != 1;
}

void GXInsideBase3DModule::onEngineAnimationEvent(const int32_t* targetKey, int32_t kind,
                                                  GXInsideBase3DModule* module) {
  if (kind != 3 || !targetKey || !module) return;
  GXFirstFrameParam param;
  // The list is thrown away, but setInstanceState still records the event as pending, so the
  // renderer can pick it up.
  GXEventList scratch;
  module->setInstanceState(GX_STATE_FIRST_FRAME, &param, scratch, *targetKey);
}

// A missing or rejected value leaves projectionType_ as it was, which is 1 until a part sets it.
void GXInsideBase3DModule::readProjectionType(const Json& part) {
  if (!JsonHas(part, "projectionType")) return;
  const int32_t type = JsonInt(JsonMember(part, "projectionType"));
  if (type == 0 || type == 1)
    projectionType_ = type;
  else
    DZ_LOGE("unsupported projection type in json. Use perjective instead.");
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
