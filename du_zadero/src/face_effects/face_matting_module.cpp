/*
 * Plays an image sequence tied to the first detected face and works out where that face shows in
 * each sequence frame. parseJson sets up rate, windows and image cache; update then runs the
 * clock, fires delayed state changes, moves frameIndex_ and recomputes the quads. State changes
 * pass through setInstanceState, which filters them, to applyTransition, which schedules or
 * applies them. frameTexture gives the renderer the current image and writes its real size back
 * for the next geometry pass.
 */
#include "face_effects/face_matting_module.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "effect/module/package_manager.h"
#include "effect/module_version.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// INT_MIN matches no frame index, not even the -1 used before the first frame, so the first
// frameTexture call cannot take the texture as up to date.
GXFaceMattingModule::GXFaceMattingModule(ZipManager* zipManager, GXPackageManager* packageManager)
    : GXInsideBaseModule(zipManager, packageManager), uploadedFrame_(INT_MIN) {}

GXFaceMattingModule::~GXFaceMattingModule() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = GX_STATE_INVISIBLE;
  windowLists_.clear();
  if (cache_) cache_->releaseAll();
  cache_.reset();
  if (zipManager_ != nullptr) zipManager_->ReleasePathImages(packageName_, getBaseName());
  pending_.clear();
  lastParam_.reset();
}

int GXFaceMattingModule::parseJson(const Json& part, const std::string& packageVersion) {
  // The shifted position stops at INT_MAX instead of overflowing: 100 becomes 50100.
  if (packageRenderOffset_) setZPosition(zPosition_ > INT_MAX - 50000 ? INT_MAX : zPosition_ + 50000);
  targetFPS_ = 25.0f;
  allowDiscardFrame_ = false;
  packageMajor_ = ParseMajorVersion(packageVersion);
  // From major version 3 on a package sets its own rate and frame skipping. Older ones keep 25
  // frames a second without skipping and are put straight into the playing state.
  if (packageMajor_ >= 3) {
    targetFPS_ = static_cast<float>(JsonNumber(part, "targetFPS", 25.0));
    allowDiscardFrame_ = JsonBool(part, "allowDiscardFrame", false);
  } else {
    state_ = GX_STATE_PLAYING;
  }
  // A rate that gives no interval would stop (or reverse) the clock.
  if (!std::isfinite(targetFPS_) || targetFPS_ <= 0.0f) targetFPS_ = 25.0f;
  for (const Json& v : JsonArray(JsonMember(part, "fire_frame_events")))
    frameEventFrames_.push_back(JsonInt(v));
  sequenceWidth_ = static_cast<float>(JsonNumber(part, "width", 0.0));
  sequenceHeight_ = static_cast<float>(JsonNumber(part, "height", 0.0));
  partFrameCount_ = JsonInt(part, "frameCount", 0);
  std::vector<FaceMattingWindow> windows;
  for (const Json& element : JsonArray(JsonMember(part, "windows"))) {
    // An element that is not four numbers leaves w at its default but still takes its place,
    // because the list is indexed by frame number and a gap would shift the later windows.
    FaceMattingWindow w;
    if (element.is_array() && element.size() == 4 &&
        std::all_of(element.begin(), element.end(), [](const Json& v) { return v.is_number(); })) {
      w = {static_cast<float>(JsonNumber(element[0])), static_cast<float>(JsonNumber(element[1])),
           static_cast<float>(JsonNumber(element[2])), static_cast<float>(JsonNumber(element[3]))};
    }
    windows.push_back(w);
  }
  // A mismatch is only logged. The negative count needs its own test, since max turns -2 into 0,
  // which would match an empty list.
  if (static_cast<size_t>(std::max(partFrameCount_, 0)) != windows.size() || partFrameCount_ < 0)
    DZ_LOGE("Window frame un match sticker frame.");
  windowLists_.push_back(std::move(windows));
  // Four bytes a pixel: 30 frames of 720 x 1280 give about 105.5 MB. A negative or non-finite
  // result counts as 0.
  const double megabytes = static_cast<double>(sequenceWidth_) * sequenceHeight_ * 4.0 *
                           std::max(partFrameCount_, 0) / 1024.0 / 1024.0;
  memoryMB_ = std::isfinite(megabytes) && megabytes >= 0.0 ? static_cast<float>(megabytes) : 0.0f;
  faceLimit_ = 1;
  if (zipManager_ != nullptr) {
    // Without a package store there are no images to cache.
    std::vector<std::string> files;
    zipManager_->GetFilesInPath(packageName_ + "/" + name_, files, false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (cache_) cache_->releaseAll();
    cache_ = std::make_unique<GXImageArrayCache>(zipManager_, packageName_, getBaseName(),
                                                 getBaseName(), false, files, false);
    cache_->setCacheCount(30);
  }
  setRenderIndexRange(7000, 0);
  return 0;
}

// An override of 0 counts as set; only a negative one falls through to the cache.
int GXFaceMattingModule::imageCount() const {
  if (imageCountOverride_ >= 0) return imageCountOverride_;
  return cache_ ? cache_->size() : 0;
}

std::vector<GXModuleStateInfo> GXFaceMattingModule::getInstanceStates() {
  return {{moduleId_, stateTarget_, state_, 1}};
}

// Remembers the first face's id, or -1 without one. setInstanceState checks targets against it and
// applyTransition stores it as the state's owner.
int GXFaceMattingModule::updateInstances(const du_zadero_human_action_t* detection) {
  currentFace_ = detection && detection->p_face && detection->face_count > 0
                     ? detection->p_face[0].face106.ID
                     : -1;
  return 0;
}

int GXFaceMattingModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                          GXEventList& events, int32_t target) {
  // Target -1 means whichever face is current; another id must match it or the request is dropped.
  if (target != -1 && target != currentFace_) return 0;
  // Requests that change nothing, or come while disabled, are dropped. A pending change switches
  // this test off, so the due change, or one that replaces it, gets through.
  if (!pending_.param && (!enabled_ || (stateTarget_ == currentFace_ && state_ == state))) return 0;
  applyTransition(state, param, events, target);
  return 0;
}

