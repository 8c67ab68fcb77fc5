// Construction, package dispatch by model name, the target loaders, model
// removal and destruction of the human-action handle.
#include "human_action/GXHumanActionHandle.h"

#include <cstring>
#include <exception>
#include <vector>

#include "beautify/mask/segment_post_processor.h"
#include "human_action/GXFaceMesh.h"
#include "human_action/GXFacePartBase.h"
#include "human_action/GXFaceSubTarget.h"
#include "human_action/GXTrackerFoot.h"
#include "human_action/GXTrackerHand.h"
#include "human_action/GXTrackerWrist.h"
#include "track106/GXTracker106.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// The initialisers are positional: they must follow the member order of GXPackageCalls, file load,
// memory load, name, destroy.
const GXPackageCalls kLibraryPackageCalls = {cv_common_model_load,
                                             cv_common_model_load_from_memory,
                                             cv_common_model_get_name, cv_common_model_destroy};
// Null stands for the library's own table. Atomic, since a table may be installed on one thread
// while another makes a handle.
std::atomic<const GXPackageCalls*> g_handle_package_calls{nullptr};

// Case-sensitive and matches anywhere in the name, so a longer word also matches its shorter part:
// "3DMesh_360" has "3DMesh". The dispatcher's order of tests depends on this.
bool NameHas(const char* name, const char* word) { return std::strstr(name, word) != nullptr; }

// Every target drops its model before it loads a package, so a package that
// then failed (a part missing, a network that does not build) left a loaded
// kind without any model while the call answered the failure. While the kind
// is loaded, the package is first loaded on a fresh target made as the live
// one: only a package that loads there goes on to replace the model. 0 when
// the live target may take the package, else the fresh target's code.
template <typename Fresh>
int RefusedOnFresh(bool loaded, const char* kind, Fresh load_on_fresh) {
  // With no model loaded there is nothing to protect: the package goes straight to the live target
  // and is loaded once. A replacement loads twice, first on the fresh target and then on the live
  // one.
  if (!loaded) return 0;
  const int rc = load_on_fresh();
  if (rc != 0) DZ_LOGE("%s package refused (%d): the loaded %s model stays", kind, rc, kind);
  return rc;
}

}  // namespace

// The constructor calls this once and keeps the address, so a handle loads, names and destroys its
// packages through one table even if another is installed meanwhile.
const GXPackageCalls& gx_package_calls() {
  const GXPackageCalls* calls = g_handle_package_calls.load();
  return calls != nullptr ? *calls : kLibraryPackageCalls;
}

// The returned pointer is the raw slot value, null when the library's table was in use; passing it
// back restores the earlier state.
const GXPackageCalls* gx_set_package_calls(const GXPackageCalls* calls) {
  return g_handle_package_calls.exchange(calls);
}

// Bit 18 clear means video mode: config 0x40000 gives video_ false, 0x10000 gives true. video_ is
// declared before config_ and so initialised first, which is why it reads the parameter and not
// the member.
GXHumanActionHandle::GXHumanActionHandle(uint32_t config, bool by_ar, bool by_magic)
    : video_((config & (1u << 18)) == 0),
      config_(config),
      byAr_(by_ar),
      byMagic_(by_magic),
      packages_(&gx_package_calls()) {
  // segments_ is declared before video_, so it was built before the mode was known and gets it
  // here.
  segments_.m_video_mode = video_;
  imageManager_ = std::make_unique<GXImageManager>(!video_);
  // Set last: until here magic_ is 0 and valid() refuses the handle.
  magic_ = kMagic;
}

