/*
 * Reads the avatar and sky box parts of a package and plays the sky box's six image sequences.
 * parse3DJson has to run first, since detectConfig answers from what it stored. For the sky box it
 * also builds one sequence and one playback state per cube face, kept at the same index in two
 * vectors. Each frame update steps the states, and cubeFaceFrames then fetches images for the
 * faces whose frame changed and advances the states.
 */
#include "effect3d/scene3d_modules.h"

#include "effect/module/package_manager.h"
#include "effect3d/json3d.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// The names double as folder names under the cube map path, and their order fixes the face index
// used in the sequences, the states and the records of cubeFaceFrames.
const char* const kCubeFaceNames[6] = {"xp", "xn", "yp", "yn", "zp", "zn"};

// ---- avatar ----

uint64_t GXInsideAvatarModule::detectConfig() {
  return hasHeadDepth_ ? positionBits_ | kBackgroundSegmentBit : positionBits_;
}

int GXInsideAvatarModule::parse3DJson(const Json& part) {
  modelFileName_ = JsonString(part, "fileName");
  modelBlendShapes_ = JsonInt(part, "assimpBS", 0);
  postBSVersion_ = JsonInt(part, "postBSVersion", postBSVersion_);
  // A blend shape file is required unless the model brings its own (assimpBS not 0). The -8 return
  // leaves the fields read so far changed. A key with an empty path passes here, and the load
  // below is skipped.
  if (JsonHas(part, "bsFilePath")) {
    bsFilePath_ = JsonString(part, "bsFilePath");
  } else if (modelBlendShapes_ == 0) {
    DZ_LOGE("avatar json invalid, #bsFilePath# missing");
    return -8;
  }
  // Presence is kept apart from the value, so a headDepth of 0 still makes detectConfig ask for
  // background segmentation.
  hasHeadDepth_ = JsonHas(part, "headDepth");
  readProjectionType(part);
  headDepth_ = JsonFloat(part, "headDepth", 0.0f);
  background_.blendMode = JsonInt(part, "blendMode", 1);
  background_.tag = JsonHas(part, "tag") ? JsonString(part, "tag") : std::string("AnAvatar");
  positionBits_ |= kFacePartDetectBit;
  separateEyes_ = false;
  if (JsonHas(part, "seperateEyes")) {
    const Json& eyes = JsonMember(part, "seperateEyes");
    if (JsonHas(eyes, "leftEyeName")) leftEye_ = JsonString(eyes, "leftEyeName");
    if (JsonHas(eyes, "rightEyeName")) rightEye_ = JsonString(eyes, "rightEyeName");
    // Both names are needed; with just one of them the eyes do not count as separate.
    separateEyes_ = !leftEye_.empty() && !rightEye_.empty();
  }
  eyesRotationOrder_ = JsonInt(part, "eyesRotationOrder", 0);
  drivesBody_ = JsonBool(part, "IsDrivingBody", false);
  neckCirclePoints_.clear();
  for (const Json& value : JsonArray(JsonMember(part, "neckCirclePoints")))
    neckCirclePoints_.push_back(JsonFloat(value));
  skinDiffuseObjects_.clear();
  for (const Json& value : JsonArray(JsonMember(part, "skinDiffuseObjects")))
    skinDiffuseObjects_.push_back(JsonString(value));
  if (JsonHas(part, "background")) ReadBackground(JsonMember(part, "background"), background_);
  if (!bsFilePath_.empty()) resources_.loadAssetFile(bsFilePath_);
  // The default depends on drivesBody_, so it has to be set before the axes given in the JSON
  // replace it one by one: a body-driving avatar with just y = -1 ends at (0, -1, -0.05).
  faceDriveOffset_ = drivesBody_ ? std::array<float, 3>{{0.0f, -1.5f, -0.05f}}
                                 : std::array<float, 3>{{0.0f, 0.0f, 0.0f}};
  const Json& offset = JsonMember(part, "faceDriveOffset");
  static const char* const kAxes[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i)
    if (JsonHas(offset, kAxes[i]))
      faceDriveOffset_[static_cast<size_t>(i)] = JsonFloat(JsonMember(offset, kAxes[i]));
  if (background_.parsed && background_.kind == GX_BACKGROUND_IMAGE)
    resources_.fetchInPackage(background_.imagePath);
  return 0;
}

// ---- sky box ----

uint64_t GXInsideSkyBoxModule::detectConfig() {
  if (positionType_ == FRONT3D) return kBackgroundSegmentBit;
  if (positionType_ == SKY) return kSkySegmentBit;
  return 0;
}

