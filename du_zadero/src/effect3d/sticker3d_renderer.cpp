/*
 * Draws one 3D model or sky box at a time over the camera picture, through an engine handle made
 * on first need unless the constructor is told to make it at once. beginFrame advances the engine
 * and hides the models; renderInstance then sets the projection, has the model placed on its
 * target's slot and composites the result into the output texture. Models are kept per package in
 * scenes_ and belong to the handle, so both must be dropped together. unplaced_ carries the
 * outcome of placement to compositing. Camera, shadow state and visibility changed for one
 * instance are put back before the next.
 */
#include "effect3d/sticker3d_renderer.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>

#include "de3rido/bones_clips.h"
#include "de3rido/frame_extras.h"
#include "effect3d/base3d_render_instance.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/gx3d_package.h"
#include "effect3d/inside_base3d_module.h"
#include "effect3d/scene3d_modules.h"
#include "gl/mask_placement.h"
#include "head_pose/animal_pose_calc.h"
#include "head_pose/pose_calculator.h"
#include "utils/log.h"
#include "utils/trs/trs_math.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Values of moduleType() that need a path of their own here; other types are handled by their
// position type alone.
constexpr int32_t kSkyBoxType = 12;
constexpr int32_t kAvatarType = 9;
constexpr int32_t kFaceMatteType = 18;
constexpr int32_t kFaceMeshEffectType = 23;
constexpr int32_t kCatStickerType = 24;
constexpr int32_t kDogStickerType = 25;
// Flag bits 0, 5 (multisampling) and 9 of the engine's creation word.
constexpr uint32_t kRender3DHandleFlags = 545;
// Basic, PBR/standard and toon materials.
constexpr int kRender3DCapabilities = 7;

using Render3DClock = std::chrono::steady_clock;

// One start for the process, shared by the engine clock and the frame's
// animation time; taken thread-safely on first use.
Render3DClock::time_point Render3DClockStart() {
  static const Render3DClock::time_point start = Render3DClock::now();
  return start;
}

float Render3DSeconds() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Render3DClock::now() -
                                                                       Render3DClockStart());
  // The division is done in double, so the nanosecond count is rounded to float just once, at the
  // end: 2500000000 ns becomes 2500 ms and then 2.5 s.
  return static_cast<float>(static_cast<double>(ns.count()) / 1e6 / 1000.0);
}

// Null text becomes an empty line, and text longer than 1023 characters is cut to fit the buffer
// with its terminator.
void Render3DEngineLog(const char* text) {
  char line[1024];
  std::snprintf(line, sizeof(line), "%s", text ? text : "");
  DZ_LOGE("%s", line);
}

// (Re)makes an RGBA texture of the size; false when GL refuses.
bool EnsureRender3DTexture(GXGLTexture& texture, int32_t width, int32_t height,
                           GLenum filter = GL_LINEAR) {
  // The filter is not compared: a texture that already has the right size keeps the filter it was
  // made with. Use one filter per texture.
  if (texture.m_textureId != 0 && texture.m_width == width && texture.m_height == height)
    return true;
  texture.release();
  return texture.createWithFilter(GL_RGBA, filter, width, height, nullptr);
}

// An avatar keeps the camera picture behind it (and is fitted to the face)
// only when its package asks for no background of its own.
bool AvatarKeepsCameraPicture(GXInsideBase3DModule* module) {
  // A module without a package counts as not keeping the picture, so its avatar is not fitted to
  // the face.
  const GX3DPackage* package = module->get3DPackage();
  return package && package->background().kind == GX_BACKGROUND_NONE;
}

// Compares exactly, without a tolerance. The slightest turn counts as an orientation, and so does
// 0, 0, 0, -1, although it describes the same rotation.
bool IsIdentityQuaternion(const float q[4]) {
  return q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 1.0f;
}

}  // namespace

// Waiting for materials means loading synchronously, hence the negation. asyncLoading_ also
// decides whether package resources are retained.
Sticker3DRenderer::Sticker3DRenderer(bool waitForMaterials, bool createNow)
    : asyncLoading_(!waitForMaterials) {
  Render3DClockStart();
  // Passes the members to their own setter to derive view_, inverseView_ and unprojection_ from
  // them. Nothing reaches the engine yet; initRenderHandle sends the camera through
  // restoreCameras.
  lookAt(eye_, target_, up_);
  share_or_create_pose_calculator(nullptr);
  if (createNow && !initRenderHandle()) DZ_LOGE("init gx3d render handle failed");
}

Sticker3DRenderer::~Sticker3DRenderer() {
  // The models belong to the handle, so they are not destroyed one by one first.
  if (handle_) gx_destroy_render_handle(handle_);
  handle_ = nullptr;
}

// The handle is not made here: beginFrame or renderInstance makes it when there is 3D content to
// draw.
std::unique_ptr<GXKindRenderer> MakeSticker3DRenderer(const GXRenderKindArgs& args) {
  return std::make_unique<Sticker3DRenderer>(args.waitingMaterialLoaded != 0, false);
}

// ---- the render manager's seams ----

GXRenderInstance* Sticker3DRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  // Modules that are not 3D get no instance.
  auto* module3D = dynamic_cast<GXInsideBase3DModule*>(module);
  if (!module3D) return nullptr;
  // The package reader hands its packages over when they are read; a package
  // read before this renderer existed is kept from its first instance on.
  if (asyncLoading_ && module3D->get3DPackage() &&
      !retained_.count(module3D->getPackageId()))
    retainPackageResources(module3D->getPackageId(),
                           module3D->get3DPackage()->sharedResourceManager());
  return new GXBase3DRenderInstance(module, this);
}

void Sticker3DRenderer::beginFrame(const GXRenderFrameContext& context, bool instancesMade) {
  // Frames without any 3D content leave the engine unmade.
  if (!handle_ && !instancesMade) return;
  beginFrame(context.width, context.height, context.rotate);
}

