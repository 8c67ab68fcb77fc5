// The effect engine's one client of the 3D engine: it owns the render handle,
// keeps each package's 3D scene, places every 3D module's model on its
// tracked target each frame and composites the engine's drawing into the
// frame. One per render manager (its 3D slot), used on the GL thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "de3rido/de3rido.h"
#include "du_zadero_image.h"
#include "effect/render/render_kinds.h"
#include "effect3d/package_scene.h"
#include "effect3d/render3d_math.h"
#include "effect3d/render3d_passes.h"
#include "gl/gl_texture.h"
#include "head_pose/foot_pose_solver.h"

namespace dovoradad {
class GXPoseCalculator;
namespace ar {
namespace effect {

class GX3DPackage;
class GX3DResourceManager;
struct GXLightSet;
class GXInsideBase3DModule;
class GXRenderInstance;

class Sticker3DRenderer : public GXKindRenderer, public GX3DRendererHooks {
 public:
  Sticker3DRenderer(bool waitForMaterials, bool createNow);
  ~Sticker3DRenderer() override;
  Sticker3DRenderer(const Sticker3DRenderer&) = delete;
  Sticker3DRenderer& operator=(const Sticker3DRenderer&) = delete;

  // ---- the render manager's seams ----
  GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) override;
  void beginFrame(const GXRenderFrameContext& context, bool instancesMade) override;
  void setMasks(const GXFrameMasks& masks) override;
  void removeModule(int32_t moduleId) override;
  void releaseRemoved(const std::vector<int32_t>& packageIds,
                      const std::vector<int32_t>& moduleIds) override;
  void setFrameTime(double ms) override { frameTimeMs_ = ms; }
  void setReleaseWhenIdle(bool release) override { releaseWhenIdle_ = release; }
  void setPoseCalculator(const std::shared_ptr<GXPoseCalculator>& poses) override {
    share_or_create_pose_calculator(poses);
  }
  // The package reader's "parts3d" step: the package's resource manager is
  // kept for the loader threads (asynchronous loading only).
  void retainPackage3D(int32_t packageId, GX3DPackageLink* package) override;

  // ---- life cycle ----
  // Takes the source calculator, else makes one; sets its orthographic set.
  void share_or_create_pose_calculator(const std::shared_ptr<GXPoseCalculator>& source);
  // Destroys any handle and makes a new one with the renderer's settings.
  bool initRenderHandle();
  void beginFrame(int32_t width, int32_t height, int32_t rotation);
  // Masks without a placement: they cover the whole frame.
  void setFigureMask(uint32_t texture, int32_t width, int32_t height);
  void setSkyMask(uint32_t texture, int32_t width, int32_t height);
  void setTrouserLegMask(uint32_t texture);
  // Keeps the manager alive while the engine's loader threads read it
  // (asynchronous loading only).
  void retainPackageResources(int32_t packageId, const std::shared_ptr<GX3DResourceManager>& res);
  void releasePackages(const std::vector<int32_t>& packageIds);
  void updateInstance(GXRenderInstance* instance, const GXRenderFrameContext& context);
  int32_t renderInstance(GXRenderInstance* instance, GXRenderFrameContext& context);

  // ---- camera ----
  void lookAt(const Vec3f& eye, const Vec3f& target, const Vec3f& up);
  void updateUnprojection();

  // ---- placement ----
  void placeModels(GXRenderInstance* instance, const GXRenderFrameContext& context,
                   int32_t faceIndex);
  void setInstanceVisibility(GXRenderInstance* instance, const GXRenderFrameContext& context,
                             bool on);
  void updateHandAnchors(const gx_hand_record_t* hands, int32_t count, int32_t rotation,
                         int32_t width, int32_t height);
  gx_render_object_t* findRenderObject(GXInsideBase3DModule* module);

  // ---- avatar ----
  // Fits the avatar to the face (none: only shown on slot 0); with a head
  // rig places its head and eyes and clears `fit`, else leaves placement to
  // the generic face path.
  void driveAvatar(gx_render_object_t* object, const du_zadero_face_t* face, bool& fit,
                   const std::array<float, 3>& offset, bool headRig, int32_t projectionType,
                   int32_t eyesOrder);
  // Turns the eyeball bones by the eye coefficients; waits for both bones.
  void driveEyeballs(gx_render_object_t* object, const float* coefficients, int32_t order);
  // True when the avatar has the bones its head placement needs.
  bool hasAvatarHeadRig(gx_render_object_t* avatar);
  // Whether the avatar made as `avatar` has that rig (looked up when made).
  bool avatarHeadRig(const gx_render_object_t* avatar) const;
  const std::array<float, 52>& lastAvatarCoefficients() const { return lastAvatarCoefficients_; }

