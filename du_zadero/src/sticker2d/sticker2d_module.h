// The 2D sticker effect module (module type 0): one textured quad per target
// (a face, a hand showing a gesture, a cat or dog face, the screen or the
// whole frame behind the figure). The module reads its part description,
// places the quad on each target, keeps one playback record per target and
// hands the renderer the textures and transforms it draws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_image.h"
#include "effect/image_cache/image_array_cache.h"
#include "effect/module/inside_base_module.h"
#include "effect/module/module_hooks.h"
#include "effect/sticker/sticker_param_hooks.h"
#include "gl/gl_texture.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kSticker2DModuleType = 0;
constexpr uint64_t kStickerWholeFrameMask = 0x10000ULL;
// Hand-gesture bits of the detection configuration.
constexpr uint64_t kStickerHandGestureBits = 0x30410000f6ff00ULL;
// Masks whose rotation follows the frame: the gestures and the whole frame.
constexpr uint64_t kStickerFrameTurnBits = 0x30410000f7ff00ULL;
// Most quads one instanced draw takes (the shader's matrix array).
constexpr int kStickerMaxInstances = 20;

// One target's playback record.
struct GX2DStickerInstanceState {
  explicit GX2DStickerInstanceState(int32_t id = 0) : targetId(id) {}
  // Counters and frame -1, fade values 0, texture released, corners cleared.
  void resetToInvisible();

  int32_t targetId;
  int32_t loopCounter = -1;
  int32_t holdCounter = -1;
  int32_t fadeCounter = -1;
  bool fadeOut = false;
  int32_t fadeLength = 0;
  int32_t frameIndex = -1;
  float corners[8] = {};
  float transform[9] = {};
  float texCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  bool wrap = true;
  double stateStart = 0.0;
  int32_t state = 5;
  int32_t previousState = 5;
  PendingStateChange pending;
  std::shared_ptr<GXGLTexture> texture;
  bool groupMember = true;
  bool endReported = false;
};

// The hot-linked image: a copy of the application's pixels.
struct GXStickerExternalImage {
  ~GXStickerExternalImage();
  gx_image_t image{};  // owns image.data (packed rows)
};