GXHumanActionHandle::~GXHumanActionHandle() {
  // A handle whose magic is gone was torn down already (or never made):
  // only the members below go, nothing is freed twice.
  if (magic_ != kMagic) {
    DZ_LOGE("human action handle is wide pointer %p", static_cast<void*>(this));
    return;
  }
  {
    // Model lock first, then detect lock: the loaders nest them the same way, holding the model
    // lock from dispatch when makeSlot takes the detect lock. The opposite order could deadlock
    // against a load.
    std::lock_guard<FairRecursiveMutex> model(modelLock_);
    // Cleared before the wait for the detect lock, so valid() already answers false while a
    // running detection finishes.
    magic_ = -1;
    std::lock_guard<FairRecursiveMutex> detect(detectLock_);
    imageManager_.reset();
    // The exchange empties the slot before the delete. A target that was never made is null, and
    // deleting null does nothing. The deletes need the full target types, which the handle's
    // header only forward-declares.
    delete face106_.exchange(nullptr);
    delete face282_.exchange(nullptr);
    delete hand_.exchange(nullptr);
    delete faceExtra_.exchange(nullptr);
    delete eyeball_.exchange(nullptr);
    delete faceMesh_.exchange(nullptr);
    delete wrist_.exchange(nullptr);
    // Drops the handle's references only; a part that a caller of facePart() still holds lives
    // until that copy goes.
    faceParts_.clear();
    delete foot_.exchange(nullptr);
    delete tongue_.exchange(nullptr);
  }
  // The GL objects go next; without a current context their deletion does
  // nothing, and in another context it is not done.
  std::lock_guard<std::mutex> gl(glLock_);
  dropPostProcessorLocked("du_zadero_human_action_destroy");
}

// Takes no lock itself. Dispatch and removal call it while holding the model lock, under which the
// destructor clears the magic.
bool GXHumanActionHandle::valid() const {
  if (magic_ == kMagic) return true;
  DZ_LOGE("human action handle is wide pointer %p", static_cast<const void*>(this));
  return false;
}

// ---- Slots ----

template <typename T, typename... Args>
T* GXHumanActionHandle::makeSlot(std::atomic<T*>& slot, Args... args) {
  // An existing slot needs no lock: slots are never emptied while the handle
  // lives.
  if (T* existing = slot.load(std::memory_order_acquire)) return existing;
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  // Another thread may have filled the slot between the first look and the lock. Without this
  // second look both would make a target, and one would be lost.
  T* t = slot.load();
  if (t == nullptr) {
    t = new T(args...);
    // The release store pairs with the acquire loads in the accessors: whoever sees the pointer
    // also sees the finished object. If the constructor throws, the slot stays null and the next
    // call tries again.
    slot.store(t, std::memory_order_release);
  }
  return t;
}

// The loaders set the face trackers' AR flag before loading.
GXTracker106* GXHumanActionHandle::make106() { return makeSlot(face106_, config_, false); }

// Same class as the 106 tracker; the last argument picks the 282 variant.
GXTracker106* GXHumanActionHandle::make282() { return makeSlot(face282_, config_, true); }

// Takes !video_, true when creation bit 18 is set, where the foot, hand and wrist trackers take
// the whole configuration word.
GXFaceMesh* GXHumanActionHandle::makeFaceMesh() { return makeSlot(faceMesh_, !video_); }

GXTrackerFoot* GXHumanActionHandle::makeFoot() { return makeSlot(foot_, config_); }

GXTrackerHand* GXHumanActionHandle::makeHand() { return makeSlot(hand_, config_); }

GXTrackerWrist* GXHumanActionHandle::makeWrist() { return makeSlot(wrist_, config_); }

// A filled slot does not mean a model: setParam makes some targets just to hold settings, and
// removal empties a target but leaves its slot. So the has... checks ask for both the slot and its
// model.
bool GXHumanActionHandle::hasFaceExtra() const {
  GXFaceExtra* t = faceExtra();
  return t != nullptr && t->loaded();
}

bool GXHumanActionHandle::hasEyeball() const {
  GXEyeBallContour* t = eyeballContour();
  return t != nullptr && t->loaded();
}

bool GXHumanActionHandle::has106() const {
  GXTracker106* t = tracker106();
  return t != nullptr && t->created;
}

bool GXHumanActionHandle::has282() const {
  GXTracker106* t = tracker282();
  return t != nullptr && t->created;
}

bool GXHumanActionHandle::hasMesh() const {
  GXFaceMesh* m = faceMesh();
  return m != nullptr && m->loaded();
}

// ---- Loaders ----