int GXInsideSkyBoxModule::parse3DJson(const Json& part) {
  cubeMapSubPath_ = JsonString(part, "cubeMapSubPath");
  transparent_ = JsonBool(part, "transparent", transparent_);
  // From here on the box counts as FRONT3D, which makes detectConfig ask for background
  // segmentation. The bits are assigned, not or-ed, so those gathered before are dropped.
  if (positionType_ == FACE && JsonBool(part, "segBackground", false)) {
    positionType_ = FRONT3D;
    positionBits_ = kBackgroundSegmentBit;
  }
  setZPosition(JsonInt(part, "zPosition", 0));
  modelName_ = "skybox";
  faceSequences_.clear();
  faceStates_.clear();
  for (const char* face : kCubeFaceNames) {
    auto sequence = std::make_shared<GXImageArrayCache>(
        resources_.store(), packageName_, "skybox", cubeMapSubPath_ + "/" + face, false,
        imageFiles_, false);
    sequence->setCacheCount(2);
    faceSequences_.push_back(sequence);
    GXModuleInstanceState state;
    state.init(0, GX_STATE_PLAYING, sequence->size());
    state.setActive(true);
    // The interval is in milliseconds: a rate of 25, if above kNoClockInterval, gives 40. A rate
    // at or below that bound gives 0.
    state.setFrameInterval(targetFPS_ > kNoClockInterval ? 1000.0f / targetFPS_ : 0.0f);
    state.setAllowDiscardFrame(allowDiscardFrame_);
    faceStates_.push_back(state);
  }
  return 0;
}

int GXInsideSkyBoxModule::faceImageCount(size_t face) const {
  return face < faceSequences_.size() ? faceSequences_[face]->size() : 0;
}

std::vector<GXModuleStateInfo> GXInsideSkyBoxModule::getInstanceStates() {
  if (faceStates_.empty()) return {};
  // Face 0 speaks for the whole box, which is reported as a single instance 0.
  return {GXModuleStateInfo{moduleId_, 0, faceStates_[0].getState(), 1}};
}

int GXInsideSkyBoxModule::setInstanceState(int32_t state, const GXBaseParam* param,
                                           GXEventList& events, int32_t) {
  // The faces change state together, each with its own image count, since the sequences may differ
  // in length. The target id is ignored.
  for (size_t i = 0; i < faceStates_.size(); ++i)
    applyStateToInstance(state, param, faceImageCount(i), events, faceStates_[i]);
  return 0;
}

int GXInsideSkyBoxModule::update(int32_t frameNumber, int32_t, int32_t,
                                 const du_zadero_human_action_t*, GXEventList& events, int32_t,
                                 float elapsedMs) {
  for (GXModuleInstanceState& state : faceStates_)
    if (std::shared_ptr<GXAnimeEvent> event = state.step(frameNumber, elapsedMs))
      noteStep(std::move(event), state, events);
  // The box follows no tracked target, so its instance in slot 0 is requested without looking at
  // the detection result.
  if (packageManager_) packageManager_->ensureRenderInstance(this, 0);
  return 0;
}

int GXInsideSkyBoxModule::cubeFaceFrames(int32_t frameNumber, std::vector<gx_memory_image_t>& out) {
  out.clear();
  if (faceStates_.empty()) {
    refresh_ = false;
    return 0;
  }
  const bool wait = packageManager_ && packageManager_->getWaitingMaterialLoaded();
  bool fetched = false;
  for (size_t i = 0; i < faceStates_.size(); ++i) {
    const GXModuleInstanceState& state = faceStates_[i];
    const int32_t f = state.getFrameIndex();
    gx_memory_image_t record;
    // A face is fetched when its index is about to change, or when refresh_ asks for all of them,
    // as on the first call.
    if (f != state.getNextFrameIndex() || refresh_) {
      GXImagePtr image;
      // A failed request returns before refresh_ is cleared or a state advanced, so the next call
      // asks for the same frames again. out may then hold fewer than six records, and a caller
      // should use it just when 1 is returned.
      if (!faceSequences_[i]->requestImage(frameNumber, f, image, wait, false, -1.0f)) return 0;
      if (image && image->data) {
        record = MemoryImageOfRows(image.get());
        fetched = true;
      }
    }
    // Unchanged faces add an empty record too, so that the index in out remains the face index.
    out.push_back(record);
  }
  refresh_ = false;
  if (!fetched) return 0;
  // The states advance together, after the loop over the faces, so no face moves on while another
  // one's request has failed.
  for (GXModuleInstanceState& state : faceStates_) state.advanceFrame();
  return 1;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
