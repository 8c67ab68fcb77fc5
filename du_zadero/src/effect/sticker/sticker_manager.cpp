// Construction, the frame (update, render, processFrame), read-back and the
// mask operations of the sticker engine.
#include "effect/sticker/sticker_manager.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/module/gx_event.h"
#include "effect/module/module_types.h"
#include "effect/render/render_instance.h"
#include "head_pose/pose_calculator.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Milliseconds with the microseconds as fraction: 2 s and 500250 us give 2500.25.
double WallClockMs() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_usec) / 1000.0;
}

void DeleteDetection(du_zadero_human_action_t* result) {
  du_zadero_human_action_delete(result);
  delete result;
}

// The record starts zeroed, so a copy made for a null detection reads as having no faces. The
// deleter releases the contents before the record itself.
std::shared_ptr<du_zadero_human_action_t> NewDetection() {
  return std::shared_ptr<du_zadero_human_action_t>(new du_zadero_human_action_t(),
                                                   &DeleteDetection);
}

gx_pointf_t Midpoint(const gx_pointf_t& a, const gx_pointf_t& b) {
  return {0.5f * a.x + 0.5f * b.x, 0.5f * a.y + 0.5f * b.y};
}

}  // namespace

// Expresses an animal face as a 106-point face record. The key points are copied by index first,
// and then six points are overwritten from the table of the animal's kind. Returns false, with out
// untouched, only if a pointer is null.
bool ConvertAnimalFace(const gx_animal_face_t* face, du_zadero_106_t* out) {
  if (!face || !out) return false;
  // Without a key point array the count is 0, which turns both loops below into no-ops and guards
  // every read of key.
  const int count = face->p_key_points ? std::max(face->key_points_count, 0) : 0;
  const gx_pointf_t* key = face->p_key_points;
  for (int i = 0; i < std::min(count, 106); ++i) out->points_array[i] = key[i];
  out->score = face->score;
  out->rect = face->rect;
  // Face point <- key point (or the midpoint of two) per kind; a point the
  // face does not carry leaves its copied value.
  struct Map {
    int point, a, b;
  };
  static const Map kCat[] = {{0, 1, -1}, {16, 0, -1}, {32, 8, -1},
                             {46, 13, -1}, {74, 9, 10}, {77, 11, 12}};
  static const Map kDog[] = {{0, 1, -1}, {16, 8, -1}, {32, 15, -1},
                             {46, 60, -1}, {74, 34, 40}, {77, 48, 42}};
  const Map* map = nullptr;
  if (face->animal_type == 0) {
    out->ID = OffsetAnimalId(kCatKindWord, face->id);
    map = kCat;
  } else if (face->animal_type == 10) {
    out->ID = OffsetAnimalId(kDogKindWord, face->id);
    map = kDog;
  } else {
    // Other kinds have no table: they keep the points copied by index and get ID 0.
    out->ID = 0;
  }
  for (int i = 0; map && i < 6; ++i) {
    const Map& m = map[i];
    // A b of -1 passes this test and means a single source point. A cat with 11 key points gets
    // points 0, 16, 32 and 74, while 46 (key 13) and 77 (keys 11 and 12) are skipped.
    if (m.a >= count || m.b >= count) continue;
    // Reads from key and not from out, because points_array is being overwritten: point 0 has
    // already been replaced when point 16 takes key 0.
    out->points_array[m.point] = m.b < 0 ? key[m.a] : Midpoint(key[m.a], key[m.b]);
  }
  // Uses points 74 and 77, which the table may just have set, so this must follow the loop. Points
  // (3, 4) and (0, 0) give 5.
  const float dx = out->points_array[74].x - out->points_array[77].x;
  const float dy = out->points_array[74].y - out->points_array[77].y;
  out->eye_dist = std::sqrt(dx * dx + dy * dy);
  out->yaw = face->yaw;
  out->pitch = face->pitch;
  out->roll = face->roll;
  return true;
}

