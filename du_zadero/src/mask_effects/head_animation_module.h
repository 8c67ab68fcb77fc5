// The head animation module (type 17): cuts the user's head out of the frame
// with the head segmentation and draws moving copies of it, each following a
// child of a group key-frame animation around a face key point and scaled by
// the face width. The copies join the frame's detection as extra faces (key
// points, extra points and mesh moved along) for the effects after it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "effect/module/inside_base_module.h"
#include "effect/module/module_hooks.h"
#include "effect/render/render_kinds.h"
#include "mask_effects/head_key_frames.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kHeadAnimationModuleType = 17;

// The record shared by the head-animation modules of one package manager
// (HeadAnimationCommon's five words) and its per-frame face selection.
// The head entry when it can be placed (UsableMaskPlacement), else null: a
// head mask whose placement or turn is unusable counts as no head mask for
// the frame.
const gx_segment_entry_t* UsableHeadEntry(const gx_segment_entry_t* entry);

struct GXHeadAnimationCommon {
  enum Word { kIdBase = 0, kIdCounter = 1, kAnchorKeyPoint = 2, kSelectedIndex = 3, kSelectedId = 4 };
  // The face whose head the segmentation holds: the face whose tracking id
  // is the first head entry's face id, else face 0; -1 without faces or head
  // segmentation.
  static void selectHeadFace(HeadAnimationCommon& common, const du_zadero_human_action_t* detection);
};

class GXInsideHeadAnimationModule : public GXInsideBaseModule,
                                    public GXHeadAnimationHooks,
                                    public GXHeadAnimationRenderHooks {
 public:
  GXInsideHeadAnimationModule(ZipManager* zipManager, GXPackageManager* packageManager);
  // Test kits: a module over a common record of their own.
  GXInsideHeadAnimationModule(ZipManager* zipManager, GXPackageManager* packageManager,
                              std::shared_ptr<HeadAnimationCommon> common);
  ~GXInsideHeadAnimationModule() override;

  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kHeadAnimationModuleType; }
  // One state per tracked face, keyed by its tracking id.
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override { return 0x100000001ULL; }

  // ---- engine hooks ----
  bool hasEntries() override { return copyCount_ > 0; }
  void applyToDetection(du_zadero_human_action_t* copy) override {
    appendAnimatedFaces(copy, nullptr);
  }
  void prepareAnimatedFaces(du_zadero_human_action_t* detection,
                            const std::shared_ptr<GXExtraInfo>& extraInfo) override {
    updateFacePoint(detection, extraInfo);
  }
  void mergeAnimatedFaces(du_zadero_human_action_t* detection,
                          const std::shared_ptr<GXExtraInfo>& extraInfo) override {
    appendAnimatedFaces(detection, extraInfo);
  }

  std::shared_ptr<GXHeadAnimation> findHeadAnimation(int32_t id) const;
  int readHeadAnimations(const Json& array);
  int updateHeadTransforms(const du_zadero_human_action_t* detection, int faceIndex,
                           const GXModuleInstanceState& state, int width, int height,
                           int rotation);
  // Head-image corners (x, y) placed in the frame and turned by the rotation.
  static void mapSegmentCorners(float corners[8], const gx_pointf_t& scale,
                                const gx_pointf_t& offset, int rotation, int width, int height);
  // Frame pixels to a head space centred on the anchor, upright, y up
  // (column-major 3x3).
  static void makeHeadSpaceMatrix(const gx_pointf_t& anchor, int rotation, float out[9]);
  // One face per frame matrix, copied from the selected face and moved.
  void updateFacePoint(const du_zadero_human_action_t* detection,
                       const std::shared_ptr<GXExtraInfo>& extraInfo);
  void appendAnimatedFaces(du_zadero_human_action_t* detection,
                           const std::shared_ptr<GXExtraInfo>& extraInfo);

  const std::vector<std::shared_ptr<GXGroupHeadAnimation>>& groups() const { return groups_; }
  const std::vector<std::vector<float>>& frameMatrices() const { return matrices_; }
  const std::vector<float>& copyAngles() const { return angles_; }
  const float* headQuad() const { return quad_; }
  const float* colorCoords() const { return colorCoords_; }
  const du_zadero_face_t* faceCopies() const { return copies_; }
  int copyCount() const { return copyCount_; }
  const GXExtraInfo& copyExtraPoints() const { return extraPoints_; }
  bool replaceFace() const { return replaceFace_; }
  HeadAnimationCommon* common() const { return common_.get(); }
  // The frame size of the last update: the copies' frame pixels belong to it.
  int frameWidth() const { return frameWidth_; }
  int frameHeight() const { return frameHeight_; }

 private:
  void clearCopies();
  int selectedIndex() const;

  std::vector<std::shared_ptr<GXGroupHeadAnimation>> groups_;
  std::map<int32_t, std::shared_ptr<GXHeadAnimation>> animations_;
  std::vector<std::vector<float>> matrices_;
  std::vector<float> angles_;
  float quad_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float colorCoords_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  du_zadero_face_t* copies_ = nullptr;
  int copyCount_ = 0;
  GXExtraInfo extraPoints_;
  bool replaceFace_ = false;
  std::shared_ptr<HeadAnimationCommon> common_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
