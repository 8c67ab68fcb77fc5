// The 2D sticker's targets and playback: one record per target follows the
// detection, transitions change a record's state (now or after a delay), and
// every frame steps each record along its sequence by the clock.
#include <algorithm>
#include <cmath>
#include <set>

#include "dz/saturate.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "gl/blend_mode.h"
#include "sticker2d/sticker2d_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

int32_t StickerClampInt(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// A frame is due a fifth of an interval early, so that a caller's jitter
// around the frame's time does not hold it back a whole caller frame.
constexpr double kStickerEarlyFraction = 0.2;

// Frames due after `elapsedMs` at `interval` ms per frame; an interval that is
// not positive advances nothing.
int32_t StickerFramesDue(double elapsedMs, double interval) {
  if (!(interval > 0.0) || !std::isfinite(interval)) return 0;
  return dz::saturate_f64_to_i32(
      std::floor(std::max(elapsedMs, 0.0) / interval + kStickerEarlyFraction));
}

// The frames a record has gone through in its state, as the clock counts them.
double StickerStepsTaken(const GX2DStickerInstanceState& record, int32_t holdFrames) {
  const int64_t steps = record.state == GX_STATE_PLAYING
                            ? record.frameIndex
                            : static_cast<int64_t>(holdFrames) - record.holdCounter;
  return static_cast<double>(std::max<int64_t>(steps, 0));
}

// The time base of the loop a playing record has wrapped into, `loops`
// loops on from `start`. On schedule (the frame `frame` is the one due by
// that base) the base stays on it: re-basing on the update that caught the
// wrap would shift every loop by the caller's frame period, and the
// sequence would drift off the clock loop by loop. Off schedule (kept
// frames behind the clock, a jump over many loops whose frames due passed
// the index range) the loop counts on from the frame it lands on.
double LoopTimeBase(double start, double now, double interval, int32_t count, int64_t loops,
                    int32_t frame) {
  const double scheduled = start + interval * static_cast<double>(count) * static_cast<double>(loops);
  if (std::isfinite(scheduled) && now >= scheduled - kStickerEarlyFraction * interval &&
      StickerFramesDue(now - scheduled, interval) == frame)
    return scheduled;
  return now - interval * frame;
}

std::vector<int32_t> StickerRecordIds(const std::map<int32_t, GX2DStickerInstanceState>& records) {
  std::vector<int32_t> ids;
  ids.reserve(records.size());
  for (const auto& entry : records) ids.push_back(entry.first);
  return ids;
}

}  // namespace

double GXInside2DStickerModule::nowMs() const {
  return packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0;
}

double GXInside2DStickerModule::frameIntervalMs() const {
  const double interval = 1000.0 / static_cast<double>(targetFPS_);
  return interval > 0.0 && std::isfinite(interval) ? interval : 0.0;
}

GX2DStickerInstanceState* GXInside2DStickerModule::findRecord(int32_t targetId) {
  const auto it = records_.find(targetId);
  return it == records_.end() ? nullptr : &it->second;
}

// ---- target selection ----

void GXInside2DStickerModule::dropRecord(std::map<int32_t, GX2DStickerInstanceState>::iterator it) {
  const int32_t state = it->second.state, frame = it->second.frameIndex, id = it->second.targetId;
  records_.erase(it);
  if (state != GX_STATE_INVISIBLE)
    invokeStateCallback(moduleId_, GX_STATE_INVISIBLE, frame, id, positionTypeMask_);
}

void GXInside2DStickerModule::setGroupMember(int32_t id, int index) {
  int slot = index;
  if (groupSize_ != 0) slot = groupSize_ == -1 ? 0 : index % groupSize_;
  records_.emplace(id, GX2DStickerInstanceState(id)).first->second.groupMember = groupIndex_ == slot;
}

void GXInside2DStickerModule::setCacheDepth() {
  if (zipManager_ && zipManager_->GetDecodeMode() == 2 && !framesHeldByRenderer_) {
    for (auto& entry : records_) entry.second.texture.reset();
    framesHeldByRenderer_ = true;
    if (imageCache_) imageCache_->setCacheCount(0);
    return;
  }
  if (imageCache_)
    imageCache_->setCacheCount(framesHeldByRenderer_ ? 0 : StickerClampInt(4 * static_cast<int64_t>(records_.size())));
}