// Moves from p towards q by 1/n of the angle between them; n must be at least 1. For n = 1 the
// result is q or its negative, the same rotation. For n = 2 and perpendicular inputs both weights
// are about 0.707.
void SlerpCameraQuaternion(const float p[4], const float q[4], int32_t n, float out[4]) {
  const double t = 1.0 / n;
  double d = 0.0;
  for (int i = 0; i < 4; ++i) d += static_cast<double>(q[i]) * p[i];
  double a = 1.0 - t, b = t;
  // For nearly equal rotations sin(theta) goes to 0 and the division would blow up, so the plain
  // linear weights stay. The test also keeps acos within its domain when rounding pushes the
  // product above 1.
  if (std::fabs(d) < 0.9999999) {
    const double theta = std::acos(std::fabs(d));
    a = std::sin((1.0 - t) * theta) / std::sin(theta);
    b = std::sin(t * theta) / std::sin(theta);
  }
  // q and -q are the same rotation; flipping the weight takes the shorter way round.
  if (d < 0.0) b = -b;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(a * p[i] + b * q[i]);
}

GXStickerManager::GXStickerManager(uint64_t callbackHandle) : callbackHandle_(callbackHandle) {
  if (const RenderKindRow* row = RenderKinds().find(kPersonCloneType))
    personClone_ = row->make(GXRenderKindArgs());
  // The zip manager comes first, as the other two are given its pointer. The transition manager is
  // made before the package manager and therefore gets it afterwards by setter. The render manager
  // is connected later, in getRenderManager.
  zipManager_.reset(new ZipManager());
  transitionManager_.reset(new GXTransitionManager(zipManager_.get()));
  packageManager_.reset(new GXPackageManager(this, zipManager_.get(), nullptr));
  transitionManager_->setPackageManager(packageManager_.get());
  packageManager_->setProtectPackage([this](int32_t id) { protectPackage(id); });
  makeupPrepareValue_ = 0.5f;
}

GXStickerManager::~GXStickerManager() {
  {
    // The inner scope ends the lock before the members are torn down.
    const CallLock lock(*this);
    protectedPackages_.clear();
    removeAllPackages();
    lastPackagePath_.clear();
  }
  // Order of teardown: the package manager lets go of the render manager before that is deleted,
  // the zip manager outlives the two that were given its pointer, and personClone_ goes after the
  // render manager, which holds a plain pointer to it.
  packageManager_->setRenderManager(nullptr);
  renderManager_.reset();
  packageManager_.reset();
  transitionManager_.reset();
  zipManager_.reset();
  personClone_.reset();
}

void* GXStickerManager::userHandle() {
  return callbackHandle_ ? reinterpret_cast<void*>(static_cast<uintptr_t>(callbackHandle_))
                         : static_cast<void*>(this);
}

// Made on first demand, since its constructor builds a GL program. The settings collected here
// until then are passed on at once. With create false the result may be null.
GXRenderManager* GXStickerManager::getRenderManager(bool create) {
  if (create && !renderManager_) {
    renderManager_.reset(new GXRenderManager(packageManager_->getWaitingMaterialLoaded() ? 1 : 0));
    packageManager_->setRenderManager(renderManager_.get());
    renderManager_->setRelease3DWhenIdle(release3DWhenIdle_ != 0);
    renderManager_->setMakeupUploadClear(makeupUploadClear_ != 0);
    renderManager_->setPoseCalculator(packageManager_->getPoseCalculator());
  }
  return renderManager_.get();
}

// ---- frame ----

void GXStickerManager::setFrameTime(int32_t frameIndex, double timeMs) {
  // A negative lastFrameTime_ stands for no earlier frame, so the first call gives an elapsed time
  // of 0. Times 1000 and then 1033 give 0 and then 33 ms.
  if (lastFrameTime_ < 0.0) lastFrameTime_ = timeMs;
  elapsedMs_ = timeMs - lastFrameTime_;
  lastFrameTime_ = timeMs;
  frameCounter_ = frameIndex;
  // From here on updateFrame no longer reads the wall clock or counts frames itself.
  externalClock_ = true;
}

void GXStickerManager::setAnimalFaces(const gx_animal_face_t* faces, int count) {
  const CallLock lock(*this);
  animalFaceRecords_.clear();
  for (int i = 0; faces && i < count; ++i) {
    du_zadero_face_t record{};
    if (ConvertAnimalFace(&faces[i], &record.face106)) animalFaceRecords_.push_back(record);
  }
  // Only the pointer is kept, while the converted records are copies. The caller's array must stay
  // valid for as long as updateFrame may read it.
  animalFaces_ = faces;
  animalFaceCount_ = faces ? std::max(count, 0) : 0;
}

void GXStickerManager::setCameraSmoothingFrames(int32_t n) {
  smoothingFrames_ = std::max(n, 0);
  // Turning smoothing off forgets the start, so that turning it on again begins at the camera's
  // current rotation and not at an old one.
  if (smoothingFrames_ == 0) smoothingStarted_ = 0.0f;
}