  // ---- compositing ----
  // The avatar's head mask from the figure mask: white above the line
  // through key points 84 and 90 of the target's face (else face 0), the
  // mask below (no mask outside the box of one of part of the frame).
  // width x height: the upright frame. 0 without a figure mask texture or a
  // face.
  uint32_t renderHeadMask(const du_zadero_human_action_t* result, int32_t rotation, int32_t width,
                          int32_t height, int32_t key);

  // ---- scene set-up ----
  // The avatar background: the image when it has pixels, else 1 x 1 of the
  // colour (channels clamped to 0-255).
  void makeAvatarBackground(const gx_image_t* image, const std::array<float, 4>& colour);
  const GXGLTexture& avatarBackground() const { return avatarBackground_; }
  // The built-in default face-mesh vertex list (x, y, z per "v" line).
  void loadDefaultFaceMesh();
  const std::vector<float>& defaultFaceMesh() const { return defaultFaceMesh_; }
  // Makes the instance's package scene and model in the engine; true when
  // the model exists (and, loading asynchronously, is ready).
  bool setupScene(GXRenderInstance* instance, const GXRenderFrameContext& context);
  // The sequence frame of a 3D sticker's animated texture node.
  void updateTextureSequence(GXRenderInstance* instance, GXInsideBase3DModule* module,
                             int32_t packageId, int32_t frameIndex);

  // ---- occluders ----
  // Loads the module's custom occluder, or the built-in head when the module
  // asks for occlusion; true when nothing is missing.
  bool prepareOccluder(GXInsideBase3DModule* module);
  // The module's custom occluder, else the built-in head (loaded on demand).
  gx_render_object_t* getOccluder(GXInsideBase3DModule* module);
  gx_render_object_t* headOccluder() const { return headOccluder_; }

  // ---- state for tests and the scene set-up ----
  gx_render_handle_t* handle() const { return handle_; }
  PackageScene& sceneOf(int32_t packageId) { return scenes_[packageId]; }
  bool hasScene(int32_t packageId) const { return scenes_.count(packageId) != 0; }
  size_t retainedPackages() const { return retained_.size(); }
  const Mat4f& projection() const { return projection_; }
  const Mat4f& view() const { return view_; }
  const Mat4f& inverseView() const { return inverseView_; }
  const Unprojection& unprojection() const { return unprojection_; }
  const std::map<int32_t, Vec3f>& handAnchors() const { return handAnchors_; }
  int32_t frameWidth() const { return frameWidth_; }
  int32_t frameHeight() const { return frameHeight_; }
  Render3DPasses& passes() { return passes_; }

