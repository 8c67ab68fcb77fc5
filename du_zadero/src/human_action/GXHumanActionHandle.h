// The human-action handle behind the du_zadero_human_action_ exports: one
// analysis object per target kind, chosen for a model package by the
// package's name, the input-frame manager, the served detection bits, and
// one detection at a time over every enabled target in a fixed order.
//
// Locks: the detect lock serialises detection, parameters and reset; the
// model lock serialises package dispatch, the served-bits query and destroy.
// A package can load while another thread detects: every target guards its
// own model with its own mutex and skips a frame it cannot lock. Target
// slots are filled once, under the detect lock, and published through atomic
// pointers, so a setter, a loader and a detection never make a slot twice
// or read a half-made one.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "cv_common_model.h"
#include "du_zadero_human_action.h"
#include "gl/gl_context_guard.h"
#include "human_action/GXFaceDistance.h"
#include "human_action/GXHandoverCopy.h"
#include "human_action/GXHeldRecords.h"
#include "human_action/GXImage.h"
#include "human_action/GXTrackerBase.h"
#include "human_action/segment/GXSegmentMgr.h"
#include "utils/fair_mutex.h"

namespace dovoradad {

class GXTracker106;
class GXFaceMesh;
class GXFaceExtra;
class GXEyeBallContour;
class GXTongue;
class GXTrackerFoot;
class GXTrackerHand;
class GXTrackerWrist;
class GXFacePartBase;
namespace beautify {
class SegmentPostProcessor;
}

// The package layer's entries the handle calls; tests install a scripted one.
struct GXPackageCalls {
  int (*load)(const char* path, cv_common_model_t* out);
  int (*load_from_memory)(const unsigned char* begin, const unsigned char* end,
                          cv_common_model_t* out);
  // Writes the model name into a zeroed 256-byte buffer.
  void (*get_name)(cv_common_model_t package, char* name);
  void (*destroy)(cv_common_model_t package);
};
const GXPackageCalls& gx_package_calls();
// Installs a table for handles made from now on (null: the library's own);
// returns the one it replaces. The table must outlive those handles.
const GXPackageCalls* gx_set_package_calls(const GXPackageCalls* calls);

// Face-part kinds of the face-part map.
enum GXFacePartType { kFacePartEyebrow = 0, kFacePartEyelid = 1, kFacePartLips = 2,
                      kFacePartAvatarHelp = 3 };

// Missing-model counters, one per target that logs a missing model.
enum GXMissingCounter {
  kCountFace = 0, kCountEyeballCentre, kCountEyeballContour, kCountFaceExtra, kCountTongue,
  kCountFaceMesh, kCountHand, kCountWrist, kMissingCounterCount
};

// Bits a detection configuration or served-bits word groups.
constexpr uint64_t kGXFaceBits = 0xffULL;               // bits 0-7
constexpr uint64_t kGXFaceExtraBit = 1ULL << 24;
constexpr uint64_t kGXEyeballBits = 3ULL << 25;          // bits 25-26
constexpr uint64_t kGXTongueBit = 1ULL << 30;
constexpr uint64_t kGXFootBit = 1ULL << 35;
constexpr uint64_t kGXDynamicGestureBit = 1ULL << 45;
constexpr uint64_t kGXAvatarHelpBit = 1ULL << 47;
constexpr uint64_t kGXResetAssociationBit = 1ULL << 48;
constexpr uint64_t kGXFaceMeshBit = 1ULL << 54;
constexpr uint64_t kGXWristBit = 1ULL << 63;

class GXHumanActionHandle {
 public:
  static constexpr int32_t kMagic = 1234;

  // config: the creation word (bit 18 image mode, bit 16 tracking on the
  // calling thread). by_ar / by_magic: made for the AR or magic layer.
  GXHumanActionHandle(uint32_t config, bool by_ar, bool by_magic);
  ~GXHumanActionHandle();
  GXHumanActionHandle(const GXHumanActionHandle&) = delete;
  GXHumanActionHandle& operator=(const GXHumanActionHandle&) = delete;

  // Checks the magic word; logs "human action handle is wide pointer".
  bool valid() const;