// A delayed request only fills pending_ and returns before state_, the events or the callback are
// touched; update brings it back here once due. A null param is read as a default
// GXInvisibleParam.
void GXFaceMattingModule::applyTransition(int32_t state, const GXBaseParam* param,
                                          GXEventList& events, int32_t) {
  const GXInvisibleParam none;
  const GXBaseParam& source = param ? *param : static_cast<const GXBaseParam&>(none);
  // Kept for a delayed change too, as update replays it when another face becomes first.
  lastParam_ = MakeStateParam(state, source);
  stateTarget_ = currentFace_;
  // A request for a different state cancels the waiting one and, if it has a delay itself, is
  // scheduled in its place.
  if (pending_.param && pending_.state != state) pending_.clear();
  const bool delayed = source.delayFrames > 0 || (source.useTime && source.delayTime > 0.0f);
  if (delayed && !pending_.param) {
    pending_.schedule(state, &source, packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0);
    return;
  }
  switch (state) {
    case GX_STATE_PLAYING:
      loopLimit_ = ParamSecondValue(source);
      loopsDone_ = 0;
      break;
    case GX_STATE_PAUSED:
    case GX_STATE_FIRST_FRAME:
      // The counter runs down on ticks while the length stays as given, since update reads a
      // length of 0 as a hold without end.
      holdLength_ = holdCounter_ = ParamSecondValue(source);
      break;
    case GX_STATE_LAST_FRAME:
      holdLength_ = holdCounter_ = ParamFirstValue(source);
      break;
    case GX_STATE_INVISIBLE:
      frameIndex_ = 0;
      break;
    default:
      break;
  }
  state_ = state;
  // The event carries only states 1 to 5, so a 7 is reported as invisible, while state_ and the
  // callback get the raw value.
  const int32_t reported = state >= 1 && state <= 5 ? state : GX_STATE_INVISIBLE;
  events.push_back(std::make_shared<GXAnimeEvent>(moduleId_, stateTarget_, reported));
  invokeStateCallback(moduleId_, state, frameIndex_, stateTarget_, detectConfig());
}