class GXInside2DStickerModule : public GXInsideBaseModule,
                                public GX2DStickerHooks,
                                public GX2DStickerParamHooks,
                                public GXExternalImageHooks {
 public:
  GXInside2DStickerModule(ZipManager* zipManager, GXPackageManager* packageManager);
  ~GXInside2DStickerModule() override;

  // ---- module slots ----
  int parseJson(const Json& part, const std::string& packageVersion) override;
  int moduleType() override { return kSticker2DModuleType; }
  // The state snapshot: one entry per record, or (0, 5, 0) without records,
  // then one (id, 5, 0) per target of the invisible list.
  std::vector<GXModuleStateInfo> getInstanceStates() override;
  // Target selection from the frame's detection (human targets).
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int setInstanceState(int32_t state, const GXBaseParam* param, GXEventList& events,
                       int32_t targetId) override;
  void resetStates() override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;
  uint64_t detectConfig() override;
  // The hot-link regions.
  std::vector<gx_sticker_hotlink_info_t> getHotlinkInfo() override;
  uint64_t animalDetectConfig() override;

  // ---- engine hooks ----
  // The frame's cat and dog faces (animal target selection).
  void setStickerList(const std::vector<du_zadero_face_t>& faces) override;
  void setSecondRotation(int32_t rotation) override { displayRotation_ = rotation & 3; }
  void setStickerParam(int32_t type, int32_t value, float v) override;

  // ---- sticker parameters beyond the integer ones ----
  // 208 X scale standard, 210 Y scale standard; other types change nothing.
  void setStickerParamFloat(int32_t type, float value);
  // 206, 207, 209, 211: replaces the index list; -1 for another type or a
  // null list with a positive count.
  int setStickerParamArray(int32_t type, const int32_t* values, int32_t count);
  // The index list of 206, 207, 209 or 211; null for another type.
  const std::vector<int32_t>* getStickerParamArray(int32_t type) const;

  // ---- playback ----
  bool applyTransition(int32_t state, const GXBaseParam* param, GX2DStickerInstanceState& record);
  void syncAnimalTargets(const std::vector<du_zadero_106_t>& faces);

  // ---- placement ----
  bool humanKeyPoint(int index, int32_t targetId, const du_zadero_human_action_t* detection,
                     int orientation, float& x, float& y) const;
  bool animalKeyPoint(int index, int32_t targetId, int orientation, float& x, float& y) const;
  void placeOnHuman(GX2DStickerInstanceState& record, const du_zadero_human_action_t* detection);
  void placeOnAnimal(GX2DStickerInstanceState& record);
  void computeTransform(GX2DStickerInstanceState& record, float anchorX, float anchorY, float sx,
                        float sy, float rotationDegrees);
  // The part of a whole-frame image (texture extents) that covers the frame
  // at the design size, and the quad's texture corners from it.
  void wholeFrameExtents(float* eu, float* ev) const;
  void setQuadTexCoords(float eu, float ev);
  // Whole-frame images are cut to the frame's aspect as they decode, after
  // the frame was placed with the sides of the image shown before (or of the
  // description): the fit is made again for the image just taken.
  void refitWholeFrame();

  // ---- draw data ----
  uint32_t getTargetTexture(int32_t targetId, double frameStamp, int32_t frameIndex);
  bool requestFrameImage(double frameStamp, int32_t frameIndex, GXImagePtr& out);
  bool requestCompressedFrame(double frameStamp, int32_t frameIndex,
                              std::shared_ptr<GXMemoryBuffer>& blob, int32_t& width,
                              int32_t& height, uint64_t& dataOffset, uint64_t& dataSize,
                              uint32_t& format);
  std::shared_ptr<GXGLTexture> getTargetResource(int32_t targetId);
  int32_t getFrameCount() const;
  const float* getTargetTransform(int32_t targetId);
  const float* getTargetCorners(int32_t targetId);
  const float* getTargetTexCoords(int32_t targetId);
  float getTargetAlpha(int32_t targetId) const;
  int32_t getTargetFrameIndex(int32_t targetId) const;
  int32_t getFirstTargetId() const;
  uint64_t getPositionTypeMask() const { return positionTypeMask_; }
  const float* getQuadPositions() const { return quadCorners_; }
  const float* getQuadTexCoords() const { return quadTexCoords_; }
  const std::vector<float>& getBatchPositions() const { return batchPositions_; }
  const std::vector<float>& getBatchTexCoords() const { return batchTexCoords_; }
  const std::vector<float>& getBatchTransforms() const { return batchTransforms_; }
  const std::vector<float>& getBatchTransformRow0() const { return batchRow0_; }
  const std::vector<float>& getBatchTransformRow1() const { return batchRow1_; }
  bool useInstancedBatch() const;
  // 0, or -1 for a format other than RGB/RGBA, null pixels, a side <= 0 or
  // a stride shorter than a row. Null clears the image.
  int setExternalImage(const gx_image_t* image) override;
  std::shared_ptr<GXStickerExternalImage> getExternalImage() const { return externalImage_; }
  void gatherBatchData();

  // ---- plain values ----
  int32_t getBlendMode() const { return blendMode_; }
  float getOpacity() const { return opacity_; }
  bool isCompressed() const { return compressed_; }
  uint32_t getCompressedFormat() const { return compressedFormat_; }
  bool framesHeldByRenderer() const { return framesHeldByRenderer_; }
  bool isAnimal() const { return animal_; }
  bool isTileSheet() const { return tileSheet_; }
  bool isHotlinkEnabled() const { return hotlink_; }
  int32_t getGroupIndex() const { return groupIndex_; }
  int32_t getGroupSize() const { return groupSize_; }
  int32_t getPositionRelationType() const { return positionRelationType_; }
  int32_t getRenderIndexCopy() const { return renderIndexCopy_; }
  int32_t getLoopCount() const { return loopCount_; }
  float getRotateCenterX() const { return rotateCenter_[0]; }
  float getRotateCenterY() const { return rotateCenter_[1]; }
  float getPositionX() const { return position_[0]; }
  float getPositionY() const { return position_[1]; }
  float getScaleStandardX() const { return scaleStandardX_; }
  float getScaleStandardY() const { return scaleStandardY_; }
  int32_t getDesignWidth() const { return designWidth_; }
  int32_t getDesignHeight() const { return designHeight_; }
  float getFullFrameAspect() const { return fullFrameAspect_; }
  int32_t getTileCount() const { return tileCount_; }
  const std::string& getSheetPath() const { return sheetPath_; }
  GXImageArrayCache* getImageCache() const { return imageCache_.get(); }
  const std::map<int32_t, GX2DStickerInstanceState>& records() const { return records_; }
  GX2DStickerInstanceState* findRecord(int32_t targetId);
  const std::vector<int32_t>& invisibleTargets() const { return hiddenTargets_; }
  // Frame geometry as update stores it (tests set it directly).
  void setFrameGeometry(int32_t width, int32_t height, int32_t rotation) {
    frameWidth_ = width;
    frameHeight_ = height;
    frameRotation_ = rotation & 3;
  }

 private:
  void readGroups(const Json& part);
  void readPosition(const Json& part);
  void readScale(const Json& scale, bool xAxis);
  bool lookup(int index, int32_t targetId, const du_zadero_human_action_t* detection, bool animal,
              int orientation, float& x, float& y) const;
  bool meanPoint(const std::vector<int32_t>& indices, int32_t targetId,
                 const du_zadero_human_action_t* detection, bool animal, float& x, float& y) const;
  void placeRecord(GX2DStickerInstanceState& record, const du_zadero_human_action_t* detection,
                   bool animal);
  void dropRecord(std::map<int32_t, GX2DStickerInstanceState>::iterator it);
  void setGroupMember(int32_t id, int index);
  void setCacheDepth();
  bool frameReady(int32_t frame, bool sheetAndCacheOnly) const;
  void stepRecord(GX2DStickerInstanceState& record, bool advance, int32_t step, int32_t count,
                  GXEventList& events);
  void sendChange(GX2DStickerInstanceState& record, int32_t key, int32_t state,
                  GXEventList& events);
  bool pendingWaits(const GX2DStickerInstanceState& record) const;
  bool decodeSynchronously(int32_t frameIndex) const;
  bool loadSheet();
  double nowMs() const;
  double frameIntervalMs() const;

  bool hotlink_ = false;
  int32_t blendMode_ = 0;
  float opacity_ = 1.0f;
  uint64_t positionTypeMask_ = 0;
  bool animal_ = false;
  int32_t groupIndex_ = 0;
  int32_t groupSize_ = 1;
  float rotateCenter_[2] = {0.0f, 0.0f};
  float position_[2] = {0.0f, 0.0f};
  std::vector<int32_t> anchorX_, anchorY_;
  ChangedLine placementLine_;  // what the anchor and scale settings lack
  float scaleStandardX_ = 0.0f;
  std::vector<int32_t> scaleX_;
  float scaleStandardY_ = 0.0f;
  std::vector<int32_t> scaleY_;
  int32_t positionRelationType_ = 0;
  int32_t renderIndexCopy_ = 0;
  int32_t designWidth_ = 0, designHeight_ = 0;
  int32_t frameCount_ = 0;
  bool compressed_ = false;
  int32_t compressedWidth_ = 0, compressedHeight_ = 0;
  uint32_t compressedFormat_ = 0;
  bool tileSheet_ = false;
  int32_t tileCount_ = 0, tileRows_ = 0, tileColumns_ = 0;
  float tileWidth_ = 0.0f, tileHeight_ = 0.0f;
  std::string sheetPath_;
  float sheetWidth_ = 0.0f, sheetHeight_ = 0.0f;
  GXImagePtr sheetImage_;
  std::shared_ptr<GXGLTexture> sheetTexture_;
  float quadCorners_[8] = {};
  float quadTexCoords_[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  std::unique_ptr<GXImageArrayCache> imageCache_;
  std::vector<bool> loadedFrames_;
  std::map<int32_t, GX2DStickerInstanceState> records_;
  GXEventList pendingEvents_;
  std::vector<du_zadero_106_t> animalFaces_;
  int32_t frameWidth_ = 0, frameHeight_ = 0, frameRotation_ = 0, displayRotation_ = 0;
  float fullFrameAspect_ = -1.0f;
  float uploadAspect_ = -1.0f;
  int32_t loopCount_ = -1, holdFrames_ = 0, fadeLength_ = 0, pauseFrame_ = -1;
  bool framesHeldByRenderer_ = false;
  std::shared_ptr<GXStickerExternalImage> externalImage_;
  std::vector<float> batchPositions_, batchTexCoords_, batchTransforms_, batchRow0_, batchRow1_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