// Replaces all three masks together, placement included, whereas the single setters below store a
// texture without placement.
void Sticker3DRenderer::setMasks(const GXFrameMasks& masks) {
  figure_ = masks.get(kMaskFigure);
  sky_ = masks.get(kMaskSky);
  trouserLeg_ = masks.get(kMaskTrouserLeg);
}

// Just the clip callback goes with the module. Its model stays in the package's scene until
// releasePackages.
void Sticker3DRenderer::removeModule(int32_t moduleId) { clearAnimationCallback(moduleId); }

void Sticker3DRenderer::releaseRemoved(const std::vector<int32_t>& packageIds,
                                       const std::vector<int32_t>& moduleIds) {
  // Callbacks go before packages, because clearAnimationCallback finds the object through the
  // scene that releasePackages erases. The engine holds the module pointer as callback data and
  // must not keep it past the module's life.
  for (const int32_t id : moduleIds) clearAnimationCallback(id);
  if (!packageIds.empty()) releasePackages(packageIds);
}

// ---- life cycle ----

void Sticker3DRenderer::share_or_create_pose_calculator(
    const std::shared_ptr<GXPoseCalculator>& source) {
  // A given source replaces the current calculator. Without one, an existing calculator is kept
  // and a new one is made just the first time. The orthographic bounds are set in each case, so a
  // shared calculator receives them too.
  if (source)
    poses_ = source;
  else if (!poses_)
    poses_ = std::make_shared<GXPoseCalculator>();
  poses_->setOrthoProjection(-0.25f, 0.25f, -0.25f, 0.25f, -10.0f, 10.0f);
  poses_->setOrthoScale(0.25f);
}

// Also serves to rebuild the engine: every pointer obtained from the old handle is dropped with
// it, since a leftover one would be used on the new handle. retained_ is kept, because the
// resource managers do not come from the handle.
bool Sticker3DRenderer::initRenderHandle() {
  if (handle_) {
    gx_destroy_render_handle(handle_);
    handle_ = nullptr;
    headOccluder_ = nullptr;
    trousersOccluder_ = nullptr;
    customOccluders_.clear();
    // The scenes' objects belonged to the destroyed handle.
    scenes_.clear();
    avatarStates_.clear();
    animationCallbacks_.clear();
    frameWidth_ = frameHeight_ = 0;
  }
  // The settings below belong to the new handle and have to be repeated after each creation.
  // Shadows start off; renderInstance turns them on for the modules that need them.
  handle_ = gx_create_render_handle(kRender3DHandleFlags);
  if (!handle_) {
    DZ_LOGE("create render handle failed.");
    return false;
  }
  gx_set_log_callback(&Render3DEngineLog);
  gx_set_clock_callback(handle_, &Render3DSeconds);
  gx_set_async_loading(handle_, asyncLoading_ ? 1 : 0);
  gx_set_render_capability(handle_, kRender3DCapabilities);
  restoreCameras();
  gx_set_shadow_state(handle_, 0, 0);
  return true;
}

// Must run before the frame's instances are rendered: it moves the engine's time on and clears the
// visibility left by the previous frame.
void Sticker3DRenderer::beginFrame(int32_t width, int32_t height, int32_t rotation) {
  if (!handle_) {
    if (!initRenderHandle()) {
      DZ_LOGE("init render handle failed.");
      DZ_LOGE("init 3D renderer failed");
      return;
    }
    // The engine works on the upright picture, so an odd number of quarter turns swaps the sides:
    // a 1280 by 720 frame with rotation 1 gives a render size of 720 by 1280.
    const bool odd = (rotation & 1) != 0;
    gx_set_render_size(handle_, static_cast<uint32_t>(odd ? height : width),
                       static_cast<uint32_t>(odd ? width : height));
  }
  gx_set_frame_number(handle_, nullptr);
  // The engine reads the frame time through the clock callback.
  gx_update_render_objects(handle_);
  // Everything starts hidden in each slot; composite later shows the one instance it draws.
  for (auto& scene : scenes_)
    for (auto& object : scene.second.objects)
      if (object.second) gx_set_render_object_visibility(handle_, object.second, 0, kGxAllSlots);
}

// No scale: PlaceMaskMatrix refuses the placement and the mask covers the
// whole frame.
void Sticker3DRenderer::setFigureMask(uint32_t texture, int32_t width, int32_t height) {
  figure_ = GXMaskTexture{texture, width, height, 0.0f, 0.0f, 0.0f, 0.0f, 0};
}

void Sticker3DRenderer::setSkyMask(uint32_t texture, int32_t width, int32_t height) {
  sky_ = GXMaskTexture{texture, width, height, 0.0f, 0.0f, 0.0f, 0.0f, 0};
}

void Sticker3DRenderer::setTrouserLegMask(uint32_t texture) {
  trouserLeg_ = GXMaskTexture{texture, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0};
}

// Returns a texture that can be read over the whole frame. The mask's own id comes back, with
// drawn false, when there is no mask, the placement is refused or it changes nothing against the
// plain turn. Otherwise the mask is drawn into placed and drawn is true. Callers use drawn to tell
// whether the turn is already applied; 0 means no usable mask.
uint32_t Sticker3DRenderer::maskOverFrame(const GXMaskTexture& mask, int32_t rotation,
                                          int32_t frameW, int32_t frameH, const float turn[9],
                                          int32_t width, int32_t height, GXGLTexture& placed,
                                          bool& drawn) {
  drawn = false;
  float place[9];
  std::copy(turn, turn + 9, place);
  // Brings negative turns into 0 to 3: -1 gives (-1 + 4) % 4 = 3, where the plain remainder would
  // stay -1.
  const int32_t quarter = ((rotation % 4) + 4) % 4;
  if (mask.id == 0 ||
      !PlaceMaskMatrix(quarter, frameW, frameH, mask.offsetX, mask.offsetY,
                       mask.scaleX, mask.scaleY, mask.width, mask.height, place) ||
      std::equal(place, place + 9, turn))
    return mask.id;
  if (!EnsureRender3DTexture(placed, width, height) ||
      !passes_.placeMask(mask.id, place, width, height, placed.m_textureId))
    return 0;
  drawn = true;
  return placed.m_textureId;
}