int GXHumanActionHandle::loadFaceTracker106(cv_common_model_t package) {
  // Refused before any target is touched, so a null package costs neither a loaded model nor a
  // served bit.
  if (package == nullptr) return -1;
  // The lambda's tracker is a temporary, gone when the trial ends. If a tracker is loaded and the
  // trial gives -4, this returns -4 with the live tracker and the served bits unchanged.
  if (const int refused = RefusedOnFresh(has106(), "face 106", [&] {
        return GXTracker106(config_, false).addModel(package);
      })) {
    return refused;
  }
  GXTracker106* t = make106();
  // Set on each load, since setParam may have made this tracker without the flag.
  t->arFlag = byAr_;
  const int rc = t->addModel(package);
  if (rc == 0) {
    setServed(kGXFaceBits);
  } else {
    DZ_LOGE("human_action_create_face_track failed, 106 add model failed,%d\n", rc);
    // Bits 0-7 are shared by both face trackers: they go only when the 282 tracker has no model to
    // serve them either.
    if (!has282()) clearServed(kGXFaceBits);
  }
  return rc;
}

int GXHumanActionHandle::loadFaceTracker282(cv_common_model_t package) {
  if (package == nullptr) return -1;
  if (const int refused = RefusedOnFresh(has282(), "face 282", [&] {
        return GXTracker106(config_, true).addModel(package);
      })) {
    return refused;
  }
  GXTracker106* t = make282();
  t->arFlag = byAr_;
  const int rc = t->addModel(package);
  if (rc == 0) {
    // This one package serves bits 0-7, 24 and 25-26, so it also covers what the face-extra and
    // eyeball packages serve on their own.
    setServed(kGXFaceBits | kGXFaceExtraBit | kGXEyeballBits);
  } else {
    DZ_LOGE("human_action_create_face_track failed, 282 add model failed,%d\n", rc);
    // Each group stays while another target still serves it. Say the load fails with only a 106
    // model present: bits 24, 25 and 26 go, bits 0-7 stay.
    if (!hasFaceExtra()) clearServed(kGXFaceExtraBit);
    if (!has106()) clearServed(kGXFaceBits);
    if (!hasEyeball()) clearServed(kGXEyeballBits);
  }
  return rc;
}

int GXHumanActionHandle::loadFaceMesh(cv_common_model_t package) {
  if (package == nullptr) return -1;
  if (const int refused = RefusedOnFresh(hasMesh(), "face mesh", [&] {
        return GXFaceMesh(!video_).addModel(package);
      })) {
    return refused;
  }
  const int rc = makeFaceMesh()->addModel(package);
  if (rc == 0) {
    setServed(kGXFaceMeshBit);
  } else {
    // No other target serves the mesh bit, so it goes without a further check.
    clearServed(kGXFaceMeshBit);
  }
  return rc;
}

int GXHumanActionHandle::loadFaceExtra(cv_common_model_t package) {
  if (package == nullptr) return -1;
  if (const int refused = RefusedOnFresh(hasFaceExtra(), "face extra", [&] {
        return GXFaceExtra(!video_).addModel(package);
      })) {
    return refused;
  }
  const int rc = makeSlot(faceExtra_, !video_)->addModel(package);
  if (rc == 0) {
    setServed(kGXFaceExtraBit);
  } else if (!has282()) {
    // Reached only without a 282 model, which would go on serving bit 24 by itself.
    clearServed(kGXFaceExtraBit);
  }
  return rc;
}

int GXHumanActionHandle::loadEyeballContour(cv_common_model_t package) {
  if (package == nullptr) return -1;
  if (const int refused = RefusedOnFresh(hasEyeball(), "eyeball contour", [&] {
        return GXEyeBallContour(!video_).addModel(package);
      })) {
    return refused;
  }
  const int rc = makeSlot(eyeball_, !video_)->addModel(package);
  if (rc == 0) {
    setServed(kGXEyeballBits);
  } else if (!has282()) {
    // As with the extra points, a loaded 282 tracker keeps bits 25-26 served, so they go only when
    // it has no model.
    clearServed(kGXEyeballBits);
  }
  return rc;
}

int GXHumanActionHandle::loadTongue(cv_common_model_t package) {
  if (package == nullptr) return -1;
  // May be null when no tongue target was made yet; the test below then counts as not loaded and
  // skips the trial.
  GXTongue* live = tongue();
  if (const int refused = RefusedOnFresh(live != nullptr && live->loaded(), "tongue", [&] {
        return GXTongue(!video_).addModel(package);
      })) {
    return refused;
  }
  const int rc = makeSlot(tongue_, !video_)->addModel(package);
  if (rc == 0) {
    setServed(kGXTongueBit);
  } else {
    clearServed(kGXTongueBit);
  }
  return rc;
}