void GXFaceMattingModule::resetStates() {
  // Taken before the fields are cleared, because the report at the end needs the frame and face
  // where play stopped.
  const ResetStops stops =
      state_ != GX_STATE_INVISIBLE ? ResetStops{{frameIndex_, stateTarget_}} : ResetStops{};
  frameIndex_ = 0;
  state_ = GX_STATE_INVISIBLE;
  partFrameCount_ = 0;
  accumulator_ = 0.0f;
  loopsDone_ = loopLimit_ = 0;
  holdCounter_ = holdLength_ = 0;
  reportResetStops(stops, detectConfig());
}

int GXFaceMattingModule::update(int32_t, int32_t width, int32_t height,
                                const du_zadero_human_action_t* detection, GXEventList& events,
                                int32_t, float elapsedMs) {
  frameHeight_ = static_cast<float>(height);
  frameWidth_ = static_cast<float>(width);
  const GXInvisibleParam invisible;
  const GXPlayingParam playing;
  // Target -1 is used to hide the sequence because currentFace_ may already be -1 or still hold
  // the id of the face that left.
  if (!detection || !detection->p_face || detection->face_count <= 0) {
    if (state_ != GX_STATE_INVISIBLE) setInstanceState(GX_STATE_INVISIBLE, &invisible, events, -1);
    return 0;
  }
  const int32_t b = detection->p_face[0].face106.ID;
  bool restarted = false;
  if (packageMajor_ >= 3) {
    // Invisible with nothing pending: nothing to play. A pending transition
    // is counted down below and fires when due.
    if (state_ == GX_STATE_INVISIBLE && !pending_.param) return 0;
  } else if (state_ == GX_STATE_INVISIBLE) {
    state_ = GX_STATE_PLAYING;
    restarted = true;
  }
  if (accumulator_ < 0.0f) accumulator_ = 0.0f;
  if (state_ != GX_STATE_INVISIBLE && b != stateTarget_) {
    // Another face is first now: the sequence leaves the old face and
    // enters its state again for the new one.
    const std::shared_ptr<GXBaseParam> previous = lastParam_;
    const int32_t previousState = state_;
    setInstanceState(GX_STATE_INVISIBLE, &invisible, events, -1);
    if (previous) {
      // Needed for the target check in setInstanceState, which drops a call for b while
      // currentFace_ holds another id.
      currentFace_ = b;
      setInstanceState(previousState, previous.get(), events, b);
    }
  }
  // Older packages play whenever a face is there: a restart begins before
  // the first frame, so this update shows frame 0 (from 0 a tick would skip
  // it).
  if (restarted) frameIndex_ = -1;

  // At 25 frames a second the interval is 40 ms. A total of 90 ms gives q = 2.25: two frames
  // forward if skipping is allowed, otherwise one. The accumulator then returns to 0, so the odd
  // 10 ms are not carried over.
  const float interval = 1000.0f / targetFPS_;
  if (std::isfinite(elapsedMs) && elapsedMs > 0.0f) accumulator_ += elapsedMs;
  const float q = accumulator_ / interval;
  const bool tick = q >= 1.0f;
  // Casting a float too large for an int is undefined, hence the cap.
  const int32_t whole = q >= 2147483647.0f ? INT_MAX : static_cast<int32_t>(std::floor(q));
  const int32_t step = allowDiscardFrame_ ? whole : std::min(whole, 1);
  if (tick) accumulator_ = 0.0f;
  const int32_t ticks = tick ? 1 : 0;

  if (tick && pending_.param) {
    GXBaseParam* p = pending_.param.get();
    // A frame delay fires on going below 0: a stored 2 goes 1, 0, -1 and fires on the third tick
    // at a step of 1.
    if (p->delayFrames >= 0) p->delayFrames -= step;
    const double now = packageManager_ ? packageManager_->getCurrentTimeMs() : 0.0;
    pending_.followClock(now);
    bool fire = false;
    if (p->useTime) {
      if (p->delayTime < 0.001f) {
        fire = true;
      } else if (now - pending_.startTime > p->delayTime) {
        p->delayTime = 0.0f;
        fire = true;
      }
    } else {
      fire = p->delayFrames < 0;
    }
    if (fire) {
      // Applied while still pending, so it is not scheduled a second time.
      const std::unique_ptr<GXBaseParam> param(pending_.param->clone());
      setInstanceState(pending_.state, param.get(), events, b);
      // Cleared whether or not the call was accepted, so a change fires once.
      pending_.clear();
    }
  }

  const int32_t n = imageCount();
  switch (state_) {
    case GX_STATE_FIRST_FRAME:
      frameIndex_ = 0;
      // A hold of 3 goes to 2, then 1, and the third tick starts play. A length below 1 holds
      // until another state is set.
      if (holdCounter_ - ticks > 0 || holdLength_ < 1) {
        holdCounter_ -= ticks;
      } else {
        holdCounter_ = 0;
        setInstanceState(GX_STATE_PLAYING, &playing, events, b);
      }
      break;
    case GX_STATE_PLAYING: {
      // The last frame waits for its tick like every other: moving on at
      // once would show it for one update only.
      int32_t a = 0;
      // An index outside the sequence, such as the -1 of a restart, moves on without a tick.
      // Inside it, a tick has no effect until the current frame's image is ready.
      if (frameIndex_ < 0 || frameIndex_ >= n)
        a = 1;
      else if (tick && (imageCountOverride_ >= 0 || !cache_ || cache_->isImageReady(frameIndex_)))
        a = step;
      // Added in 64 bits, since step can be as large as INT_MAX.
      const int64_t i = int64_t{frameIndex_} + a;
      if (i < n) {
        frameIndex_ = static_cast<int32_t>(i);
      } else {
        // With a limit of 2 the first wrap sets loopsDone_ to 1 and play goes on; the second finds
        // 1 + 1 not below 2 and ends it. A limit below 1 loops without end, so the counter is
        // capped.
        if (loopLimit_ < 1 || loopsDone_ + 1 < loopLimit_) {
          if (loopsDone_ < INT_MAX) ++loopsDone_;
        } else {
          loopsDone_ = 0;
          setInstanceState(GX_STATE_INVISIBLE, &invisible, events, b);
        }
        // Wrapping keeps the overshoot: with 10 frames, index 8 and a step of 3 give 11, so frame
        // 1. An empty sequence must skip the division.
        if (n >= 1) frameIndex_ = static_cast<int32_t>(i % n);
      }
      if (state_ == GX_STATE_INVISIBLE) return 0;
      // Announced once, on arriving at the last frame of the last loop.
      if (a != 0 && frameIndex_ == n - 1 && loopsDone_ == loopLimit_ - 1)
        events.push_back(std::make_shared<GXAnimeEvent>(moduleId_, b, GX_STATE_INVISIBLE));
      break;
    }
    case GX_STATE_PAUSED:
      if (holdCounter_ - ticks > 0 || holdLength_ == 0) {
        holdCounter_ -= ticks;
      } else {
        holdCounter_ = 0;
        setInstanceState(GX_STATE_PLAYING, &playing, events, b);
      }
      break;
    case GX_STATE_LAST_FRAME:
      frameIndex_ = n - 1;
      // This hold ends in invisible, not in playing; a length below 1 stays on the last frame.
      if (holdCounter_ - ticks < 1 && holdLength_ >= 1) {
        holdCounter_ = 0;
        setInstanceState(GX_STATE_INVISIBLE, &invisible, events, b);
      } else {
        holdCounter_ -= ticks;
      }
      break;
    default:
      break;
  }
  if (state_ == GX_STATE_INVISIBLE) return 0;
  if (packageManager_) packageManager_->ensureRenderInstance(this, 0);
  if (std::find(frameEventFrames_.begin(), frameEventFrames_.end(), frameIndex_) !=
      frameEventFrames_.end())
    fireFrameEvent(name_, frameIndex_);
  computeGeometry(detection);
  return 0;
}