 private:
  int32_t slotOf(GXInsideBase3DModule* module, const du_zadero_human_action_t* result,
                 int32_t key) const;
  void setPerspective(float fovy, float aspect, float nearPlane, float farPlane);
  void restoreCameras();
  void prepareTargets(int32_t w, int32_t h, int32_t rw, int32_t rh);
  void composite(GXInsideBase3DModule* module, GXRenderInstance* instance,
                 GXRenderFrameContext& context);
  void placeFace(GXInsideBase3DModule* module, gx_render_object_t* object, int32_t key,
                 int32_t slot);
  void placeFoot(GXInsideBase3DModule* module, gx_render_object_t* object,
                 const GXRenderFrameContext& context, int32_t key, int32_t slot);
  void placeWrist(GXInsideBase3DModule* module, gx_render_object_t* object,
                  const GXRenderFrameContext& context, int32_t key, int32_t slot);
  static std::string occluderKey(GXInsideBase3DModule* module);
  bool ensureMetascene(GXInsideBase3DModule* module, GX3DPackage* package, PackageScene& scene);
  bool createModels(GXInsideBase3DModule* module, GX3DPackage* package, PackageScene& scene);
  bool loadTrousersOccluder(GXInsideBase3DModule* module, GX3DPackage* package,
                            const std::string& file);
  void applyLights(const GXLightSet& lights, int32_t rotation);
  // The mask over a width x height target whose texture coordinate `turn`
  // takes into the upright frame (the frameW x frameH frame turned by
  // `rotation`): the mask's own texture when it covers the whole frame
  // (drawn false), else the mask drawn through its placement into `placed`,
  // no mask outside its box (0 when that fails).
  uint32_t maskOverFrame(const GXMaskTexture& mask, int32_t rotation, int32_t frameW,
                         int32_t frameH, const float turn[9], int32_t width, int32_t height,
                         GXGLTexture& placed, bool& drawn);
  // Hands the cube the sky box's current faces; false when nothing was
  // loaded (no new face, faces refused, engine failure).
  bool loadSkyBoxFaces(GXInsideBase3DModule* module, PackageScene& scene, int32_t frameIndex);
  bool createAvatar(GXInsideBase3DModule* module, GX3DPackage* package, PackageScene& scene);
  void prepareFaceMeshObject(GXInsideBase3DModule* module, gx_render_object_t* object);
  // The model on a slot: matrix, visible, target key as the slot's id.
  void showOnSlot(gx_render_object_t* object, const Mat4f& m, int32_t key, int32_t slot);
  // An occluder (may be null) visible on a slot with the model's matrix.
  void showOccluder(gx_render_object_t* occluder, const Mat4f& m, int32_t slot);
  // Starts or stops the clip of the target's pending playback change and
  // installs the module's animation callback; the change is consumed.
  void playPendingEvent(GXInsideBase3DModule* module, gx_render_object_t* object, int32_t key);
  // Drops the animation callback a removed module installed, so the engine
  // no longer calls into it.
  void clearAnimationCallback(int32_t moduleId);
  // The face-mesh effect's vertices and morph on the target's slot.
  void driveFaceMesh(GXInsideBase3DModule* module, gx_render_object_t* object,
                     const GXRenderFrameContext& context, int32_t key, int32_t slot);

  std::shared_ptr<GXPoseCalculator> poses_;
  gx_render_handle_t* handle_ = nullptr;
  bool asyncLoading_ = false;
  gx_render_object_t* headOccluder_ = nullptr;
  gx_render_object_t* trousersOccluder_ = nullptr;
  std::unordered_map<std::string, gx_render_object_t*> customOccluders_;

  std::unordered_map<int32_t, PackageScene> scenes_;
  std::map<int32_t, std::shared_ptr<GX3DResourceManager>> retained_;
  // Modules whose callback sits on an object: module id to its package and
  // model name, looked up again when the module goes (the object may have
  // gone with its package first).
  std::map<int32_t, std::pair<int32_t, std::string>> animationCallbacks_;

  int32_t frameWidth_ = 0, frameHeight_ = 0;
  // This frame's placement hid the module's object and showed no slot.
  bool unplaced_ = false;
  Vec3f eye_{{0, 0, 1}}, target_{{0, 0, 0}}, up_{{0, 1, 0}};
  Mat4f projection_ = IdentityMat4();
  Mat4f view_ = IdentityMat4();
  Mat4f inverseView_ = IdentityMat4();
  Unprojection unprojection_;
  bool autoFov_ = true;

  RotationRecord rotations_[6];
  std::array<float, 53> avatarCoefficients_{};
  std::array<float, 52> lastAvatarCoefficients_{};
  // What driving keeps of each avatar (a scene may hold several), from its
  // creation until its object goes.
  struct AvatarDriveState {
    bool headRig = false;
    bool eyeballLookupPending = true;
    bool fitRefused = false;  // the last fit was refused (and said so)
    Mat4f eyeballRest[2] = {IdentityMat4(), IdentityMat4()};
  };
  std::map<const gx_render_object_t*, AvatarDriveState> avatarStates_;
  std::map<int32_t, Vec3f> handAnchors_;
  int32_t handAnchorFrame_ = -1;
  FootPoseSolver feet_[2];

  double frameTimeMs_ = 0.0;
  bool releaseWhenIdle_ = false;

  Render3DPasses passes_;
  GXGLTexture rotatedInput_, rotatedOutput_, colourTarget_, skyMask_, skyTarget_, white_;
  GXGLTexture headFigure_;  // a figure mask of part of the frame on the head mask's grid
  GXGLTexture trouserLegs_;  // a trouser-leg mask of part of the frame over the upright frame
  // The frame's masks with their placements.
  GXMaskTexture figure_, sky_, trouserLeg_;
  GXGLTexture avatarBackground_;
  std::vector<float> defaultFaceMesh_;
};

// The render-kind maker of the 3D module kinds.
std::unique_ptr<GXKindRenderer> MakeSticker3DRenderer(const GXRenderKindArgs& args);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