int GXHumanActionHandle::loadFootTracker(cv_common_model_t package) {
  if (package == nullptr) return -1;
  GXTrackerFoot* live = foot();
  if (const int refused = RefusedOnFresh(live != nullptr && live->created, "foot", [&] {
        return GXTrackerFoot(config_).addModel(package);
      })) {
    return refused;
  }
  // makeFoot() returns the existing tracker if setParam or an earlier load made one, so the
  // package goes into the tracker that already holds the settings.
  const int rc = makeFoot()->addModel(package);
  if (rc == 0) {
    setServed(kGXFootBit);
  } else {
    clearServed(kGXFootBit);
  }
  return rc;
}

int GXHumanActionHandle::loadHandTracker(cv_common_model_t package) {
  if (package == nullptr) return -1;
  GXTrackerHand* live = hand();
  if (const int refused = RefusedOnFresh(live != nullptr && live->created, "hand", [&] {
        return GXTrackerHand(config_).addModel(package);
      })) {
    return refused;
  }
  GXTrackerHand* t = makeHand();
  const int rc = t->addModel(package);
  // The hand tracker knows which of its bits it serves, whatever the result.
  const uint64_t mask = DU_ZADERO_MASK_HAND_GROUP | GXTrackerHand::kSkeletonBits | kGXDynamicGestureBit;
  uint64_t bits = served_.load();
  // Swaps only the hand bits, in one atomic step. A failed exchange refreshes bits and the new
  // word is worked out again, so a change another thread made to other bits is not lost. Example:
  // with bits 54 and 45 set and the tracker now serving none, 54 stays and 45 goes.
  while (!served_.compare_exchange_weak(bits, (bits & ~mask) | (t->servedBits & mask))) {
  }
  return rc;
}

int GXHumanActionHandle::loadWristTracker(cv_common_model_t package) {
  if (package == nullptr) return -1;
  GXTrackerWrist* live = wrist();
  if (const int refused = RefusedOnFresh(live != nullptr && live->created, "wrist", [&] {
        return GXTrackerWrist(config_).addModel(package);
      })) {
    return refused;
  }
  const int rc = makeWrist()->addModel(package);
  if (rc == 0) {
    setServed(kGXWristBit);
  } else {
    // Reached when the live wrist tracker itself failed; a package refused by the trial returned
    // earlier and left the bit alone.
    clearServed(kGXWristBit);
  }
  return rc;
}

std::shared_ptr<GXFacePartBase> GXHumanActionHandle::facePart(int kind) {
  std::lock_guard<FairRecursiveMutex> lock(detectLock_);
  // Uses find and not the index operator, which would insert an empty entry on a mere lookup. The
  // returned copy shares ownership, so the part outlives the lock.
  auto it = faceParts_.find(kind);
  return it != faceParts_.end() ? it->second : nullptr;
}

int GXHumanActionHandle::loadFacePart(cv_common_model_t package, int kind) {
  if (package == nullptr) return -1;
  const std::shared_ptr<GXFacePartBase> live = facePart(kind);
  if (const int refused = RefusedOnFresh(live != nullptr && live->loaded(), "face part", [&] {
        return GXFacePartBase(kind, !video_).loadModel(package);
      })) {
    return refused;
  }
  std::shared_ptr<GXFacePartBase> part;
  {
    std::lock_guard<FairRecursiveMutex> lock(detectLock_);
    // The index operator inserts a null pointer for a new kind, and the next line fills it. The
    // lock covers the map and this step, not the load.
    std::shared_ptr<GXFacePartBase>& slot = faceParts_[kind];
    if (slot == nullptr) slot = std::make_shared<GXFacePartBase>(kind, !video_);
    part = slot;
  }
  // Loading runs outside the detect lock; a detection meanwhile skips the part.
  const int rc = part->loadModel(package);
  if (rc == 0) {
    // The bit does not depend on kind; the dispatcher passes only kFacePartAvatarHelp, the kind
    // this bit belongs to.
    setServed(kGXAvatarHelpBit);
  } else {
    clearServed(kGXAvatarHelpBit);
  }
  return rc;
}