// Fills the quads that the render instance copies: one for the whole sequence, and for the face a
// texture quad and a window quad. Relies on update having checked that detection holds a face.
void GXFaceMattingModule::computeGeometry(const du_zadero_human_action_t* detection) {
  const float W = frameWidth_, H = frameHeight_, sw = sequenceWidth_, sh = sequenceHeight_;
  if (!FaceMattingSequenceQuad(W, H, sw, sh, sequenceQuad_)) {
    DZ_LOGE("face matting size error.");
    return;
  }
  const int faces = std::min(detection->face_count, faceLimit_);
  if (static_cast<int>(faceTexQuads_.size()) < faces) {
    faceTexQuads_.resize(static_cast<size_t>(faces));
    windowQuads_.resize(static_cast<size_t>(faces));
  }
  for (int i = 0; i < faces; ++i) {
    const du_zadero_106_t& face = detection->p_face[i].face106;
    const FaceMattingWindow* window = nullptr;
    // A list too short for the frame shown, or no frame yet: the default
    // window at the frame's centre.
    if (static_cast<size_t>(i) < windowLists_.size() && frameIndex_ >= 0 &&
        static_cast<size_t>(frameIndex_) < windowLists_[i].size())
      window = &windowLists_[i][static_cast<size_t>(frameIndex_)];
    if (!FaceMattingFaceQuads(face, FaceMattingTopPoint(face), W, H, sw, sh, faceScale_, window,
                              faceTexQuads_[i], windowQuads_[i]))
      DZ_LOGE("face matting size error.");
  }
}