// Takes no lock itself; processFrame holds one around it. Prepares all that render draws: events,
// state changes, module updates and masks. Returns -1 for a bad size, -100 for a wrong GL
// environment, -4 without a render manager, else the result of the module calls.
int GXStickerManager::updateFrame(int32_t width, int32_t height, int32_t rotation,
                                  int32_t rotation2, bool mirror,
                                  const du_zadero_human_action_t* detection,
                                  const du_zadero_input_params* input,
                                  const std::shared_ptr<GXExtraInfo>& extraInfo) {
  (void)extraInfo;
  if (width < 1 || height < 1) {
    DZ_LOGE("updateFrame: invalid frame size %d x %d", width, height);
    return -1;
  }
  if (!CheckGLCallingEnvironment(glSlot_, "updateFrame")) return -100;
  GXRenderManager* render = getRenderManager(true);
  if (!render) {
    DZ_LOGE("inside renderManager invalid.");
    return -4;
  }
  if (!personClone_ && packageManager_->hasDoubleganger())
    if (const RenderKindRow* row = RenderKinds().find(kPersonCloneType))
      personClone_ = row->make(GXRenderKindArgs());
  // Set on every frame, as the renderer may have been made just above, and before
  // releaseRemovedResources, which also visits it.
  render->setDoubleGangerRenderer(personClone_.get());
  // Drops instances left by an update that was not followed by a render; they would otherwise be
  // drawn together with the new ones.
  render->clearInstances();
  render->releaseRemovedResources(removedPackageIds_, removedModuleIds_);
  removedPackageIds_.clear();
  removedModuleIds_.clear();
  frameEvents_.clear();

  if (!externalClock_) {
    const double now = WallClockMs();
    // The first frame on the wall clock counts as 0 ms.
    elapsedMs_ = lastFrameTime_ > 0.0 ? now - lastFrameTime_ : 0.0;
    lastFrameTime_ = now;
    ++frameCounter_;
  }
  const float elapsed = static_cast<float>(elapsedMs_);
  const bool headUpdated = packageManager_->stepHeadAnimation(frameCounter_, width, height,
                                                              detection, rotation, rotation2,
                                                              mirror, elapsed) != 0;
  const du_zadero_human_action_t* inUse = detection;
  // Head animations change the face record, and the caller's is read-only, so they work on a copy.
  // It stays in detectionCopy_ for render. From here on inUse is the record with the moved faces,
  // and the pose calculator, events and masks follow it.
  if (packageManager_->needsDetectionCopy()) {
    detectionCopy_ = NewDetection();
    if (detection) du_zadero_human_action_copy(detection, detectionCopy_.get());
    packageManager_->applyHeadAnimations(detectionCopy_.get());
    inUse = detectionCopy_.get();
  }
  if (const auto& poses = packageManager_->getPoseCalculator())
    poses->updateFaces(inUse, rotation, width, height);
  packageManager_->updateAnimalFaces(animalFaces_, animalFaceCount_, rotation, width, height);

  if (input && input->custom_event != 0)
    frameEvents_.push_back(std::make_shared<GXCustomEvent>(input->custom_event));
  for (auto& event : packageManager_->collectSoundEvents()) frameEvents_.push_back(event);
  const bool countChanged = packageManager_->getFaceCountChanged();
  generateAnimalEvents(animalState_, animalFaces_, animalFaceCount_, countChanged, frameEvents_);
  generateHumanActionEvents(humanState_, inUse, animalFaceRecords_.data(),
                            static_cast<int>(animalFaceRecords_.size()), countChanged,
                            frameEvents_);

  // The states are gathered before any change is applied, so the transitions judge this frame's
  // events against the modules as the last frame left them. The changes are applied before the
  // modules update and so show in this same frame.
  const std::vector<GXModuleStateInfo> states = packageManager_->collectModuleStates();
  std::vector<GXStateChange> changes = transitionManager_->evaluate(frameEvents_, states);
  packageManager_->prepareModules(inUse);
  packageManager_->passStickerList(animalFaceRecords_);
  int r = packageManager_->applyStateChanges(changes);
  // A failed state change skips the module update, and its code goes back to the caller;
  // processFrame then does not render.
  if (r == 0) {
    if (headUpdated)
      r = packageManager_->updateModulesInRenderOrder(frameCounter_, width, height, detection,
                                                      inUse, rotation, rotation2, mirror, elapsed);
    else
      r = packageManager_->updateModules(frameCounter_, width, height, inUse, rotation, rotation2,
                                         mirror, elapsed);
  }
  render->set3DFrameTime(lastFrameTime_);
  // Skipped when the masks are already marked current, for example by an adopted mask renderer
  // that was updated elsewhere.
  if (!render->isMaskUpdated()) render->updateSegmentMasks(inUse, width, height, rotation);
  return r;
}