int GXHumanActionHandle::loadSegment(cv_common_model_t package, const char* name) {
  // The package's kind shows only as it loads: while any kind is loaded, a
  // fresh manager tries it.
  if (const int refused = RefusedOnFresh(segments_.m_enabled_kinds != 0, "segmentation", [&] {
        // Stands in for the live manager during the trial and is destroyed when the lambda
        // returns. The mode goes in through the call, as for the live one.
        GXSegmentMgr fresh;
        return fresh.AddSubModel(package, name, video_);
      })) {
    return refused;
  }
  int rc;
  {
    // The manager's slots are read by detection: make them under both locks.
    std::lock_guard<FairRecursiveMutex> lock(detectLock_);
    // Unlike a face part, the whole load runs under the detect lock, so detection waits until it
    // ends.
    rc = segments_.AddSubModel(package, name, video_);
  }
  // A loaded cloth or trouser-leg package is served like the other kinds.
  const uint64_t mask = GXSegmentMgr::kKindBits;
  uint64_t bits = served_.load();
  // The bits come from what the manager has enabled, not from rc: after a failed load, the kinds
  // still enabled stay served. The loop keeps other targets' bits as in loadHandTracker.
  while (!served_.compare_exchange_weak(bits, (bits & ~mask) | (segments_.m_enabled_kinds & mask))) {
  }
  return rc;
}

// ---- Dispatch ----

int GXHumanActionHandle::dispatchSubModel(cv_common_model_t package) {
  char name[256];
  std::memset(name, 0, sizeof(name));
  // A null package leaves the name empty. It then matches no target and ends as -4, or as -8 on a
  // handle made for AR.
  if (package != nullptr) packages_->get_name(package, name);
  name[sizeof(name) - 1] = '\0';
  std::lock_guard<FairRecursiveMutex> lock(modelLock_);
  // Checked once the lock is held, since the destructor clears the magic under the same lock; a
  // wait for the lock may have ended with the handle torn down.
  if (!valid()) return -2;
  return dispatchLocked(package, name);
}

// The first matching test wins, so a longer name must be tested before any shorter word it
// contains. Runs under the model lock. Returns the loader's code, 0 for a kind that is known but
// not loaded, -8 for a package this sort of handle may not take, and -4 for an unknown name.
int GXHumanActionHandle::dispatchLocked(cv_common_model_t package, const char* n) {
  // Answers 0 on purpose: an unsupported kind is logged but does not count as a failure in
  // dispatchPackages.
  auto ignored = [](const char* message) {
    DZ_LOGE("%s", message);
    return 0;
  };
  if (NameHas(n, "M_Tavemio_Face_Video") || NameHas(n, "M_Tavemio_Face_Picture")) {
    return loadFaceTracker106(package);
  }
  // "M_Tavemio_Face_Extra" is also the start of the Advanced name, which belongs to the 282
  // tracker, so that one is excluded here.
  if (NameHas(n, "M_Tavemio_Face_Extra") && !NameHas(n, "M_Tavemio_Face_Extra_Advanced")) {
    return loadFaceExtra(package);
  }
  if (NameHas(n, "M_Tavemio_Face_Extra_Advanced")) return loadFaceTracker282(package);
  if (NameHas(n, "FacePose3D")) return ignored("face pose3d detect not supported in sdk\n");
  // Must come before the "3DMesh" test, which would otherwise load this package as a face mesh.
  if (NameHas(n, "3DMesh_360")) return ignored("head mesh not supported in sdk\n");
  if (NameHas(n, "3DMesh")) return loadFaceMesh(package);
  // Accepted without loading or logging anything; the eyeball target is filled by the "Iris"
  // packages of the next line.
  if (NameHas(n, "Eyeball")) return 0;
  if (NameHas(n, "Iris")) return loadEyeballContour(package);
  if (NameHas(n, "Ear")) return ignored("ear not supported in sdk\n");
  if (NameHas(n, "Gaze")) return ignored("gaze not supported in sdk\n");
  if (NameHas(n, "UpBody_Avatar")) return ignored("upbody_avatar not supported in sdk\n");
  if (NameHas(n, "Body") || NameHas(n, "Kao") || (NameHas(n, "Sequence") && NameHas(n, "3d"))) {
    return ignored("body not supported in sdk");
  }
  // Tested before "Hand", which it contains, or the package would go to the hand tracker.
  if (NameHas(n, "Hand_Skeleton_2d3d")) return ignored("hand detect not supported in sdk\n");
  if (NameHas(n, "Hand")) return loadHandTracker(package);
  // The name goes along because the segmentation manager needs it to add the package. Standing
  // before the "Head" test, this line takes a name with both "Segment" and "Head".
  if (NameHas(n, "Segment") || NameHas(n, "Mouth")) return loadSegment(package, n);
  if (NameHas(n, "Tongue")) return loadTongue(package);
  if (NameHas(n, "Head")) return ignored("head not supported in sdk\n");
  if (NameHas(n, "Nail")) return ignored("nail not supported in sdk\n");
  if (NameHas(n, "M_ARKit_Expression") || NameHas(n, "Avatar_Animation")) {
    return loadFacePart(package, kFacePartAvatarHelp);
  }
  if (NameHas(n, "M_Pintaxo") && !byAr_ && !byMagic_) {
    DZ_LOGE("Invalid Model modelname %s m_bCallByAr %d m_bCallByMagic %d\n", n, 0, 0);
    return -8;
  }
  // Names matched above never get here, so this limits only what is left. "M_Foot" gives -8 on an
  // AR handle but loads on a plain one; "M_Pintaxo_Foot" loads on the AR handle and gives -8 on
  // the plain one. A handle made only for magic takes both.
  if (!NameHas(n, "M_Pintaxo") && byAr_) {
    DZ_LOGE("Invalid Model modelname %s callbyar %d\n", n, 1);
    return -8;
  }
  if (NameHas(n, "Foot")) return loadFootTracker(package);
  if (NameHas(n, "Wrist")) return loadWristTracker(package);
  // Often a part of a package handed in alone (the detector of a face
  // package, say): the line says what the handle wants instead.
  DZ_LOGE("model package %s not supported: its model name picks no target of the human-action "
          "handle; a part of a package (face_detect.model of face_video.model, for one) is not "
          "loaded alone",
          n);
  return -4;
}

