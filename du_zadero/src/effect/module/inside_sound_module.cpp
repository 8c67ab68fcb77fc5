/*
 * Turns state changes into calls on the application's sound callbacks, with one playback state for
 * the whole part. A request enters through setInstanceState, which applies it at once or arms it
 * in pending_. update then counts an armed delay down, loads the sound's bytes and starts the
 * sound or ends a timed pause according to state_. The play request is made from update, not from
 * the state change, because the bytes have to be loaded first. parseJson must run before that,
 * since it sets the names and ready_.
 */
#include "effect/module/inside_sound_module.h"

#include <algorithm>
#include <limits>

#include "effect/module/package_manager.h"
#include "effect/module_version.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Keeps the module alive while callbacks run that may remove it.
struct Scope {
  explicit Scope(GXPackageManager* manager) {
    if (manager) scope.reset(new GXPackageManager::OperationScope(*manager));
  }
  std::unique_ptr<GXPackageManager::OperationScope> scope;
};

// delayTime counts only with useTime: a delayTime of 500 without it, and with delayFrames 0, asks
// for no delay.
bool AsksForDelay(const GXBaseParam& p) {
  return p.delayFrames > 0 || (p.useTime && p.delayTime > 0.0f);
}

}  // namespace

GXInsideSoundModule::GXInsideSoundModule(ZipManager* zipManager, GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager) {}

GXInsideSoundModule::~GXInsideSoundModule() {
  // A sound that plays (or is paused) as its package leaves stops on both
  // reports, as when its part ends.
  if (state_ != GX_STATE_INVISIBLE) {
    callSound(GX_CALLBACK_SOUND_STOP);
    invokeStateCallback(moduleId_, GX_STATE_INVISIBLE, 0, -1, 0);
  }
  // soundData_ is still held here, so the bytes given to the load callback stay valid until the
  // unload callback returns.
  callSound(GX_CALLBACK_SOUND_UNLOAD);
  if (zipManager_) zipManager_->ReleasePathImages(packageName_, getBaseName());
}

// Only for callbacks that take just the user handle and the sound name; load and play have other
// signatures and make their own casts.
void GXInsideSoundModule::callSound(int type) {
  if (!packageManager_) return;
  auto callback = reinterpret_cast<GXSoundCallback>(packageManager_->getSoundCallback(type));
  if (callback) callback(packageManager_->getUserHandle(), soundName_.c_str());
}

int GXInsideSoundModule::parseJson(const Json& part, const std::string& packageVersion) {
  partName_ = JsonString(part, "name");
  soundName_ = packageName_ + "___" + partName_;
  // A count of 0 or more read here is final. Newer packages keep -1 until the first play supplies
  // one.
  if (ParseMajorVersion(packageVersion) <= 2) loops_ = JsonInt(part, "triggerLoop", 0);
  ready_ = true;
  return 0;
}

std::vector<GXModuleStateInfo> GXInsideSoundModule::getInstanceStates() {
  return {{moduleId_, 0, state_, 0}};
}

int GXInsideSoundModule::updateInstances(const du_zadero_human_action_t*) { return 0; }

void GXInsideSoundModule::setZPosition(int32_t) { zPosition_ = 0; }

int GXInsideSoundModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                          GXEventList& events, int32_t) {
  Scope scope(packageManager_);
  // A request for another state replaces the armed one and goes on even if it equals state_. With
  // nothing armed, a repeat of the current state or a disabled module ends here.
  if (pending_.param) {
    if (pending_.state != state) pending_.clear();
  } else if (state == state_ || !enabled_) {
    return 0;
  }
  if (param && AsksForDelay(*param)) {
    pending_.schedule(state, param, packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0);
    return 0;
  }
  switch (state) {
    case GX_STATE_INVISIBLE:
      if (!param) {
        DZ_LOGE("Invalid param type.");
        return -1;
      }
      callSound(GX_CALLBACK_SOUND_STOP);
      break;
    case GX_STATE_PAUSED: {
      if (!param) {
        DZ_LOGE("Invalid param type");
        return -1;
      }
      // Without a GXPauseParam the count is 0, and update then leaves the sound paused until
      // another request arrives.
      const auto* pause = dynamic_cast<const GXPauseParam*>(param);
      pauseFrames_ = pause ? pause->lastingFrame : 0;
      callSound(GX_CALLBACK_SOUND_PAUSE);
      break;
    }
    case GX_STATE_PLAYING:
      // Resuming needs no parameter, which lets update end a pause with a null one.
      if (state_ == GX_STATE_PAUSED) {
        callSound(GX_CALLBACK_SOUND_RESUME);
      } else {
        if (!param) {
          DZ_LOGE("Invalid param type.");
          return -1;
        }
        if (loops_ < 0) {
          const auto* playing = dynamic_cast<const GXPlayingParam*>(param);
          loops_ = playing ? playing->loopCount : 0;
        }
      }
      if (packageManager_) packageManager_->stopOtherSounds(moduleId_);
      break;
    case GX_STATE_FIRST_FRAME:
    case GX_STATE_LAST_FRAME:
      // Recorded only: these two make no sound callback, event or state report.
      state_ = state;
      return 0;
    default:
      DZ_LOGE("unkown state: %d", state);
      return -1;
  }
  events.push_back(std::make_shared<GXAnimeEvent>(moduleId_, -1, state));
  invokeStateCallback(moduleId_, state, 0, -1, 0);
  state_ = state;
  return 0;
}