int GXStickerManager::render(uint32_t inputTexture, int32_t width, int32_t height,
                             int32_t rotation, int32_t unused, bool mirror,
                             const du_zadero_human_action_t* detection,
                             const du_zadero_input_params* input, uint32_t outputTexture,
                             const gx_image_t* inputImage,
                             const std::shared_ptr<GXExtraInfo>& extraInfo,
                             du_zadero_human_action_t* overrideDetection) {
  (void)unused;
  if (width < 1 || height < 1) {
    DZ_LOGE("render: invalid frame size %d x %d", width, height);
    return -1;
  }
  GXRenderManager* render = getRenderManager(true);
  if (!render) return -4;
  // The own copy made by updateFrame already holds the caller's result with
  // the head animations applied: it is the source, never overwritten by the
  // caller's record. A render without that copy while face-moving modules
  // are loaded works on a fresh copy, so the caller's record is only read.
  if (!detectionCopy_ && detection && packageManager_->needsDetectionCopy()) {
    detectionCopy_ = NewDetection();
    du_zadero_human_action_copy(detection, detectionCopy_.get());
  }
  const du_zadero_human_action_t* source = detectionCopy_ ? detectionCopy_.get() : detection;
  // With an override record the source is copied into it, and the frame works there. Without one
  // it works on the engine's copy, or on the caller's record if no copy was needed; use is null in
  // that last case.
  du_zadero_human_action_t* use = overrideDetection ? overrideDetection : detectionCopy_.get();
  if (use && source && use != source) du_zadero_human_action_copy(source, use);

  GXRenderFrameContext context;
  context.frameIndex = frameCounter_;
  context.timeMs = lastFrameTime_;
  context.inputTexture = inputTexture;
  context.outputTexture = outputTexture;
  context.width = width;
  context.height = height;
  context.rotate = rotation;
  context.flag = mirror ? 1 : 0;
  // The caller's record is only read by the instances that draw from it;
  // the kinds that move faces work on the engine's own copy.
  context.detection = use ? use : const_cast<du_zadero_human_action_t*>(detection);
  context.extraInfo = extraInfo;
  context.inputImage = inputImage;
  if (input) {
    float q[4];
    std::memcpy(q, input->camera_quaternion, sizeof(q));
    // One NaN blended into the smoothed rotation would stay in it for good. Such a frame skips the
    // smoothing, passes its values on unchanged and leaves the stored rotation alone.
    const bool finite = std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) &&
                        std::isfinite(q[3]);
    if (smoothingFrames_ > 0 && finite) {
      if (smoothingStarted_ == 0.0f) {
        smoothingStarted_ = 1.0f;
        std::memcpy(smoothedQuaternion_, q, sizeof(q));
      } else {
        float next[4];
        // With smoothingFrames_ = 4 each frame closes a quarter of the remaining angle: a gap of
        // 40 degrees shrinks to 30, then to 22.5.
        SlerpCameraQuaternion(smoothedQuaternion_, q, smoothingFrames_, next);
        std::memcpy(smoothedQuaternion_, next, sizeof(next));
        std::memcpy(q, next, sizeof(q));
      }
    }
    std::memcpy(context.cameraQuaternion, q, sizeof(q));
    context.cameraFlag = input->camera_flag;
  }
  // A callback of this frame may have removed modules after their instances
  // were made: kept alive until the call returns, they are no longer drawn.
  std::vector<int32_t> removed;
  for (const auto& instance : render->getInstances()) {
    GXInsideBaseModule* module = instance->getModule();
    if (module && packageManager_->getModule(instance->getModuleId()) != module)
      removed.push_back(instance->getModuleId());
  }
  for (const int32_t id : removed) render->removeInstances(id, -1);
  // Both values must be set before renderFrame, which reads them to decide on the makeup batch.
  render->setMakeupPrepareValue(makeupPrepareValue_);
  render->setPerformanceHint(makeupPerformanceHint_);
  const int r = render->renderFrame(context);
  packageManager_->updatePackageStates(context.detection);
  convertHotlinks(width, height);
  // The copy belongs to one frame. If it stayed, a later render would take the old faces as its
  // source, since an existing copy is preferred to the caller's record.
  detectionCopy_.reset();
  return r;
}