// If the image is not there yet, the old texture comes back unchanged and uploadedFrame_ stays as
// it was, so the next call tries again.
GLuint GXFaceMattingModule::frameTexture(GXGLTexture& texture, int32_t frameCounter) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (uploadedFrame_ == frameIndex_ && texture.m_textureId != 0) return texture.m_textureId;
  if (!cache_) {
    DZ_LOGE("imge cache is invalid");
    return 0;
  }
  // Frame 0 is requested synchronously: at the start there is no earlier image to show in its
  // place.
  const bool synchronous =
      frameIndex_ == 0 || (packageManager_ && packageManager_->getWaitingMaterialLoaded());
  GXImagePtr image;
  if (frameIndex_ >= 0 && frameIndex_ < cache_->size() &&
      cache_->requestImage(frameCounter, frameIndex_, image, synchronous, false, -1.0f) && image &&
      image->data && image->width > 0 && image->height > 0) {
    sequenceWidth_ = static_cast<float>(image->width);
    sequenceHeight_ = static_cast<float>(image->height);
    const bool ok = texture.m_textureId != 0
                        ? texture.update(image->width, image->height, image->data)
                        : texture.createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height,
                                                   image->data);
    if (ok) uploadedFrame_ = frameIndex_;
  } else if (frameIndex_ < 0) {
    // No frame has been reached yet; moving to 0 lets the next call ask for a real image.
    frameIndex_ = 0;
  }
  return texture.m_textureId;
}

// Puts back the constructor's mark, so the next frameTexture call uploads even if the frame index
// has not moved.
void GXFaceMattingModule::forgetUploadedFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  uploadedFrame_ = INT_MIN;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