  // ---- Model loading ----
  int dispatchSubModel(cv_common_model_t package);
  int dispatchPackages(const cv_common_model_t* packages, int count);
  int loadPackageBuffer(const unsigned char* bytes, int64_t length);
  int addSubModel(const char* path);
  int addSubModelBuffer(const unsigned char* bytes, int64_t length);
  int removeModelByConfig(int type);

  // ---- Detection ----
  int detect(const unsigned char* pixels, int pixel_format, int width, int height, int stride,
             int rotation, uint64_t config, du_zadero_human_action_t* result);
  int detectMultiPlane(const gx_multiplane_image_t& image, int rotation, uint64_t config,
                       du_zadero_human_action_t* result);

  // ---- Parameters and queries ----
  int setParam(int type, float value);
  int getParam(int type, float* out);
  int setActionThreshold(uint64_t action, float value);
  int getActionThreshold(uint64_t action, float* out);
  int canDetect(uint64_t requested, uint64_t* served);
  // Kind 906: the wrist region of interest; other kinds do nothing.
  int setRegionOfInterest(int kind, gx_rect_t rect);
  int reset();
  int getMeshList(int kind, du_zadero_mesh_list_t* list1, du_zadero_mesh_list_t* list2);
  int loadStandardMesh(const char* path, const char* bytes, int64_t length, int kind);
  int segmentForeground(uint64_t config, gx_image_t* out);
  GXFaceDistance& faceDistance() { return faceDistance_; }

  // ---- GL post-processing of segment masks (on the caller's GL thread) ----
  // The post-processor is made on first use and kept until
  // releaseGlResources or destroy, so its per-kind histories span frames.
  int postProcessSegment(const gx_segment_entry_t* entry, uint64_t kind,
                         const du_zadero_texture_t* target);
  // Refine with the frame's colours in `source`; the entry's quarter turns
  // are not applied (rotation 0).
  int refineSegmentOnGpu(const gx_segment_entry_t* entry, const du_zadero_texture_t* source,
                         uint64_t kind, const du_zadero_texture_t* target);
  int releaseGlResources();

  uint64_t servedBits() const { return served_.load(std::memory_order_relaxed); }
  // The served bits a detection can deliver with the models loaded now: a
  // part's model serves nothing without the tracker its part depends on.
  uint64_t deliverableBits() const;
  bool videoMode() const { return video_; }
  GXTracker106* tracker106() const { return face106_.load(std::memory_order_acquire); }
  GXTracker106* tracker282() const { return face282_.load(std::memory_order_acquire); }
  GXFaceMesh* faceMesh() const { return faceMesh_.load(std::memory_order_acquire); }
  GXFaceExtra* faceExtra() const { return faceExtra_.load(std::memory_order_acquire); }
  GXEyeBallContour* eyeballContour() const { return eyeball_.load(std::memory_order_acquire); }
  GXTongue* tongue() const { return tongue_.load(std::memory_order_acquire); }
  GXTrackerFoot* foot() const { return foot_.load(std::memory_order_acquire); }
  GXTrackerHand* hand() const { return hand_.load(std::memory_order_acquire); }
  GXTrackerWrist* wrist() const { return wrist_.load(std::memory_order_acquire); }
  GXImageManager* imageManager() const { return imageManager_.get(); }
  int32_t missingCounter(int which) const { return missing_[which].detectCounter; }

 private:
  // Slot makers: create the target once under the detect lock.
  GXTracker106* make106();
  GXTracker106* make282();
  GXFaceMesh* makeFaceMesh();
  GXTrackerFoot* makeFoot();
  GXTrackerHand* makeHand();
  GXTrackerWrist* makeWrist();
  // Creates a sub-target slot once under the detect lock.
  template <typename T, typename... Args>
  T* makeSlot(std::atomic<T*>& slot, Args... args);

  // The post-processor, made when missing or stale; under the GL lock.
  beautify::SegmentPostProcessor& postProcessorLocked();
  // Drops the post-processor under the GL lock, deleting its GL objects only
  // in the context that made them.
  void dropPostProcessorLocked(const char* operation);