void Sticker3DRenderer::retainPackageResources(int32_t packageId,
                                               const std::shared_ptr<GX3DResourceManager>& res) {
  // Asynchronous loading can go on after the call that started it, so the resources are held here
  // until the package is released. Synchronous loading needs no such hold.
  if (asyncLoading_) retained_[packageId] = res;
}

// A link that is not a GX3DPackage is ignored.
void Sticker3DRenderer::retainPackage3D(int32_t packageId, GX3DPackageLink* package) {
  auto* parts = dynamic_cast<GX3DPackage*>(package);
  if (parts) retainPackageResources(packageId, parts->sharedResourceManager());
}

// Removes what the packages put into the engine, in an order that matters: callbacks, models,
// metascene, sky box and occluders, then the scene entry that names them. Unknown ids do no harm,
// as each lookup is checked.
void Sticker3DRenderer::releasePackages(const std::vector<int32_t>& packageIds) {
  if (!handle_) {
    // Read but never drawn: only the kept resource managers go.
    for (const int32_t id : packageIds) retained_.erase(id);
    return;
  }
  for (const int32_t id : packageIds) {
    const auto it = scenes_.find(id);
    if (it != scenes_.end()) {
      // The engine's clip callbacks go first, while the scene still names
      // their objects: an object the release cannot destroy (a metascene the
      // wait gave up on) stays in the engine, and its modules go with the
      // package.
      std::vector<int32_t> callbackModules;
      // The ids are collected first because clearAnimationCallback erases from the very map being
      // walked, which would invalidate the iterator.
      for (const auto& cb : animationCallbacks_)
        if (cb.second.first == id) callbackModules.push_back(cb.first);
      for (const int32_t moduleId : callbackModules) clearAnimationCallback(moduleId);
      PackageScene& scene = it->second;
      for (auto& object : scene.objects) {
        // The states are keyed by object pointer. Erasing before the object is destroyed keeps a
        // later model at the same address from inheriting an old state.
        avatarStates_.erase(object.second);
        // Models of a metascene are left to gx_release_metascene below. Those listed in
        // legacyModels are not part of it and are destroyed singly, as are all models of a scene
        // without a metascene.
        if (object.second && (!scene.metascene || scene.legacyModels.count(object.first)))
          gx_destroy_render_object(handle_, object.second);
      }
      if (scene.metascene) gx_release_metascene(handle_, scene.metascene);
      if (scene.hasSkyBox) gx_release_skybox(handle_);
      for (const std::string& key : scene.occluderKeys) {
        const auto found = customOccluders_.find(key);
        if (found == customOccluders_.end()) continue;
        gx_remove_face_occluder(handle_, found->second);
        customOccluders_.erase(found);
      }
      // Copied out first, since scene refers into the map entry that the next line erases.
      const bool ownsTrousers = scene.ownsTrousersOccluder;
      scenes_.erase(it);
      // Another package's shoes may still stand on the occluder.
      if (ownsTrousers && trousersOccluder_) {
        gx_remove_face_occluder(handle_, trousersOccluder_);
        trousersOccluder_ = nullptr;
      }
    }
    // The resources are let go after the engine objects of the package, and also when the package
    // never got a scene.
    retained_.erase(id);
  }
  // With the last scene gone no model is in use, so the engine is cleared of whatever the single
  // releases left behind.
  if (scenes_.empty()) {
    gx_release_all_render_objects(handle_);
    avatarStates_.clear();
  }
}

// Shows the instance where it already stands; placing it is left to renderInstance.
void Sticker3DRenderer::updateInstance(GXRenderInstance* instance,
                                       const GXRenderFrameContext& context) {
  setInstanceVisibility(instance, context, true);
}

// Renders one instance from input to output texture. When there is nothing to draw yet, the input
// is copied through, so that the next stage still receives a picture while a model is loading. The
// result is 0 on each path, so it does not tell whether the model was drawn.
int32_t Sticker3DRenderer::renderInstance(GXRenderInstance* instance,
                                          GXRenderFrameContext& context) {
  LogGLError("beforeRender3DSticker");
  auto* module = instance ? dynamic_cast<GXInsideBase3DModule*>(instance->getModule()) : nullptr;
  const int32_t w = context.width, h = context.height, r = context.rotate;
  const bool odd = (r & 1) != 0;
  const int32_t rw = odd ? h : w, rh = odd ? w : h;
  if (!module || w < 1 || h < 1) {
    passes_.rotateCopy(context.inputTexture, w, h, 0, context.outputTexture);
    return 0;
  }
  const ProjectionParams& P = poses_->getProjection(false);
  const ProjectionParams& O = poses_->getProjection(true);
  if (!handle_) {
    if (initRenderHandle())
      gx_set_render_size(handle_, static_cast<uint32_t>(rw), static_cast<uint32_t>(rh));
    else
      DZ_LOGE("init render handle failed.");
  }
  autoFov_ = poses_->isAutoFov();
  // Shadow state belongs to the handle and not to the instance, so it is switched off again at the
  // end.
  if (module->needShadowMap()) gx_set_shadow_state(handle_, 0, 1);

  const int32_t type = module->moduleType();
  float fovy = P.fovy, aspect = P.aspect;
  // composite renders a sky box at the size of the unturned frame, so it takes the aspect of w and
  // h and not that of the pose projection: 1280 by 720 gives about 1.78. With automatic field of
  // view the angle is fixed at 60 degrees.
  if (type == kSkyBoxType) {
    fovy = autoFov_ ? 60.0f : P.fovy;
    aspect = static_cast<float>(w) / static_cast<float>(h);
  }
  setPerspective(fovy, aspect, P.near, P.far);
  // For an odd turn the vertical bounds become the horizontal ones and the other way round, to
  // match the swapped render size.
  if (odd)
    gx_set_orthographic(handle_, O.bottom, O.top, O.left, O.right, O.orthoNear, O.orthoFar);
  else
    gx_set_orthographic(handle_, O.left, O.right, O.bottom, O.top, O.orthoNear, O.orthoFar);
  frameWidth_ = rw;
  frameHeight_ = rh;

  // The anchors serve every instance of the frame and are computed once per frame index. This has
  // to come after setPerspective, since the anchors are taken through the unprojection refreshed
  // there.
  if (context.frameIndex != handAnchorFrame_ && context.detection) {
    updateHandAnchors(context.detection->p_hand, context.detection->hand_count, r, w, h);
    handAnchorFrame_ = context.frameIndex;
  }
  // Cleared for each instance, because placeModels may return before it decides and the verdict of
  // the previous instance would otherwise carry over.
  unplaced_ = false;
  if (setupScene(instance, context)) placeModels(instance, context, 0);

  gx_render_object_t* object = findRenderObject(module);
  // A sky box has no model object, so neither its absence nor its readiness can be checked here.
  if (type != kSkyBoxType && (!object || !gx_is_render_object_ready(handle_, object))) {
    passes_.rotateCopy(context.inputTexture, w, h, 0, context.outputTexture);
    return 0;
  }
  composite(module, instance, context);
  // composite may have turned the camera with the device orientation; the next instance expects
  // the stored view.
  restoreCameras();
  // Leaves depth test, blending and culling off for the drawing that follows this renderer.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  gx_set_shadow_state(handle_, 0, 0);
  LogGLError("afterRender3DSticker");
  return 0;
}