int GXInside2DStickerModule::updateInstances(const du_zadero_human_action_t* detection) {
  if (animal_ || !enabled_) return 0;
  // A group spread over the faces: the engine notes that the faces count.
  if (groupSize_ > 1 && packageManager_) packageManager_->setFaceCountChanged();
  const uint64_t mask = positionTypeMask_;
  if (mask & 7) {
    std::set<int32_t> left;
    for (const auto& entry : records_) left.insert(entry.first);
    for (int i = 0; detection && detection->p_face && i < detection->face_count; ++i) {
      const int32_t id = detection->p_face[i].face106.ID;
      if (!left.erase(id)) records_.emplace(id, GX2DStickerInstanceState(id));
      setGroupMember(id, i);
    }
    for (const int32_t id : left)
      if (records_.count(id)) dropRecord(records_.find(id));
  } else if (mask & kStickerHandGestureBits) {
    std::set<int32_t> left;
    for (const auto& entry : records_) left.insert(entry.first);
    for (int i = 0; detection && detection->p_hand && i < detection->hand_count; ++i) {
      const gx_hand_record_t& hand = detection->p_hand[i];
      if (hand.hand_action == mask) {
        if (!left.erase(hand.id)) records_.emplace(hand.id, GX2DStickerInstanceState(hand.id));
      } else if (left.erase(hand.id)) {
        records_.erase(hand.id);
      }
      setGroupMember(hand.id, i);
    }
    for (const int32_t id : left)
      if (records_.count(id)) dropRecord(records_.find(id));
  } else if (!records_.count(0)) {
    records_.emplace(0, GX2DStickerInstanceState(0));
  }
  setCacheDepth();
  return 0;
}

void GXInside2DStickerModule::setStickerList(const std::vector<du_zadero_face_t>& faces) {
  std::vector<du_zadero_106_t> records;
  records.reserve(faces.size());
  for (const du_zadero_face_t& face : faces) records.push_back(face.face106);
  syncAnimalTargets(records);
}

void GXInside2DStickerModule::syncAnimalTargets(const std::vector<du_zadero_106_t>& faces) {
  if (!animal_ || !enabled_) return;
  animalFaces_ = faces;
  std::set<int32_t> present;
  for (const du_zadero_106_t& face : faces) {
    present.insert(face.ID);
    if (!records_.count(face.ID) && AnimalTypeFromId(face.ID) == positionTypeMask_)
      records_.emplace(face.ID, GX2DStickerInstanceState(face.ID));
  }
  for (const int32_t id : StickerRecordIds(records_)) {
    if (present.count(id)) continue;
    const auto it = records_.find(id);
    if (it == records_.end()) continue;
    if (it->second.state != GX_STATE_INVISIBLE) {
      pendingEvents_.push_back(std::make_shared<GXAnimeEvent>(moduleId_, -1, GX_STATE_INVISIBLE));
      invokeStateCallback(moduleId_, GX_STATE_INVISIBLE, it->second.frameIndex, id,
                          positionTypeMask_);
    }
    records_.erase(id);
  }
}

// ---- state changes ----