void GXStickerManager::convertHotlinks(int32_t width, int32_t height) {
  hotlinks_.clear();
  const float halfW = static_cast<float>(width / 2), halfH = static_cast<float>(height / 2);
  const float maxW = static_cast<float>(width), maxH = static_cast<float>(height);
  for (GXInsideBaseModule* module : packageManager_->getAllModules()) {
    for (gx_sticker_hotlink_info_t info : module->getHotlinkInfo()) {
      for (int c = 0; c < 4; ++c) {
        info.corners[2 * c] = std::clamp((info.corners[2 * c] + 1.0f) * halfW, 0.0f, maxW);
        info.corners[2 * c + 1] = std::clamp((info.corners[2 * c + 1] + 1.0f) * halfH, 0.0f, maxH);
      }
      hotlinks_.push_back(info);
    }
  }
}

int GXStickerManager::processFrame(uint32_t inputTexture, int32_t width, int32_t height,
                                   int32_t rotation, int32_t rotation2, bool mirror,
                                   const du_zadero_human_action_t* detection,
                                   const du_zadero_input_params* input, uint32_t outputTexture,
                                   const gx_image_t* inputImage,
                                   const std::shared_ptr<GXExtraInfo>& extraInfo) {
  // One lock spans both steps, so that another locked call such as setAnimalFaces can't change the
  // state between update and render.
  const CallLock lock(*this);
  int r = updateFrame(width, height, rotation, rotation2, mirror, detection, input, extraInfo);
  if (r == 0)
    r = render(inputTexture, width, height, rotation, 0, mirror, detection, input, outputTexture,
               inputImage, extraInfo, nullptr);
  return r;
}

int GXStickerManager::readPixels(uint32_t texture, int32_t width, int32_t height,
                                 unsigned char* destination, int pixelFormat) {
  if (texture == 0 || width < 1 || height < 1 || !destination) return -1;
  if (!CheckGLCallingEnvironment(glSlot_, "readPixels")) return -100;
  // Made at the first read, and only after the GL check has passed.
  if (!readback_) readback_.reset(new GXTextureReadback());
  return readback_->read(texture, width, height, destination, pixelFormat);
}

int GXStickerManager::resetOutputBufferCache() {
  // Only the buffer is released; the readback object stays for the next read.
  if (readback_) readback_->releaseBuffer();
  return 0;
}

// Lets a caller that moved faces itself bring the masks along, giving the record before and after
// the move. Extra points are not considered here.
int GXStickerManager::UpdateMask(const du_zadero_human_action_t* before,
                                 const du_zadero_human_action_t* after, int32_t width,
                                 int32_t height, int32_t rotation) {
  if (width < 1 || height < 1) return -1;
  if (!CheckGLCallingEnvironment(glSlot_, "UpdateMask")) return -100;
  GXRenderManager* render = getRenderManager(true);
  if (!render) return -4;
  return render->updateMasks(before, after, width, height, rotation, nullptr, nullptr);
}

void GXStickerManager::setMaskRender(const std::shared_ptr<GXMaskRenderLink>& maskRender) {
  if (GXRenderManager* render = getRenderManager(true)) render->setMaskRender(maskRender);
}

void GXStickerManager::clearMaskUpdated() {
  // Clearing the mark makes the next updateFrame compute the segment masks again.
  if (GXRenderManager* render = getRenderManager(true)) render->clearMaskUpdated();
}

int GXStickerManager::ClearRemovedResources() {
  if (!CheckGLCallingEnvironment(glSlot_, "ClearRemovedResources")) return -100;
  // Without a render manager there is nothing to release; the two lists stay filled for a later
  // call. Otherwise this does between frames what updateFrame does at its start, and emptying the
  // lists keeps the ids from being released twice.
  if (!renderManager_) return 0;
  renderManager_->releaseRemovedResources(removedPackageIds_, removedModuleIds_);
  removedPackageIds_.clear();
  removedModuleIds_.clear();
  return 0;
}

void GXStickerManager::updateSparkleSources(uint32_t texture, int32_t width, int32_t height) {
  packageManager_->updateSparkleSources(texture, width, height);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