// ---- camera ----

void Sticker3DRenderer::lookAt(const Vec3f& eye, const Vec3f& target, const Vec3f& up) {
  eye_ = eye;
  target_ = target;
  up_ = up;
  // The inverse view turns camera-space poses into model matrices during placement, so it is kept
  // up to date with the view. This changes the stored camera alone; restoreCameras hands it to the
  // engine.
  view_ = LookAtMatrix(eye, target, up);
  invertMatrix4x4(view_.data(), inverseView_.data());
  updateUnprojection();
}

// Depends on projection_, view_, eye_ and target_, so whoever changes one of them has to call it,
// as lookAt and setPerspective do.
void Sticker3DRenderer::updateUnprojection() {
  unprojection_ = MakeUnprojection(projection_, view_, eye_, target_);
}

// Updates the stored projection and the engine's together. A refused projection changes neither,
// so the two cannot drift apart.
void Sticker3DRenderer::setPerspective(float fovy, float aspect, float nearPlane,
                                       float farPlane) {
  Mat4f made;
  if (!PerspectiveMatrix(fovy, aspect, nearPlane, farPlane, made)) {
    // A degenerate projection keeps the previous one.
    DZ_LOGE("3d renderer: degenerate projection fovy %f aspect %f near %f far %f kept out",
            fovy, aspect, nearPlane, farPlane);
    return;
  }
  projection_ = made;
  gx_set_perspective(handle_, fovy, aspect, nearPlane, farPlane);
  updateUnprojection();
}

void Sticker3DRenderer::restoreCameras() {
  if (!handle_) return;
  // The view is set for both values of the last argument, because composite overrides both when it
  // turns the camera.
  gx_set_camera_lookat(handle_, eye_.data(), target_.data(), up_.data(), 1);
  gx_set_camera_lookat(handle_, eye_.data(), target_.data(), up_.data(), 0);
}

// ---- placement ----

gx_render_object_t* Sticker3DRenderer::findRenderObject(GXInsideBase3DModule* module) {
  // Models are found by package id and then by module name. Null covers a missing scene as well as
  // a missing model, and for sky boxes it is the normal answer.
  if (!module || module->moduleType() == kSkyBoxType) return nullptr;
  const auto scene = scenes_.find(module->getPackageId());
  if (scene == scenes_.end()) return nullptr;
  const auto it = scene->second.objects.find(module->getName());
  return it == scene->second.objects.end() ? nullptr : it->second;
}

// Finds the slot of a target in this frame's detection. The ids are collected in array order
// because placeFoot and placeWrist use the slot as an index into the same records. Callers treat a
// negative slot as a target that is not in the frame.
int32_t Sticker3DRenderer::slotOf(GXInsideBase3DModule* module,
                                  const du_zadero_human_action_t* result, int32_t key) const {
  const int32_t type = module->positionType();
  // Front models stand at slot 0 whatever was detected. A missing detection gives 0 too, so the
  // placing methods check it again before they read records.
  if (!result || type == FRONT || type == FRONT3D) return 0;
  std::vector<int32_t> keys;
  switch (type) {
    case FACE:
      // The array pointer is tested along with the count, so a count without records gives an
      // empty list.
      for (int i = 0; result->p_face && i < result->face_count; ++i)
        keys.push_back(result->p_face[i].face106.ID);
      break;
    case HAND:
      for (int i = 0; result->p_hand && i < result->hand_count; ++i)
        keys.push_back(result->p_hand[i].id);
      break;
    case FOOT:
      for (int i = 0; result->p_feet && i < result->feet_count; ++i)
        keys.push_back(result->p_feet[i].id);
      break;
    case WRIST:
      for (int i = 0; result->p_wrist && i < result->wrist_count; ++i)
        keys.push_back(result->p_wrist[i].id);
      break;
    default:
      return 0;
  }
  return SlotOfTarget(keys.data(), static_cast<int32_t>(keys.size()), key);
}