bool GXInside2DStickerModule::applyTransition(int32_t state, const GXBaseParam* param,
                                              GX2DStickerInstanceState& record) {
  const double now = nowMs();
  // 1. A pending change to another state is dropped.
  if (record.pending.param) {
    if (record.pending.state != state) record.pending.clear();
  } else if (state == record.state || !record.groupMember) {
    return false;
  }
  if (param) {
    // 3. Deferred change.
    if (param->delayFrames > 0 || (param->useTime && param->delayTime > 0.0f)) {
      if (!record.pending.param) record.pending.schedule(state, param, now);
      return false;
    }
    // 4. The state's values.
    const int32_t b = ParamFirstValue(*param), c = ParamSecondValue(*param);
    switch (state) {
      case GX_STATE_FIRST_FRAME:
        fadeLength_ = record.fadeLength = b;
        record.fadeCounter = 1;
        if (b >= 1) record.fadeOut = false;
        holdFrames_ = record.holdCounter = c;
        break;
      case GX_STATE_PLAYING:
        fadeLength_ = record.fadeLength = b;
        record.fadeCounter = 1;
        loopCount_ = c;
        record.loopCounter = 0;
        if (b >= 1) record.fadeOut = false;
        break;
      case GX_STATE_PAUSED:
        pauseFrame_ = b;
        holdFrames_ = record.holdCounter = c;
        break;
      case GX_STATE_LAST_FRAME:
        holdFrames_ = record.holdCounter = b;
        break;
      case GX_STATE_INVISIBLE:
        fadeLength_ = record.fadeLength = b;
        if (b > 0) {
          // A fade-out: count down, then turn invisible after b frames.
          if (record.fadeCounter > 0) return false;
          record.fadeCounter = b;
          record.fadeOut = true;
          if (!record.pending.param) {
            GXInvisibleParam after(b, param->delayTime, param->useTime);
            after.fadingFrame = 0;
            record.pending.schedule(GX_STATE_INVISIBLE, &after, now);
          }
          return false;
        }
        break;
      default:
        break;
    }
  }
  // 5. Switch; leaving the pause keeps the time base of the paused frame.
  const bool leavingPause = record.state == GX_STATE_PAUSED && state != GX_STATE_PAUSED;
  record.previousState = record.state;
  record.state = state;
  record.stateStart = leavingPause ? now - frameIntervalMs() * record.frameIndex : now;
  return true;
}

void GXInside2DStickerModule::sendChange(GX2DStickerInstanceState& record, int32_t key,
                                         int32_t state, GXEventList& events) {
  events.push_back(std::make_shared<GXAnimeEvent>(moduleId_, animal_ ? -1 : key, state));
  invokeStateCallback(moduleId_, state, record.frameIndex, key, positionTypeMask_);
}

int GXInside2DStickerModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                              GXEventList& events, int32_t targetId) {
  if (targetId >= 100000 && !animal_) return 0;
  const uint64_t mask = positionTypeMask_;
  const int32_t key = (mask == 0 || ((mask & kStickerWholeFrameMask) && !(mask & 7))) ? 0 : targetId;
  GX2DStickerInstanceState* record = targetId != -1 ? findRecord(key) : nullptr;
  if (record) {
    if (!applyTransition(state, param, *record)) return 0;
    if (state >= 1 && state <= 4) record->endReported = false;
    if (!(state == GX_STATE_INVISIBLE && record->endReported))
      sendChange(*record, key, state, events);
    else if (record->previousState != GX_STATE_INVISIBLE)
      // The last loop's end event went out ahead, on its last frame, for the
      // transitions; the application hears the stop as the part stops.
      invokeStateCallback(moduleId_, state, record->frameIndex, key, positionTypeMask_);
    if (state == GX_STATE_INVISIBLE && (record = findRecord(key))) record->endReported = true;
    return 0;
  }
  // A change for one target without a record (its face or hand left this
  // frame) changes nothing, as in the other modules: spread over every
  // record it would reach the targets that stayed or came, such as a face
  // that took the place of the one whose action ended.
  if (targetId != -1) return 0;
  const int32_t reported = std::min(std::max(state, 1), 5);
  for (const int32_t id : StickerRecordIds(records_)) {
    GX2DStickerInstanceState* each = findRecord(id);
    if (!each || !each->groupMember) continue;
    if (applyTransition(state, param, *each)) sendChange(*each, id, reported, events);
  }
  return 0;
}

void GXInside2DStickerModule::resetStates() {
  ResetStops stops;
  for (auto& entry : records_) {
    GX2DStickerInstanceState& record = entry.second;
    if (record.state == GX_STATE_INVISIBLE && !record.pending.param) continue;
    if (record.state != GX_STATE_INVISIBLE) stops.emplace_back(record.frameIndex, record.targetId);
    record.resetToInvisible();
    record.state = record.previousState = GX_STATE_INVISIBLE;
    record.pending.clear();
  }
  reportResetStops(stops, positionTypeMask_);
}