  int loadFaceTracker106(cv_common_model_t package);
  int loadFaceTracker282(cv_common_model_t package);
  int loadFaceMesh(cv_common_model_t package);
  int loadFaceExtra(cv_common_model_t package);
  int loadEyeballContour(cv_common_model_t package);
  int loadTongue(cv_common_model_t package);
  int loadFootTracker(cv_common_model_t package);
  int loadHandTracker(cv_common_model_t package);
  int loadWristTracker(cv_common_model_t package);
  int loadFacePart(cv_common_model_t package, int kind);
  // The face part of a kind, or null; under the detect lock.
  std::shared_ptr<GXFacePartBase> facePart(int kind);
  int loadSegment(cv_common_model_t package, const char* name);
  int dispatchLocked(cv_common_model_t package, const char* name);

  // The tracker resets a frame's bits ask for; under the detect lock, with
  // the frame.
  void applyDetectConfig(uint64_t config);
  int frameStep(uint64_t config, int rotation, du_zadero_human_action_t* result);
  int selectFaceTracker(uint64_t config, int rotation, du_zadero_human_action_t* result);
  void handOver(GXTracker106* giver, GXTracker106* receiver);
  void dropHandOver(GXTracker106* receiver);
  int detectFrame(GXTracker106* tracker, uint64_t config, int rotation,
                  du_zadero_human_action_t* result);
  // Counts a call of a target without a model and logs under the throttle.
  void missingModel(int counter, const char* message);
  bool has106() const;
  bool has282() const;
  bool hasMesh() const;
  bool hasFaceExtra() const;
  bool hasEyeball() const;

  void setServed(uint64_t bits) { served_.fetch_or(bits, std::memory_order_relaxed); }
  void clearServed(uint64_t bits) { served_.fetch_and(~bits, std::memory_order_relaxed); }

  std::atomic<int32_t> magic_{0};
  GXDetectLogBase missing_[kMissingCounterCount];
  // Both serve waiting threads in turn: a setter waits for one detection
  // at most, never for a detection loop.
  FairRecursiveMutex detectLock_;
  FairRecursiveMutex modelLock_;
  std::atomic<GXTracker106*> face106_{nullptr};
  std::atomic<GXTracker106*> face282_{nullptr};
  bool use282_ = false;
  std::atomic<GXFaceMesh*> faceMesh_{nullptr};
  std::atomic<GXFaceExtra*> faceExtra_{nullptr};
  std::atomic<GXEyeBallContour*> eyeball_{nullptr};
  std::atomic<GXTongue*> tongue_{nullptr};
  std::atomic<GXTrackerFoot*> foot_{nullptr};
  std::atomic<GXTrackerHand*> hand_{nullptr};
  std::atomic<GXTrackerWrist*> wrist_{nullptr};
  std::map<int32_t, std::shared_ptr<GXFacePartBase>> faceParts_;
  GXFaceDistance faceDistance_;
  GXHandoverCopy handover_;
  // This frame's face targets as segmentation reads them: copied under the
  // face tracker's mutex, since a package loading into that tracker
  // meanwhile frees the tracker's own.
  GXHandoverCopy segmentFaces_;
  GXHeldFaces heldFaces_;
  GXHeldHands heldHands_;
  GXSegmentMgr segments_;
  // Guards only the post-processor: its calls come from a GL thread, apart
  // from detection, and two of them on one handle must not interleave.
  std::mutex glLock_;
  std::unique_ptr<beautify::SegmentPostProcessor> postProcessor_;
  // The context current when the post-processor was made: its objects'
  // names mean other objects in any other context (a camera thread's own,
  // current when that thread's detection is the last call of a destroyed
  // handle).
  GXGLContextSlot postProcessorContext_;
  // Set by a reset: the post-processor's histories belong to the frames
  // before it.
  std::atomic<bool> segmentHistoriesStale_{false};
  std::unique_ptr<GXImageManager> imageManager_;
  gx_segment_set_t segmentSet_{};
  std::atomic<uint64_t> served_{0};
  uint32_t previousFaceBits_ = 0;
  uint64_t previousHandBits_ = 0;
  cv_image_t grey_{}, colour_{}, fullColour_{};
  bool video_ = true;
  uint32_t config_ = 0;
  bool byAr_ = false;
  bool byMagic_ = false;
  const GXPackageCalls* packages_;
};

}  // namespace dovoradad