// Brings the model's clip, drive data and transform up to date for one target. A model with a
// position is hidden first and shown again just when its placement succeeds; otherwise unplaced_
// stays true and composite does not show it.
void Sticker3DRenderer::placeModels(GXRenderInstance* instance,
                                    const GXRenderFrameContext& context, int32_t faceIndex) {
  auto* module = dynamic_cast<GXInsideBase3DModule*>(instance->getModule());
  if (!module || !handle_) return;
  const int32_t type = module->moduleType();
  const int32_t key = instance->getTargetId();
  // Occluders are shared between instances, so those shown for the previous one must not cut into
  // this model.
  gx_hide_all_face_occluders(handle_);
  gx_render_object_t* object = findRenderObject(module);
  if (!object) {
    if (type != kSkyBoxType) DZ_LOGE("update render object not ready.");
    return;
  }
  gx_set_projection_type(handle_, static_cast<uint32_t>(module->projectionType()));
  // Runs before the slot is looked up, so a recorded clip change takes effect even when the target
  // is missing from this frame.
  playPendingEvent(module, object, key);
  if (type == kFaceMatteType) {
    auto* matte = dynamic_cast<GX3DFaceMatteModule*>(module);
    const auto scene = scenes_.find(module->getPackageId());
    if (matte && !matte->occlusionMesh().empty() && scene != scenes_.end())
      gx_set_render_object_occluder_node(handle_, object, scene->second.metascene,
                                         matte->occlusionMesh().c_str());
  }
  // Playing by the clock skips frames when drawing falls behind; playing by
  // frames shows every key.
  gx_set_render_object_animation_flag(handle_, object, module->getAllowDiscardFrame() ? 1 : 0);
  // An avatar is placed like a face model when its package has no background of its own and the
  // face at faceIndex exists. Otherwise driveAvatar still runs, but the placement below is
  // skipped.
  bool fit = true;
  if (type == kAvatarType) {
    const du_zadero_human_action_t* result = context.detection;
    const du_zadero_face_t* face = nullptr;
    if (result && result->p_face && faceIndex >= 0 && faceIndex < result->face_count)
      face = &result->p_face[faceIndex];
    fit = AvatarKeepsCameraPicture(module) && face;
    auto* avatar = dynamic_cast<GXInsideAvatarModule*>(module);
    driveAvatar(object, face, fit, avatar ? avatar->faceDriveOffset() : std::array<float, 3>{},
                avatarHeadRig(object), module->projectionType(), module->eyesRotationOrder());
  }
  const int32_t slot = slotOf(module, context.detection, key);
  // The mesh vertices follow the face directly, so no transform is set. Returning here leaves
  // unplaced_ false, and composite shows the model on its slot.
  if (type == kFaceMeshEffectType) {
    if (slot >= 0) driveFaceMesh(module, object, context, key, slot);
    return;
  }
  // An avatar that is not fitted leaves with unplaced_ false, so composite shows it in slot 0.
  if (!fit) return;

  // Slots keep the transform of an earlier frame, so a failed placement must leave the model
  // hidden and not at its old spot.
  gx_set_render_object_visibility(handle_, object, 0, kGxAllSlots);
  unplaced_ = true;
  switch (module->positionType()) {
    case FACE:
      if (slot >= 0) placeFace(module, object, key, slot);
      break;
    case HAND: {
      if (slot < 0) break;
      Mat4f m = IdentityMat4();
      const auto anchor = handAnchors_.find(key);
      // Elements 12 to 14 are the translation of a column-major matrix. The hand gives a position
      // but no rotation, so the rest stays the identity.
      if (anchor != handAnchors_.end())
        for (int i = 0; i < 3; ++i) m[12 + i] = anchor->second[i];
      showOnSlot(object, m, key, slot);
      break;
    }
    case FRONT:
    case FRONT3D:
      // No detection is involved, so the model is shown in slot 0 with the transform it already
      // has.
      gx_set_render_object_visibility(handle_, object, 1, 0);
      gx_set_render_object_instance_id(handle_, object, 0, 0);
      unplaced_ = false;
      break;
    case FOOT:
      if (slot >= 0) placeFoot(module, object, context, key, slot);
      break;
    case WRIST:
      if (slot >= 0) placeWrist(module, object, context, key, slot);
      break;
    default:
      DZ_LOGE("unsupported 3D position type: %d", module->positionType());
      break;
  }
}

// Ends a successful placement. The instance id is the target's key, the same id under which
// playPendingEvent starts the clip of a model that is not an avatar. Clearing unplaced_ lets
// composite show the model.
void Sticker3DRenderer::showOnSlot(gx_render_object_t* object, const Mat4f& m, int32_t key,
                                   int32_t slot) {
  gx_set_render_object_transform(handle_, object, m.data(), slot);
  gx_set_render_object_visibility(handle_, object, 1, slot);
  gx_set_render_object_instance_id(handle_, object, key, slot);
  unplaced_ = false;
}

void Sticker3DRenderer::showOccluder(gx_render_object_t* occluder, const Mat4f& m, int32_t slot) {
  // Null is accepted so that the result of getOccluder can be passed on unchecked.
  if (!occluder) return;
  gx_set_render_object_instance_matrix(handle_, occluder, m.data(), slot);
  gx_set_render_object_instance_visible(handle_, occluder, 1, slot);
}