std::vector<GXModuleStateInfo> GXInside2DStickerModule::getInstanceStates() {
  std::vector<GXModuleStateInfo> states;
  for (const auto& entry : records_)
    states.push_back({moduleId_, entry.second.targetId, entry.second.state, positionTypeMask_});
  if (records_.empty()) states.push_back({moduleId_, 0, GX_STATE_INVISIBLE, 0});
  for (const int32_t id : hiddenTargets_) states.push_back({moduleId_, id, GX_STATE_INVISIBLE, 0});
  return states;
}

uint64_t GXInside2DStickerModule::detectConfig() {
  if (animal_) return 0;
  if (positionTypeMask_ & 7) return (positionTypeMask_ & ~uint64_t{7}) | 1;
  return positionTypeMask_;
}

uint64_t GXInside2DStickerModule::animalDetectConfig() { return animal_ ? positionTypeMask_ : 0; }

// ---- per frame ----

bool GXInside2DStickerModule::frameReady(int32_t frame, bool sheetAndCacheOnly) const {
  if (tileSheet_) return sheetImage_ != nullptr;
  const bool loaded =
      frame >= 0 && static_cast<size_t>(frame) < loadedFrames_.size() && loadedFrames_[frame];
  if (compressed_ && !sheetAndCacheOnly) return loaded;
  if (imageCache_ && imageCache_->isImageReady(frame)) return true;
  return !sheetAndCacheOnly && loaded;
}

bool GXInside2DStickerModule::pendingWaits(const GX2DStickerInstanceState& record) const {
  const GXBaseParam* p = record.pending.param.get();
  if (!p) return false;
  if (!p->useTime) return p->delayFrames >= 0;
  if (p->delayFrames > 0) return true;
  if (!(p->delayTime >= 0.001f)) return false;
  const double start = record.pending.startTime;
  return !(p->delayTime < nowMs() - start);
}