// One accepted package makes the whole call succeed. Codes -4, 0, -8 return 0; codes -4, -8 return
// -8, the last one. The packages stay the caller's: none is destroyed here.
int GXHumanActionHandle::dispatchPackages(const cv_common_model_t* packages, int count) {
  if (packages == nullptr || count <= 0) return 0;
  int failures = 0, last = 0, last_failure = 0;
  try {
    for (int i = 0; i < count; ++i) {
      last = dispatchSubModel(packages[i]);
      if (last != 0) {
        ++failures;
        last_failure = last;
      }
    }
  } catch (...) {
    // An exception ends the loop: later packages are not tried, earlier ones stay loaded, and the
    // call reports a failure even if some succeeded.
    DZ_LOGE("model load failed\n");
    return last_failure != 0 ? last_failure : -4;
  }
  return failures == count ? last : 0;
}

int GXHumanActionHandle::loadPackageBuffer(const unsigned char* bytes, int64_t length) {
  // An empty buffer means no package and is a success. The null test comes first, so null with a
  // negative length also gives 0.
  if (bytes == nullptr || length == 0) return 0;
  if (length < 0) return -1;
  cv_common_model_t package = nullptr;
  const int rc = packages_->load_from_memory(bytes, bytes + length, &package);
  if (rc != 0) {
    DZ_LOGE("failed to load buffer %d\n", rc);
    return rc;
  }
  // Stays -4 if the dispatch throws. The catch also lets control reach the destroy below, so the
  // package is released on either path.
  int code = -4;
  try {
    code = dispatchSubModel(package);
  } catch (...) {
    DZ_LOGE("model load failed\n");
  }
  packages_->destroy(package);
  return code;
}

int GXHumanActionHandle::addSubModel(const char* path) {
  cv_common_model_t package = nullptr;
  const int rc = packages_->load(path, &package);
  // A failed load returns the package layer's code unchanged and skips the destroy.
  if (rc != 0) {
    DZ_LOGE("failed to load sub model %s, %d\n", path, rc);
    return rc;
  }
  // 0 can also mean a known kind that was ignored; canDetect tells whether the wanted bits are
  // served.
  const int code = dispatchSubModel(package);
  if (code != 0) DZ_LOGE("%s is not a valid model %d \n", path, code);
  packages_->destroy(package);
  return code;
}