// Places a model on a human, cat or dog face. The pose must be found in both projection modes, but
// t and r shape the matrix in perspective alone; the orthographic mode takes it from the head
// model fitted to the face.
void Sticker3DRenderer::placeFace(GXInsideBase3DModule* module, gx_render_object_t* object,
                                  int32_t key, int32_t slot) {
  const int32_t type = module->moduleType();
  const bool ortho = module->projectionType() == 0;
  float t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  int result;
  if (type == kCatStickerType) {
    result = poses_->getAnimalPose(key, t, r, ortho, GXAnimalPoseCalc::kCat, false);
    if (result != 0) DZ_LOGE("get cat pose failed, cat id: %d", key);
  } else if (type == kDogStickerType) {
    result = poses_->getAnimalPose(key, t, r, ortho, GXAnimalPoseCalc::kDog, false);
    if (result != 0) DZ_LOGE("get dog pose faild, dog id: %d", key);
  } else {
    result = poses_->getFacePose(key, t, r, ortho, false);
    if (result != 0)
      DZ_LOGE("get face pose failed, face id:%d, %p", key, static_cast<void*>(poses_.get()));
  }
  if (result != 0) return;
  Mat4f m;
  if (ortho) {
    Mat4f fitted = IdentityMat4();
    // A face the head model could not be fitted to is not drawn: the bare
    // identity would put the model in the middle of the frame.
    if (!poses_->fitPoseModel(key, fitted.data(), 0x11, true)) {
      DZ_LOGE("head model fit failed, face id: %d", key);
      return;
    }
    // The fitted matrix is relative to the camera, so the inverse view brings it into the world,
    // as PoseToModelMatrix is given the same inverse for the perspective case.
    m = MultiplyMat4(inverseView_, fitted);
  } else {
    m = PoseToModelMatrix(t, r, module->transformTrack(), rotations_[0], inverseView_);
  }
  showOnSlot(object, m, key, slot);
  if (!module->isOcclusionEnabled()) return;
  const int32_t fullTrack = kTrackTranslation | kTrackRotation | 0x100;
  Mat4f occluderMatrix = m;
  // A model may follow just part of the head's motion, but the occluder stands for the real head.
  // With a reduced track its matrix is therefore built again with translation and rotation. With
  // the full track, or in orthographic mode, the model's matrix serves both.
  if (!ortho && module->transformTrack() != fullTrack)
    occluderMatrix =
        PoseToModelMatrix(t, r, kTrackTranslation | kTrackRotation, rotations_[0], inverseView_);
  showOccluder(getOccluder(module), occluderMatrix, slot);
}

// Solves the pose of the foot at the slot and shows the shoe with its occluders. Each early return
// leaves the model hidden, since placeModels has hidden it beforehand.
void Sticker3DRenderer::placeFoot(GXInsideBase3DModule* module, gx_render_object_t* object,
                                  const GXRenderFrameContext& context, int32_t key,
                                  int32_t slot) {
  const du_zadero_human_action_t* result = context.detection;
  if (!result || !result->p_feet || slot >= result->feet_count) return;
  const gx_foot_record_t& foot = result->p_feet[slot];
  // Sides other than 1 and 2 have no solver: the foot is not placed.
  if (foot.left_right != 1 && foot.left_right != 2) return;
  const bool odd = (context.rotate & 1) != 0;
  const int32_t rw = odd ? context.height : context.width;
  const int32_t rh = odd ? context.width : context.height;
  // The angle follows the upright picture, not the delivered frame: 1280 by 720 with rotation 1 is
  // 720 by 1280 upright and gets 60 degrees, while the same frame with rotation 0 gets 40.
  const float fovy = rw <= rh ? 60.0f : 40.0f;
  float t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  // Each side has its own solver, side 1 at index 0 and side 2 at index 1, so the two feet do not
  // share solver state.
  if (feet_[foot.left_right - 1].SolvePose(foot, context.rotate, context.width, context.height, t,
                                           r, fovy) != 1)
    return;
  RotationRecord identity;
  Mat4f m = PoseToModelMatrix(t, r, module->transformTrack(), identity, inverseView_);
  // Side 2 is drawn with the model mirrored along x. The occluders below take the mirrored matrix
  // as well and so stay aligned with the shoe.
  if (foot.left_right == 2) m = MirrorModelX(m);
  showOnSlot(object, m, key, slot);
  showOccluder(getOccluder(module), m, slot);
  if (trousersOccluder_) {
    showOccluder(trousersOccluder_, m, slot);
    // The occluder's program reads the mask by its texture alone over the
    // engine's upright target: one of part of the frame is drawn there
    // through its placement first.
    float upright[9];
    QuarterTurnMatrix(0, upright);
    bool placed = false;
    const uint32_t legs = maskOverFrame(trouserLeg_, context.rotate, context.width,
                                        context.height, upright, rw, rh, trouserLegs_, placed);
    // The texture is 0 when there is no mask or when drawing it through its placement failed.
    gx_set_render_object_user_values(handle_, trousersOccluder_, static_cast<int32_t>(legs),
                                     0.5f);
  }
}

// Uses the pose matrix delivered with the detection, so no solver is needed. Bit 1 of the flags
// goes to WristModelMatrix together with the camera flag, while bit 2 rules the pose out: flags of
// 3 place nothing.
void Sticker3DRenderer::placeWrist(GXInsideBase3DModule* module, gx_render_object_t* object,
                                   const GXRenderFrameContext& context, int32_t key,
                                   int32_t slot) {
  const du_zadero_human_action_t* result = context.detection;
  if (!result || !result->p_wrist || slot >= result->wrist_count) return;
  const du_zadero_pose_t* pose = result->p_wrist[slot].p_pose;
  // No pose record, or no pose this frame: nothing to place.
  if (!pose || (pose->flags & 2) != 0) return;
  RotationRecord identity;
  const Mat4f m0 = WristPoseToModelMatrix(pose->matrix, module->transformTrack(), identity,
                                          inverseView_);
  const Mat4f m = WristModelMatrix(m0, (pose->flags & 1) != 0, context.cameraFlag != 0);
  showOnSlot(object, m, key, slot);
  showOccluder(getOccluder(module), m, slot);
}