// With pending_ emptied, setInstanceState makes its repeat check, so an armed change to the state
// the module already has is dropped without an event. The local pointer keeps the parameter alive
// through the call.
void GXInsideSoundModule::applyArmedChange(GXEventList& events) {
  // Taken out first, its delay spent: applying it must not arm it again.
  std::unique_ptr<GXBaseParam> param = std::move(pending_.param);
  const int32_t state = pending_.state;
  pending_.clear();
  param->delayFrames = 0;
  param->delayTime = 0.0f;
  setInstanceState(state, param.get(), events, 0);
}

void GXInsideSoundModule::loadSoundFile() {
  // After one success soundData_ ends every later call here; it also owns the bytes whose address
  // the load callback received.
  if (soundData_ || !ready_ || !zipManager_) return;
  // The package name may itself hold "___": the file is named from its parts.
  const std::string file = packageName_ + "/" + partName_;
  if (extractFailed_) {
    // Retried quietly: only a file the package now lists is asked for.
    const std::vector<std::string> files = zipManager_->GetFileList(packageName_);
    if (std::find(files.begin(), files.end(), file) == files.end() &&
        std::find(files.begin(), files.end(), partName_) == files.end())
      return;
  }
  std::shared_ptr<GXMemoryBuffer> data;
  if (!zipManager_->ExtractFile(file, data, false) || !data || !data->data) {
    if (!extractFailed_) DZ_LOGE("sound file not extracted: %s", file.c_str());
    extractFailed_ = true;
    return;
  }
  soundData_ = data;
  auto load = packageManager_ ? reinterpret_cast<GXSoundLoadCallback>(
                                    packageManager_->getSoundCallback(GX_CALLBACK_SOUND_LOAD))
                              : nullptr;
  if (load) {
    const int length = static_cast<int>(
        std::min<uint64_t>(data->size, static_cast<uint64_t>(std::numeric_limits<int>::max())));
    load(packageManager_->getUserHandle(), data->data, soundName_.c_str(), length);
  }
}

int GXInsideSoundModule::update(int32_t, int32_t, int32_t, const du_zadero_human_action_t*,
                                GXEventList& events, int32_t, float) {
  if (!enabled_) return 0;
  Scope scope(packageManager_);
  if (pending_.param) {
    GXBaseParam& armed = *pending_.param;
    const double now = packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0;
    pending_.followClock(now);
    bool apply = false;
    // Frame mode applies once the count is below zero: a count of 2 goes to 1, 0 and -1 in three
    // updates and is applied in the fourth.
    if (!armed.useTime) {
      if (armed.delayFrames < 0)
        apply = true;
      else
        --armed.delayFrames;
    } else if (armed.delayFrames > 0) {
      // Frames and time overlap: the time is measured from startTime, not from the last counted
      // frame.
      --armed.delayFrames;
    } else if (armed.delayTime < 0.001f ||
               now - pending_.startTime > armed.delayTime) {
      armed.delayTime = 0.0f;
      apply = true;
    } else if (armed.delayFrames >= 0) {
      --armed.delayFrames;
    }
    if (apply) applyArmedChange(events);
  }

  // Comes before the switch so that a sound extracted in this update can also start in it.
  loadSoundFile();

  switch (state_) {
    case GX_STATE_PLAYING:
      // Tried on each update until the bytes are there and a play callback is registered. started_
      // then stays set through a pause, so a resumed sound gets no second play request.
      if (soundData_ && !started_ && ready_ && packageManager_) {
        auto play = reinterpret_cast<GXSoundPlayCallback>(
            packageManager_->getSoundCallback(GX_CALLBACK_SOUND_PLAY));
        if (play) {
          play(packageManager_->getUserHandle(), soundName_.c_str(), loops_);
          started_ = true;
        }
      }
      break;
    case GX_STATE_INVISIBLE:
      started_ = false;
      break;
    case GX_STATE_PAUSED:
      // A pause of N updates resumes at the N-th update after it began.
      if (pauseFrames_ == 1)
        setInstanceState(GX_STATE_PLAYING, nullptr, events, 0);
      else if (pauseFrames_ >= 2)
        --pauseFrames_;
      break;
    default:
      break;
  }
  return 0;
}

void GXInsideSoundModule::resetStates() {
  // An armed change left here could start the sound again after the reset.
  pending_.clear();
  // Only a sound that plays (or is paused) stops: a stop callback that
  // replays the package would otherwise be called again, without end.
  const bool sounding = state_ != GX_STATE_INVISIBLE;
  state_ = GX_STATE_INVISIBLE;
  started_ = false;
  if (sounding) {
    callSound(GX_CALLBACK_SOUND_STOP);
    invokeStateCallback(moduleId_, GX_STATE_INVISIBLE, 0, -1, 0);
  }
}

// Unlike resetStates, this makes no stop callback and leaves pending_ alone, so an armed change
// still comes due.
void GXInsideSoundModule::endSound(GXEventList& events) {
  if (state_ != GX_STATE_INVISIBLE) {
    state_ = GX_STATE_INVISIBLE;
    events.push_back(std::make_shared<GXAnimeEvent>(moduleId_, -1, GX_STATE_LAST_FRAME));
    // The module's state report follows the sound to its end, as a hide's.
    invokeStateCallback(moduleId_, GX_STATE_INVISIBLE, 0, -1, 0);
  }
  started_ = false;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