void GXInside2DStickerModule::stepRecord(GX2DStickerInstanceState& record, bool advance,
                                         int32_t step, int32_t count, GXEventList& events) {
  const int32_t d = record.fadeOut ? -1 : 1;
  const int32_t id = record.targetId;
  const bool legacy = legacyPackage_;
  switch (record.state) {
    case GX_STATE_PLAYING: {
      int64_t o = advance ? step : 0;
      if (record.frameIndex >= 0 && advance && !allowDiscardFrame_)
        o = frameReady(record.frameIndex, false) ? step : 0;
      // Past the cached images a sequence keeps moving one frame per update
      // (a tile sheet counts its tiles, not cached images).
      if (!legacy && !tileSheet_ && imageCache_ && record.frameIndex >= imageCache_->size()) o = 1;
      const int64_t l = record.frameIndex < 0 ? 1 : o;
      const int64_t m = static_cast<int64_t>(record.frameIndex) + l;
      if (m < count) {
        record.frameIndex = static_cast<int32_t>(m);
        record.fadeCounter = StickerClampInt(
            std::min<int64_t>(record.fadeLength, record.fadeCounter + l * d));
      } else {
        record.wrap = true;
        // A jump over several loops (a long pause with frames discarded)
        // counts each loop it passed, so a part of a few loops ends when the
        // clock says its loops are over.
        const int64_t loops = count > 0 ? std::max<int64_t>(m / count, 1) : 1;
        if (loopCount_ < 1 || record.loopCounter + loops < loopCount_) {
          record.loopCounter = StickerClampInt(record.loopCounter + loops);
        } else {
          record.loopCounter = 0;
          GXInvisibleParam hide;
          setInstanceState(GX_STATE_INVISIBLE, &hide, events, id);
        }
        if (count > 0) {
          record.frameIndex = static_cast<int32_t>(m % count);
          record.stateStart = LoopTimeBase(record.stateStart, nowMs(), frameIntervalMs(),
                                           count, m / count, record.frameIndex);
          record.wrap = false;
        }
      }
      if (record.frameIndex == 0 && record.wrap) {
        record.stateStart = nowMs();
        record.wrap = false;
      }
      if (record.state != GX_STATE_INVISIBLE && record.frameIndex == count - 1 &&
          int64_t{record.loopCounter} + 1 == loopCount_ && !record.endReported) {
        events.push_back(std::make_shared<GXAnimeEvent>(moduleId_, id, GX_STATE_INVISIBLE));
        record.endReported = true;
      }
      break;
    }
    case GX_STATE_PAUSED:
    case GX_STATE_LAST_FRAME: {
      const bool paused = record.state == GX_STATE_PAUSED;
      if (paused && record.frameIndex == -1) record.frameIndex = 0;
      if (!paused) record.frameIndex = count - 1;
      int64_t e = advance ? step : 0;
      if (legacy && (paused ? record.frameIndex >= 0 : count > 0))
        e = frameReady(record.frameIndex, true) ? step : 0;
      if (record.holdCounter == 1 && (paused || !legacy)) e = 1;
      record.holdCounter = StickerClampInt(record.holdCounter - e);
      if (record.holdCounter > 0 || holdFrames_ < 1) {
        record.fadeCounter = StickerClampInt(std::max<int64_t>(0, record.fadeCounter + e * d));
      } else {
        record.holdCounter = 0;
        if (paused) {
          GXPlayingParam play;
          setInstanceState(GX_STATE_PLAYING, &play, events, id);
        } else {
          GXInvisibleParam hide;
          setInstanceState(GX_STATE_INVISIBLE, &hide, events, id);
        }
      }
      break;
    }
    case GX_STATE_FIRST_FRAME: {
      record.frameIndex = 0;
      int64_t g = advance ? step : 0;
      if (legacy) g = frameReady(0, false) ? step : 0;
      if (record.holdCounter == 1 && !legacy) g = 1;
      if (record.holdCounter - g > 0 || holdFrames_ < 1) {
        record.holdCounter = StickerClampInt(record.holdCounter - g);
        record.fadeCounter = StickerClampInt(
            std::min<int64_t>(record.fadeLength, record.fadeCounter + g * d));
      } else {
        record.holdCounter = 0;
        record.frameIndex = 1;
        GXPlayingParam play;
        setInstanceState(GX_STATE_PLAYING, &play, events, id);
      }
      break;
    }
    default:
      break;
  }
}