void Sticker3DRenderer::updateHandAnchors(const gx_hand_record_t* hands, int32_t count,
                                          int32_t rotation, int32_t width, int32_t height) {
  // Hands that left the frame must not keep an anchor, so the map is rebuilt from nothing.
  handAnchors_.clear();
  for (int32_t i = 0; hands && i < count; ++i) {
    const gx_hand_record_t& hand = hands[i];
    // A hand without key points gets no entry. With several points a warning is logged and the
    // first one is used.
    if (!hand.p_key_points || hand.key_points_count < 1) continue;
    if (hand.key_points_count != 1)
      DZ_LOGW("hand keypoint count is not 1 (as expected): %d", hand.key_points_count);
    if (rotation < 0 || rotation > 3) DZ_LOGE("unknown rotateType: %d", rotation);
    handAnchors_[hand.id] = HandAnchor(hand.p_key_points[0].x, hand.p_key_points[0].y, rotation,
                                       width, height, unprojection_);
  }
}

// Shows or hides an instance where it stands, without touching its transform. composite calls it
// around the engine's render call, so that instances sharing a model are drawn one at a time. A
// model that is not ready is left alone.
void Sticker3DRenderer::setInstanceVisibility(GXRenderInstance* instance,
                                              const GXRenderFrameContext& context, bool on) {
  auto* module = instance ? dynamic_cast<GXInsideBase3DModule*>(instance->getModule()) : nullptr;
  if (!module || !handle_) return;
  gx_render_object_t* object = findRenderObject(module);
  if (!object || !gx_is_render_object_ready(handle_, object)) return;
  const uint8_t visible = on ? 1 : 0;
  if (module->moduleType() == kAvatarType) {
    // Instance id 0 is the one playPendingEvent uses for the clips of avatars. It also replaces
    // the key that a face placement may have set on slot 0.
    gx_set_render_object_instance_id(handle_, object, 0, 0);
    gx_set_render_object_visibility(handle_, object, visible, 0);
    gx_hide_all_face_occluders(handle_);
    return;
  }
  // This comes before the front types too, so without a detection their visibility stays as
  // placeModels left it.
  if (!context.detection) return;
  const int32_t key = instance->getTargetId();
  switch (module->positionType()) {
    case FACE:
    case HAND:
    case FOOT:
    case WRIST: {
      const int32_t slot = slotOf(module, context.detection, key);
      if (slot < 0) return;
      gx_set_render_object_visibility(handle_, object, visible, slot);
      gx_set_render_object_instance_id(handle_, object, key, slot);
      // Occluders are not tied to the model, so one shown for another face would otherwise cut
      // into a module that wants no occlusion.
      if (module->positionType() == FACE && !module->isOcclusionEnabled())
        gx_hide_all_face_occluders(handle_);
      break;
    }
    case FRONT:
    case FRONT3D:
      gx_set_render_object_visibility(handle_, object, visible, 0);
      break;
    default:
      DZ_LOGE("unsupported 3D position type: %d", module->positionType());
      break;
  }
}

// ---- compositing ----

void Sticker3DRenderer::prepareTargets(int32_t w, int32_t h, int32_t rw, int32_t rh) {
  // The rotation targets have the upright size. They are reused from frame to frame and remade
  // when the size changes, for instance after a turn of the device.
  EnsureRender3DTexture(rotatedInput_, rw, rh);
  EnsureRender3DTexture(rotatedOutput_, rw, rh);
  // FXAA reads the colour target texel by texel: no filtering in between.
  if (!gx_is_multisample_supported(handle_)) EnsureRender3DTexture(colourTarget_, w, h, GL_NEAREST);
  // One opaque white pixel, made once and handed to the engine as a texture argument in composite.
  if (white_.m_textureId == 0) {
    const uint8_t pixel[4] = {255, 255, 255, 255};
    white_.createWithFilter(GL_RGBA, GL_NEAREST, 1, 1, pixel);
  }
}

// Builds the mask that cuts an avatar at the head. Width and height are those of the upright
// frame. Every failure gives 0, on which composite renders without a mask.
uint32_t Sticker3DRenderer::renderHeadMask(const du_zadero_human_action_t* result,
                                           int32_t rotation, int32_t width, int32_t height,
                                           int32_t key) {
  if (!glIsTexture(figure_.id)) {
    DZ_LOGE("background mask not updated.");
    return 0;
  }
  float line = 0.0f;
  if (!HeadMaskLine(result, rotation, height, key, line)) {
    DZ_LOGE("no face to update");
    return 0;
  }
  // The head pass reads the figure mask over the upright frame: one of part
  // of the frame is drawn there through its placement first, on the head
  // mask's own grid so that the pass reads it texel for texel.
  float upright[9];
  QuarterTurnMatrix(0, upright);
  bool placed = false;
  const int32_t side = Render3DPasses::kHeadMaskSize;
  const uint32_t figure =
      maskOverFrame(figure_, 0, width, height, upright, side, side, headFigure_, placed);
  // A figure mask that could not be drawn through its placement gives 0 here as well.
  return figure ? passes_.renderHeadMask(figure, line) : 0;
}