int GXHumanActionHandle::addSubModelBuffer(const unsigned char* bytes, int64_t length) {
  // Stricter than loadPackageBuffer: a null or empty buffer is an error here, not a success.
  if (bytes == nullptr || length <= 0) return -1;
  cv_common_model_t package = nullptr;
  const int rc = packages_->load_from_memory(bytes, bytes + length, &package);
  if (rc != 0) {
    DZ_LOGE("failed to load buffer %d\n", rc);
    return rc;
  }
  const int code = dispatchSubModel(package);
  if (code != 0) DZ_LOGE("%s is not a valid model %d \n", "(buffer)", code);
  packages_->destroy(package);
  return code;
}

// ---- Removal ----

int GXHumanActionHandle::removeModelByConfig(int type) {
  // Removal and loading both change a target's models: serialise them.
  std::lock_guard<FairRecursiveMutex> lock(modelLock_);
  if (!valid()) return -2;
  GXTracker106* t106 = tracker106();
  GXTracker106* t282 = tracker282();
  switch (type) {
    case 0:
      // Removing from a target that was never made is a success; the other cases answer 0 in the
      // same way.
      if (t106 == nullptr) return 0;
      // Only the models go. The tracker stays in its slot, so pointers other threads hold remain
      // valid and a later load reuses it.
      t106->destroyHandles();
      if (!has282()) clearServed(kGXFaceBits);
      return 0;
    case 1:
      // Type 1 removes both sources of bit 24, the face-extra target and the 282 tracker, so the
      // bit can go without asking whether the other still serves it.
      if (GXFaceExtra* extra = faceExtra()) {
        extra->destroyHandles();
        clearServed(kGXFaceExtraBit);
      }
      if (t282 == nullptr) return 0;
      t282->destroyHandles();
      clearServed(kGXFaceExtraBit);
      // The 282 tracker also served bits 0-7 and 25-26; these stay if the 106 tracker or the
      // eyeball target has a model of its own.
      if (!has106()) clearServed(kGXFaceBits);
      if (!hasEyeball()) clearServed(kGXEyeballBits);
      return 0;
    case 2:
      if (GXEyeBallContour* eye = eyeballContour()) {
        eye->destroyHandles();
        if (!has282()) clearServed(kGXEyeballBits);
      }
      return 0;
    case 3:
      if (GXTongue* t = tongue()) {
        t->destroyHandles();
        clearServed(kGXTongueBit);
      }
      return 0;
    case 7:
      if (GXFaceMesh* m = faceMesh()) {
        m->destroyHandles();
        clearServed(kGXFaceMeshBit);
      }
      return 0;
    case 100:
      if (GXTrackerHand* h = hand()) {
        h->destroyHandles();
        // The tracker's own word must change too: loadHandTracker rebuilds the served bits from
        // it, so a bit left here would return with the next hand package. The dynamic-gesture bit
        // stays, but deliverableBits() hides it while no hand model is loaded.
        h->servedBits &= ~(DU_ZADERO_MASK_HAND_GROUP | GXTrackerHand::kSkeletonBits);
        clearServed(DU_ZADERO_MASK_HAND_GROUP | GXTrackerHand::kSkeletonBits);
      }
      return 0;
    case 103:
      // Dynamic gestures load nothing: only the served bit goes.
      if (GXTrackerHand* h = hand()) {
        // The hand models and their bits stay; only gestures stop being served.
        h->servedBits &= ~kGXDynamicGestureBit;
        clearServed(kGXDynamicGestureBit);
      }
      return 0;
    case 609:
      if (GXTrackerWrist* w = wrist()) {
        w->destroyHandles();
        clearServed(kGXWristBit);
      }
      return 0;
    case 8:
      // The shared pointer keeps the part alive after facePart() has released the detect lock.
      if (std::shared_ptr<GXFacePartBase> part = facePart(kFacePartAvatarHelp)) {
        part->destroyHandles();
        clearServed(kGXAvatarHelpBit);
      }
      return 0;
    default:
      // Only the kinds above have models to remove: any other number is a
      // caller's mistake, refused as every enum value outside its set is.
      DZ_LOGE("remove model: unknown type %d\n", type);
      return -1;
  }
}

}  // namespace dovoradad