int GXInside2DStickerModule::update(int32_t, int32_t width, int32_t height,
                                    const du_zadero_human_action_t* detection,
                                    GXEventList& events, int32_t rotation, float) {
  // 1. Frame geometry.
  const int32_t count = tileSheet_ ? tileCount_ : (imageCache_ ? imageCache_->size() : 0);
  setFrameGeometry(width, height, ((rotation % 4) + 4) % 4);
  if ((positionTypeMask_ & kStickerWholeFrameMask) && width > 0 && height > 0)
    fullFrameAspect_ = frameRotation_ % 2 ? static_cast<float>(width) / height
                                          : static_cast<float>(height) / width;
  // 2. Events waiting for a list.
  events.insert(events.end(), pendingEvents_.begin(), pendingEvents_.end());
  pendingEvents_.clear();
  if (records_.empty()) return 0;
  // 3. Clock.
  const double now = nowMs();
  bool legacyAdvance = false;
  double interval = frameIntervalMs();
  if (legacyPackage_) {
    const float minInterval = packageManager_ ? packageManager_->getMinInterval() : 0.0f;
    interval = minInterval > 0.0f ? minInterval : 40.0;
    // The first update, and a clock that went back (a camera restart), step
    // on from now rather than waiting for the old time to come round again.
    if (!(now >= legacyFrameTime_)) legacyFrameTime_ = now;
    // A step is due 0.8 of an interval after the last one was due: counted
    // from the update that made it, every caller frame longer than 0.8 of
    // the interval stepped (a 30 Hz camera showed a 40 ms sequence at 33 ms
    // a frame).
    if ((now - legacyFrameTime_) / interval >= 0.8) {
      legacyFrameTime_ = NextStepDue(legacyFrameTime_, now, interval);
      legacyAdvance = true;
    }
  }
  // 4-5. Each record.
  hiddenTargets_.clear();
  const bool batched = useInstancedBatch();
  for (const int32_t id : StickerRecordIds(records_)) {
    GX2DStickerInstanceState* record = findRecord(id);
    if (!record) continue;
    // A clock that went back: the record keeps its frame and counts on from
    // now, and a waiting change counts its delay from now.
    // (A loop's base may lie up to the early fraction ahead: its first frame
    // was due that early.)
    if (!(now >= record->stateStart - kStickerEarlyFraction * interval))
      record->stateStart = now - interval * StickerStepsTaken(*record, holdFrames_);
    if (record->pending.param) record->pending.followClock(now);
    // 5.1 A delayed change.
    if (record->pending.param) {
      GXBaseParam& p = *record->pending.param;
      if (legacyPackage_) {
        if (legacyAdvance && p.delayFrames >= 0) --p.delayFrames;
      } else if (!p.useTime) {
        if (p.delayFrames >= 0) --p.delayFrames;
      } else if (p.delayFrames > 0 &&
                 StickerFramesDue(now - record->pending.startTime, interval) >= p.delayFrames) {
        p.delayFrames = 0;
        p.delayTime = 0.0f;
      }
      bool due;
      if (p.useTime) {
        const double start = record->pending.startTime;
        due = p.delayFrames <= 0 &&
              (p.delayTime < 0.001f || p.delayTime < now - start);
        if (due) p.delayTime = 0.0f;
      } else {
        due = p.delayFrames < 0;
      }
      if (due) {
        const int32_t state = record->pending.state;
        std::unique_ptr<GXBaseParam> held(p.clone());
        setInstanceState(state, held.get(), events, id);
        if ((record = findRecord(id)) == nullptr) continue;
        record->pending.clear();
      }
    }
    // 5.2-5.3 Invisible records and records of other group members.
    if (record->state == GX_STATE_INVISIBLE) {
      hiddenTargets_.push_back(id);
      continue;
    }
    if (!record->groupMember) {
      record->resetToInvisible();
      hiddenTargets_.push_back(id);
      continue;
    }
    // 5.4 Advance, place, step.
    bool advance = legacyAdvance;
    int32_t step = 1;
    if (!legacyPackage_) {
      const int32_t e = StickerFramesDue(now - record->stateStart, interval);
      advance = false;
      if (record->state == GX_STATE_PLAYING) {
        if (record->frameIndex < e) {
          advance = true;
          step = allowDiscardFrame_ ? StickerClampInt(static_cast<int64_t>(e) - record->frameIndex) : 1;
        }
      } else if (static_cast<int64_t>(holdFrames_) - record->holdCounter < e) {
        advance = true;
        step = allowDiscardFrame_
                   ? StickerClampInt(static_cast<int64_t>(e) + record->holdCounter - holdFrames_)
                   : 1;
      }
    }
    if (animal_)
      placeOnAnimal(*record);
    else
      placeOnHuman(*record, detection);
    stepRecord(*record, advance, step, count, events);
    if ((record = findRecord(id)) == nullptr) continue;
    // 5.5 Render instance.
    if (record->state != GX_STATE_INVISIBLE && record->groupMember) {
      if (!batched && packageManager_) packageManager_->ensureRenderInstance(this, id);
    } else {
      hiddenTargets_.push_back(id);
    }
    // 5.6 Frame events, of a frame that is drawn: a part that has just played
    // its last loop is back at its first frame, undrawn.
    if (record->state != GX_STATE_INVISIBLE &&
        std::find(frameEventFrames_.begin(), frameEventFrames_.end(), record->frameIndex) !=
            frameEventFrames_.end())
      fireFrameEvent(name_, record->frameIndex);
  }
  // 6. Invisible records without a waiting change go.
  for (const int32_t id : hiddenTargets_) {
    GX2DStickerInstanceState* record = findRecord(id);
    if (record && !pendingWaits(*record)) records_.erase(id);
  }
  // 7. The combined instance.
  if (batched) {
    gatherBatchData();
    if (!batchTransforms_.empty() && packageManager_) packageManager_->getSharedRenderInstance(this);
  }
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