// Renders the placed instance and brings the result into the output texture in the orientation of
// the input. Expects renderInstance to have set the projection and placed the model, and leaves it
// to restore the camera afterwards.
void Sticker3DRenderer::composite(GXInsideBase3DModule* module, GXRenderInstance* instance,
                                  GXRenderFrameContext& context) {
  const int32_t w = context.width, h = context.height, r = context.rotate;
  const bool odd = (r & 1) != 0;
  const int32_t rw = odd ? h : w, rh = odd ? w : h;
  const int32_t type = module->moduleType(), position = module->positionType();
  const bool skyBox = type == kSkyBoxType;
  // A sky box is rendered directly over the unturned frame; models are rendered upright. For 1280
  // by 720 with rotation 1 that is 1280 by 720 against 720 by 1280.
  const int32_t renderW = skyBox ? w : rw, renderH = skyBox ? h : rh;
  prepareTargets(w, h, rw, rh);
  const bool multisample = gx_is_multisample_supported(handle_) != 0;
  // With multisampling the engine's edges need no further pass, so drawing goes straight to the
  // output. Otherwise it goes to colourTarget_, from which the FXAA pass at the end fills the
  // output.
  const uint32_t out = multisample ? context.outputTexture : colourTarget_.m_textureId;
  const bool front = context.cameraFlag != 0;

  uint32_t mask = 0;
  if (skyBox) {
    gx_hide_all_face_occluders(handle_);
    gx_set_background_mask_enabled(handle_, 1);
    // The figure or sky mask: a mask of part of the frame is drawn over
    // the turned frame through its placement, a whole-frame one is turned
    // as it is.
    const GXMaskTexture* source =
        position == FRONT3D ? &figure_ : position == SKY ? &sky_ : nullptr;
    bool placed = false;
    if (source) {
      float turn[9];
      QuarterTurnMatrix(((r % 4) + 4) % 4, turn);
      mask = maskOverFrame(*source, r, w, h, turn, w, h, skyMask_, placed);
    }
    const int32_t maskW = source ? source->width : 0, maskH = source ? source->height : 0;
    // A mask that was drawn through its placement has the turn in it already, and turning it again
    // would misplace it. For odd turns the target swaps sides: a 256 by 128 mask becomes 128 by
    // 256.
    if (mask && !placed && r != 0 && maskW > 0 && maskH > 0) {
      const int32_t sw = odd ? maskH : maskW, sh = odd ? maskW : maskH;
      if (EnsureRender3DTexture(skyMask_, sw, sh) &&
          passes_.rotateCopy(mask, sw, sh, r, skyMask_.m_textureId))
        mask = skyMask_.m_textureId;
    }
    if (!mask) {
      // All sky: the sky box covers the whole frame.
      const uint8_t full = 255;
      // skyMask_ may hold a mask of another size and format from an earlier frame, so it is
      // released before the single pixel is made.
      skyMask_.release();
      skyMask_.createWithFilter(GL_LUMINANCE, GL_NEAREST, 1, 1, &full);
      mask = skyMask_.m_textureId;
    }
    Vec3f target, up;
    CameraFromOrientation(context.cameraQuaternion, front, target, up);
    // The eye stays at the origin: the device orientation turns the view but does not move it.
    const float origin[3] = {0, 0, 0};
    gx_set_camera_lookat(handle_, origin, target.data(), up.data(), 1);
    gx_set_camera_lookat(handle_, origin, target.data(), up.data(), 0);
  } else {
    gx_set_background_mask_enabled(handle_, 0);
  }
  // An identity quaternion leaves the stored look-at camera in force instead of replacing it by
  // one at the origin.
  if (position == FRONT3D && !IsIdentityQuaternion(context.cameraQuaternion)) {
    Vec3f target, up;
    CameraFromOrientation(context.cameraQuaternion, front, target, up);
    const float origin[3] = {0, 0, 0};
    gx_set_camera_lookat(handle_, origin, target.data(), up.data(), 1);
    gx_set_camera_lookat(handle_, origin, target.data(), up.data(), 0);
  }
  auto* avatar = type == kAvatarType ? dynamic_cast<GXInsideAvatarModule*>(module) : nullptr;
  uint32_t background = context.inputTexture;
  // Without a loaded background texture the camera picture is used even for an avatar that asks
  // for its own background.
  if (avatar && !AvatarKeepsCameraPicture(module) && avatarBackground_.m_textureId != 0)
    background = avatarBackground_.m_textureId;
  // A target this frame's placement left hidden (no pose, no head fit) is
  // not drawn: its slot still holds where an earlier frame put it. That
  // holds for an avatar placed like a face model too.
  if (!unplaced_) setInstanceVisibility(instance, context, true);
  // An avatar with a head depth is cut behind that plane by the head mask;
  // without a mask the engine draws it whole.
  BackgroundMaskRecord headRecord;
  BackgroundMaskRecord* maskRecord = nullptr;
  if (avatar && avatar->hasHeadDepth()) {
    headRecord.width = rw;
    headRecord.height = rh;
    headRecord.headDepth = avatar->headDepth();
    headRecord.maskTexture =
        renderHeadMask(context.detection, r, rw, rh, instance->getTargetId());
    // maskRecord stays null without a mask texture, which is how the engine is told to draw the
    // avatar whole.
    if (headRecord.maskTexture != 0) maskRecord = &headRecord;
  }
  // The picture is turned upright by -r, rendered and turned back by r. For 1280 by 720 with
  // rotation 1 the engine sees 720 by 1280, and the last copy returns to 1280 by 720.
  if (r != 0 && !skyBox && position != FRONT3D) {
    passes_.rotateCopy(background, rw, rh, -r, rotatedInput_.m_textureId);
    gx_render_objects_to_texture(handle_, rotatedInput_.m_textureId, rw, rh, 0, 1, front ? 1 : 0,
                                 1, 0, rotatedOutput_.m_textureId, nullptr, maskRecord);
    passes_.rotateCopy(rotatedOutput_.m_textureId, w, h, r, out);
  } else {
    const bool blend = skyBox && (position == FRONT3D || position == SKY);
    uint32_t destination = out;
    // The sky goes to a texture of its own first, because the blend reads the camera picture and
    // the rendered sky at the same time. If that texture cannot be made, the sky is rendered to
    // the output target without a blend.
    if (blend && EnsureRender3DTexture(skyTarget_, renderW, renderH))
      destination = skyTarget_.m_textureId;
    gx_render_objects_to_texture(handle_, background, renderW, renderH, 0, 1, front ? 1 : 0, 1,
                                 white_.m_textureId, destination, nullptr, maskRecord);
    if (blend && destination != out)
      passes_.blendWithMask(out, context.inputTexture, skyTarget_.m_textureId, mask, w, h);
  }
  // Hides the instance again, so that the render call of the next instance does not draw it a
  // second time.
  setInstanceVisibility(instance, context, false);
  // Must come last: it reads the finished colour target and is the step that writes the output
  // texture when multisampling is not available.
  if (!multisample) passes_.applyFxaa(context.outputTexture, out, w, h);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
