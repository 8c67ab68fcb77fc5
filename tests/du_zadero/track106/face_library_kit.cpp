/*
 * Supplies two tables of plain functions that play the part of a face library and a tracking
 * library, and routes their calls to the one live kit through g_kit. Creators log a name, then
 * return a scripted code or the address of a shared handle. The track calls take the front of the
 * kit's frame queue and turn it into heap arrays, which the matching release function frees and
 * counts back. The kit's lock guards the queues, the log and the counters; the small helpers take
 * it themselves, so it must not be held when they are called.
 */
#include "face_library_kit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "DetectionHunter.h"
#include "HeadPose.h"
#include "vizov/Common/AlignerBase.h"

namespace facekit {

namespace {

// Set by the kit's constructor and cleared by its destructor. The functions below dereference it
// directly, so they may run only while a kit is alive.
FaceLibraryKit* g_kit = nullptr;

// The handles the kit hands out, one of each kind, never freed. The tracker
// converts the detector to its base class, so that one and the others with a
// class of their own are real objects of their types; the landmark and
// template tracker handles are opaque to the tracker and the kit alike, and
// are aligned blocks.
class FaceKitAligner final : public vizov::AlignerBase {
 public:
  // The alignment methods do nothing because the kit's answers come from AlignByRect and
  // AlignByPose, which ignore the object they are given.
  void AlignBatch(const cv_image_t*, const std::vector<cv_rect_t>&, vizov::landmarks_result**,
                  int) override {}
  void Align(const cv_image_t*, vizov::landmarks_result**, int) override {}
  int GetAlignmentPointCount() override { return 106; }
  float GetAlignThreshold() override { return 0.0f; }
};

class FaceKitPose final : public doveded::PoseBase {
 public:
  bool Init(ModelPackage*) override { return true; }
  // Scripted angles come from PoseEstimate, not from here; a direct call on the object reports
  // failure.
  int Estimate(std::vector<imgbase::Point2f>&, float[3]) override { return -1; }
};

struct FaceKitHandles {
  cv_detector_hunter_t detector;
  FaceKitAligner aligner;
  FaceKitPose pose;
  // Only the addresses of these two blocks matter. The table functions that receive them compare
  // the handle with null at most and don't read the bytes.
  alignas(std::max_align_t) unsigned char compact[16] = {};
  alignas(std::max_align_t) unsigned char templ[16] = {};
};

FaceKitHandles& KitHandles() {
  // Built on first use and kept until the program ends, so a handle stays valid after its kit is
  // gone, and two creations of one kind return the same address.
  static FaceKitHandles handles;
  return handles;
}

// The lock is a std::mutex, which is not recursive, so a caller has to release it before
// recording.
void Record(const std::string& what, int option = 0, int value = 0) {
  std::lock_guard<std::mutex> hold(g_kit->lock);
  g_kit->calls.push_back(Call{what, option, value});
}

// Looks the code up without using it up, so a scripted failure repeats until the test removes it.
// A name with no entry gives 0, which the creators read as success.
int Fail(const std::string& what) {
  std::lock_guard<std::mutex> hold(g_kit->lock);
  auto it = g_kit->fail.find(what);
  return it == g_kit->fail.end() ? 0 : it->second;
}

// Fills the landmark part of a record from a spec (arrays made with new[]).
void FillLandmarks(const FaceSpec& s, cv_landmarks_t* l) {
  // Points are x, y, z triples, so 318 floats make 106 points.
  l->point_count = static_cast<int>(s.points.size() / 3);
  // Empty lists leave the pointers as they were. The callers zero their arrays on allocation, so a
  // part that is not scripted stays null and FreeLandmarks can delete it without a check.
  if (!s.points.empty()) {
    l->points = new float[s.points.size()];
    std::copy(s.points.begin(), s.points.end(), l->points);
  }
  if (!s.occlusion.empty()) {
    l->occlusion = new unsigned char[s.occlusion.size()];
    std::copy(s.occlusion.begin(), s.occlusion.end(), l->occlusion);
  }
  l->score = s.score;
  if (s.extra) {
    l->extra = new cv_landmarks_extra_t{};
    std::copy(s.transform, s.transform + 9, l->extra->transform);
    std::copy(s.extra_floats, s.extra_floats + 3, l->extra->extra_floats);
    l->extra->extra_value = s.extra_value;
    l->extra->extra_point_count = s.extra_point_count;
    if (s.extra_point_count > 0) {
      l->extra->extra_points = new float[3 * s.extra_point_count]();
      // The values just count up in halves: two extra points give 0, 0.5, 1, 1.5, 2, 2.5, which
      // shows a test whether order and length survived.
      for (int i = 0; i < 3 * s.extra_point_count; ++i) l->extra->extra_points[i] = 0.5f * i;
    }
  }
}

// Undoes FillLandmarks. The pointers are not cleared, so each record may pass through here once.
// Only extra needs a null check, because it is dereferenced to reach its own array.
void FreeLandmarks(cv_landmarks_t* l) {
  delete[] l->points;
  delete[] l->occlusion;
  if (l->extra != nullptr) delete[] l->extra->extra_points;
  delete l->extra;
}

// An exhausted queue and a scripted frame with no faces look the same to the caller: both give an
// empty list.
std::vector<FaceSpec> NextFrame() {
  std::lock_guard<std::mutex> hold(g_kit->lock);
  if (g_kit->frames.empty()) return {};
  std::vector<FaceSpec> faces = std::move(g_kit->frames.front());
  g_kit->frames.pop_front();
  return faces;
}

// ---- model packages ----
int GetSub(cv_common_model_t package, const char* entry, cv_common_model_t* out) {
  // The package handle is the Package pointer made by MakePackage. A missing entry returns -1 and
  // leaves the output untouched.
  auto* p = static_cast<Package*>(package);
  auto it = p->entries.find(entry);
  if (it == p->entries.end()) return -1;
  *out = it->second;
  return 0;
}

int OpenSub(cv_common_model_t package, const char* entry, cv_common_model_t* out) {
  // Logged before the lookup, so a test also sees attempts to open an entry that is absent.
  Record(std::string("open ") + entry);
  const int rc = GetSub(package, entry, out);
  if (rc == 0) {
    // Only a successful open counts. DestroyPackage takes one off again, so the counter returns to
    // zero when opens and destroys balance.
    std::lock_guard<std::mutex> hold(g_kit->lock);
    ++g_kit->live_packages;
  }
  return rc;
}

void GetName(cv_common_model_t package, char* name) {
  std::strcpy(name, static_cast<Package*>(package)->name.c_str());
}

// Frees nothing: the packages belong to the kit, and one package may be opened more than once.
// Only the balance of opens changes.
void DestroyPackage(cv_common_model_t) {
  std::lock_guard<std::mutex> hold(g_kit->lock);
  --g_kit->live_packages;
}

// ---- creators ----
int DetectorCreate(cv_common_model_t, cv_detector_hunter_t** out) {
  // The creators record first and fail second, so a failed attempt still appears in the log. On
  // failure the output handle is not written.
  Record("detector");
  if (int rc = Fail("detector")) return rc;
  *out = &KitHandles().detector;
  return 0;
}

int AlignerCreate(cv_common_model_t, vizov::AlignerBase** out) {
  Record("post aligner");
  if (int rc = Fail("post aligner")) return rc;
  *out = &KitHandles().aligner;
  return 0;
}

// The name is a template argument so that each instance is a distinct plain function whose address
// fits the table, while one body serves them all. The same name is both the log entry and the key
// for a scripted failure.
template <const char* kName>
int CompactCreate(cv_common_model_t, cv_tracking_detector_t*, int flags,
                  cv_compact_tracker_t** out) {
  // Flags go into the value slot and option stays 0, so Params("deep") gives {0, flags} for each
  // such creation.
  Record(kName, 0, flags);
  if (int rc = Fail(kName)) return rc;
  *out = reinterpret_cast<cv_compact_tracker_t*>(KitHandles().compact);
  return 0;
}

// Takes a second model but hands out the same compact block as CompactCreate, so the compact
// functions further down serve both kinds.
template <const char* kName>
int CombinedCreate(cv_common_model_t, cv_common_model_t, cv_tracking_detector_t*, int flags,
                   cv_compact_tracker_t** out) {
  Record(kName, 0, flags);
  if (int rc = Fail(kName)) return rc;
  *out = reinterpret_cast<cv_compact_tracker_t*>(KitHandles().compact);
  return 0;
}

// Named arrays are needed here because a string literal cannot be a template argument.
constexpr char kOcclusion[] = "occlusion";
constexpr char kAugust[] = "august";
constexpr char kDeep[] = "deep";
constexpr char kCombinedOcclusion[] = "combined occlusion";
constexpr char kCombinedDeep[] = "combined deep";

int OcclusionSetParam(cv_compact_tracker_t*, int option, int value, int*) {
  Record("occlusion param", option, value);
  return 0;
}

int TemplateCreate(cv_common_model_t, cv_common_model_t, cv_tracking_detector_t*, int flags,
                   cv_template_tracker_t** out) {
  Record("template", 0, flags);
  if (int rc = Fail("template")) return rc;
  *out = reinterpret_cast<cv_template_tracker_t*>(KitHandles().templ);
  return 0;
}

int TemplateSetParam(cv_template_tracker_t*, int option, int value, int*) {
  Record("template param", option, value);
  // The log uses one name for all options, but the failure key includes the number: an entry for
  // "template param 3" fails option 3 and lets the others pass.
  return Fail("template param " + std::to_string(option));
}

void TemplateReset(cv_template_tracker_t*, int force) { Record("template reset", 0, force); }

// The outputs are cleared first, so a frame without faces answers null and 0 and adds nothing to
// live_arrays. TemplateRelease ignores null in turn, which keeps the count balanced.
void TemplateAnswer(cv_template_target_t** out, int* count) {
  *out = nullptr;
  *count = 0;
  std::vector<FaceSpec> faces = NextFrame();
  if (faces.empty()) return;
  auto* array = new cv_template_target_t[faces.size()]();
  for (size_t i = 0; i < faces.size(); ++i) {
    array[i].detection.rect = faces[i].rect;
    array[i].id = faces[i].id;
    array[i].feature_count = 1;
    // Each target owns this one-float buffer, and TemplateRelease frees it along with the
    // landmarks.
    array[i].features = new float[1]();
    FillLandmarks(faces[i], &array[i].landmarks);
  }
  std::lock_guard<std::mutex> hold(g_kit->lock);
  ++g_kit->live_arrays;
  *out = array;
  *count = static_cast<int>(faces.size());
}

int TemplateTrack(cv_template_tracker_t*, const cv_image_t*, cv_orientation orientation,
                  cv_template_target_t** out, int* count) {
  Record("template track", 0, orientation);
  TemplateAnswer(out, count);
  return 0;
}

int TemplateTrackWith(cv_template_tracker_t*, const cv_image_t*, cv_orientation,
                      cv_template_target_t** targets, cv_template_target_t** out, int* count) {
  std::vector<int> ids;
  // The count is input and output at once, so the ids have to be read before TemplateAnswer
  // overwrites it. The incoming array is only read; releasing it stays with its owner.
  for (int i = 0; i < *count; ++i) ids.push_back((*targets)[i].id);
  {
    // The lock gets a scope of its own because Record and TemplateAnswer take it again.
    std::lock_guard<std::mutex> hold(g_kit->lock);
    g_kit->handed_ids.push_back(ids);
  }
  Record("template track with targets");
  TemplateAnswer(out, count);
  return 0;
}

int TemplateRemove(cv_template_tracker_t*, int, const int* ids, int count) {
  std::lock_guard<std::mutex> hold(g_kit->lock);
  // Removals go into their own list, shared with the compact tracker, and do not show up in the
  // call log.
  g_kit->removed.emplace_back(ids, ids + count);
  return 0;
}

void TemplateRelease(cv_template_target_t* targets, int count) {
  if (targets == nullptr) return;
  // The count must be the one handed out with the array, since every target owns buffers of its
  // own.
  for (int i = 0; i < count; ++i) {
    delete[] targets[i].features;
    FreeLandmarks(&targets[i].landmarks);
  }
  delete[] targets;
  std::lock_guard<std::mutex> hold(g_kit->lock);
  --g_kit->live_arrays;
}

void TemplateDestroy(cv_template_tracker_t* handle) {
  if (handle != nullptr) Record("template destroy");
}

// ---- pose and geometry ----
int Pose106Create(cv_common_model_t, doveded::PoseBase** out) {
  // The two pose creators log different names but share the failure key "pose", so one scripted
  // code fails both.
  Record("pose 106");
  if (int rc = Fail("pose")) return rc;
  *out = &KitHandles().pose;
  return 0;
}

int HeadPoseCreate(cv_common_model_t, doveded::PoseBase** out) {
  Record("head pose");
  if (int rc = Fail("pose")) return rc;
  *out = &KitHandles().pose;
  return 0;
}

int PoseEstimate(doveded::PoseBase*, const float*, int count, float* angles) {
  // A wrong point count is refused before the queue is touched, so it does not use up a scripted
  // estimate.
  if (count != 106) return -1;
  std::lock_guard<std::mutex> hold(g_kit->lock);
  std::vector<float> a = g_kit->default_angles;
  // Queued angles are used once each; when the queue is empty, default_angles answers and stays in
  // place.
  if (!g_kit->angles.empty()) {
    a = g_kit->angles.front();
    g_kit->angles.pop_front();
  }
  // An entry that does not hold three values makes this one estimate fail. It has already been
  // popped, so the next call moves on to the following entry.
  if (a.size() != 3) return -4;
  std::copy(a.begin(), a.end(), angles);
  return 0;
}

void PoseDestroy(doveded::PoseBase* handle) {
  if (handle != nullptr) Record("pose destroy");
}

// Points are packed x, y pairs here, so point 104 sits at floats 208 and 209. For a default
// MakeFace face, points 104 and 105 are neighbours in one grid row and the distance is 3.5.
int EyeDistance(const float* p, int count, float* out) {
  if (count != 106) return -1;
  *out = std::hypot(p[2 * 104] - p[2 * 105], p[2 * 104 + 1] - p[2 * 105 + 1]);
  return 0;
}

int RectFromPoints(const float* p, int count, cv_rect_t* out) {
  if (count < 1) return -1;
  // Starting from the first point needs at least one, hence the check above. The casts drop the
  // fraction on all four sides, so x from 10.9 to 20.9 becomes 10 to 20.
  float x0 = p[0], x1 = p[0], y0 = p[1], y1 = p[1];
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, p[2 * i]);
    x1 = std::max(x1, p[2 * i]);
    y0 = std::min(y0, p[2 * i + 1]);
    y1 = std::max(y1, p[2 * i + 1]);
  }
  *out = cv_rect_t{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                   static_cast<int>(y1)};
  return 0;
}

// Post alignment: the rectangle pass gives nothing of use, the pose pass
// moves every point of the scripted next frame's faces.
int AlignByRect(vizov::AlignerBase*, const cv_image_t*, const cv_rect_t* rects, int count, int,
                cv_landmarks_t** out) {
  Record("align by rect", 0, count);
  if (int rc = Fail("align by rect")) return rc;
  *out = new cv_landmarks_t[count]();
  for (int i = 0; i < count; ++i) {
    // Builds a default 106-point face around the rectangle's centre: left 10 and right 50 give x =
    // 30. Only its landmarks are copied into the answer.
    FaceSpec s = MakeFace(0, 0.5f * (rects[i].left + rects[i].right),
                          0.5f * (rects[i].top + rects[i].bottom));
    FillLandmarks(s, &(*out)[i]);
  }
  // A count of zero still yields a non-null array that is counted here, so it too must go back
  // through ReleaseAlignment.
  std::lock_guard<std::mutex> hold(g_kit->lock);
  ++g_kit->live_arrays;
  return 0;
}

int AlignByPose(vizov::AlignerBase*, const cv_image_t*, const cv_landmarks_t* previous, int count,
                cv_landmarks_t** out) {
  Record("align by pose", 0, count);
  if (int rc = Fail("align by pose")) return rc;
  *out = new cv_landmarks_t[count]();
  for (int i = 0; i < count; ++i) {
    FaceSpec s;
    // The answer derives from the landmarks passed in, and the frame queue is not consumed.
    // Occlusion and extra stay null and the score is 0, because only points are set.
    s.points.assign(previous[i].points, previous[i].points + 3 * previous[i].point_count);
    // Stepping by three shifts x alone, so (50, 60, 7) becomes (51, 60, 7) and a test can tell
    // that this pass ran.
    for (size_t k = 0; k < s.points.size(); k += 3) s.points[k] += 1.0f;
    FillLandmarks(s, &(*out)[i]);
  }
  std::lock_guard<std::mutex> hold(g_kit->lock);
  ++g_kit->live_arrays;
  return 0;
}

// Shares live_arrays with the tracker answers, so a leak of either kind keeps the counter above
// zero.
void ReleaseAlignment(cv_landmarks_t* records, int count) {
  if (records == nullptr) return;
  for (int i = 0; i < count; ++i) FreeLandmarks(&records[i]);
  delete[] records;
  std::lock_guard<std::mutex> hold(g_kit->lock);
  --g_kit->live_arrays;
}

void DestroyAligner(vizov::AlignerBase* aligner) {
  if (aligner != nullptr) Record("post aligner destroy");
}

// ---- compact handle ----
int CompactSetParam(cv_compact_tracker_t*, int option, int value, int*) {
  Record("compact param", option, value);
  return Fail("compact param " + std::to_string(option));
}

// Reads 0 for every option and leaves no trace in the log.
int CompactGetParam(cv_compact_tracker_t*, int, int* out) {
  *out = 0;
  return 0;
}

// Draws from the same queue as TemplateAnswer, so when both trackers run, frames are dealt out in
// the order of the calls.
void CompactAnswer(cv_target_t** out, int* count) {
  *out = nullptr;
  *count = 0;
  std::vector<FaceSpec> faces = NextFrame();
  if (faces.empty()) return;
  auto* array = new cv_target_t[faces.size()]();
  for (size_t i = 0; i < faces.size(); ++i) {
    array[i].detection.rect = faces[i].rect;
    array[i].id = faces[i].id;
    FillLandmarks(faces[i], &array[i].landmarks);
  }
  std::lock_guard<std::mutex> hold(g_kit->lock);
  ++g_kit->live_arrays;
  *out = array;
  *count = static_cast<int>(faces.size());
}

int CompactTrack(cv_compact_tracker_t*, const cv_image_t*, cv_orientation orientation,
                 cv_target_t** out, int* count) {
  Record("compact track", 0, orientation);
  CompactAnswer(out, count);
  return 0;
}

int CompactTrackWith(cv_compact_tracker_t*, const cv_image_t*, cv_orientation,
                     cv_target_t** targets, cv_target_t** out, int* count) {
  std::vector<int> ids;
  // The null tests come before the count is read, so a call without targets records an empty id
  // list. There is one list per call, which keeps handed_ids in step with the calls.
  for (int i = 0; targets != nullptr && *targets != nullptr && i < *count; ++i) {
    ids.push_back((*targets)[i].id);
  }
  {
    std::lock_guard<std::mutex> hold(g_kit->lock);
    g_kit->handed_ids.push_back(ids);
  }
  Record("compact track with targets");
  CompactAnswer(out, count);
  return 0;
}

void CompactReset(cv_compact_tracker_t*, int force) { Record("compact reset", 0, force); }

int CompactRemove(cv_compact_tracker_t*, int, const int* ids, int count) {
  std::lock_guard<std::mutex> hold(g_kit->lock);
  g_kit->removed.emplace_back(ids, ids + count);
  return 0;
}

void CompactRelease(cv_target_t* targets, int count) {
  if (targets == nullptr) return;
  for (int i = 0; i < count; ++i) FreeLandmarks(&targets[i].landmarks);
  delete[] targets;
  std::lock_guard<std::mutex> hold(g_kit->lock);
  --g_kit->live_arrays;
}

void CompactDestroy(cv_compact_tracker_t* handle) {
  if (handle != nullptr) Record("compact destroy");
}

void DetectorDestroy(cv_detector_base_t* detector) {
  if (detector != nullptr) Record("detector destroy");
}

// Entries are matched to the table's members by position. A swap between functions of the same
// signature, such as the three CompactCreate instances or the two pose creators, would compile and
// answer under the wrong name.
const dovoradad::GXFaceLibrary kFaceCalls = {
    &GetSub,
    &OpenSub,
    &GetName,
    &DestroyPackage,
    &DetectorCreate,
    &AlignerCreate,
    &AlignByRect,
    &AlignByPose,
    &ReleaseAlignment,
    &DestroyAligner,
    &CombinedCreate<kCombinedOcclusion>,
    &CombinedCreate<kCombinedDeep>,
    &CompactCreate<kOcclusion>,
    &CompactCreate<kAugust>,
    &CompactCreate<kDeep>,
    &OcclusionSetParam,
    &TemplateCreate,
    &TemplateSetParam,
    &TemplateReset,
    &TemplateTrack,
    &TemplateTrackWith,
    &TemplateRemove,
    &TemplateRelease,
    &TemplateDestroy,
    &Pose106Create,
    &HeadPoseCreate,
    &PoseEstimate,
    &PoseDestroy,
    &EyeDistance,
    &RectFromPoints,
};

const dovoradad::GXTrackingLibrary kTrackingCalls = {
    &CompactSetParam, &CompactGetParam, &CompactTrack,   &CompactTrackWith, &CompactReset,
    &CompactRemove,   &CompactRelease,  &CompactDestroy, &DetectorDestroy};

}  // namespace

FaceSpec MakeFace(int id, float cx, float cy, int n) {
  FaceSpec s;
  s.id = id;
  // The centre is truncated before the offset is applied, so the box is 80 wide whatever the
  // fraction: cx = 100.7 gives 60 to 140.
  s.rect = cv_rect_t{static_cast<int>(cx) - 40, static_cast<int>(cy) - 40,
                     static_cast<int>(cx) + 40, static_cast<int>(cy) + 40};
  s.points.resize(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The grid has 17 columns. Around (100, 100), point 20 falls in column 3 of row 1, at (80.5,
    // 72.5).
    float x = cx - 30 + static_cast<float>(i % 17) * 3.5f;
    float y = cy - 30 + static_cast<float>(i / 17) * 2.5f;
    if (i >= 52 && i <= 63) y = cy - 20;   // eyes above
    if (i >= 84 && i <= 103) y = cy + 25;  // mouth below
    s.points[3 * i] = x;
    s.points[3 * i + 1] = y;
    // The z value is the point's own index, so a test can recognise a point after it has been
    // copied.
    s.points[3 * i + 2] = static_cast<float>(i);
  }
  s.score = 0.9f;
  return s;
}

FaceLibraryKit::FaceLibraryKit() {
  // Set before the tables go in, so that a call arriving through them finds a kit. The destructor
  // works the other way round and clears it last.
  g_kit = this;
  previous_face_ = dovoradad::gx_set_face_calls(&kFaceCalls);
  previous_tracking_ = dovoradad::gx_set_tracking_calls(&kTrackingCalls);
}

FaceLibraryKit::~FaceLibraryKit() {
  dovoradad::gx_set_face_calls(previous_face_);
  dovoradad::gx_set_tracking_calls(previous_tracking_);
  g_kit = nullptr;
}

Package* FaceLibraryKit::MakePackage(const std::string& detect, const std::string& align,
                                     const std::string& pose, const std::string& templ, bool post) {
  auto add = [this](const std::string& name) {
    // Each package is allocated separately, so the raw pointers kept in entries stay valid when
    // the vector grows, up to the end of the kit.
    packages_.push_back(std::make_unique<Package>());
    packages_.back()->name = name;
    return packages_.back().get();
  };
  Package* root = add("face package");
  const std::pair<const char*, const std::string*> named[] = {{"face_detect.model", &detect},
                                                              {"face_align.model", &align},
                                                              {"face_pose.model", &pose},
                                                              {"face_template.model", &templ}};
  for (const auto& entry : named) {
    // An omitted entry is what later makes GetSub and OpenSub return -1 for it.
    if (!entry.second->empty()) root->entries[entry.first] = add(*entry.second);
  }
  if (post) root->entries["face_align_post.model"] = add("post");
  return root;
}

std::vector<std::string> FaceLibraryKit::CallNames() const {
  std::lock_guard<std::mutex> hold(lock);
  std::vector<std::string> names;
  for (const Call& c : calls) names.push_back(c.what);
  return names;
}

// Gives one pair per matching call, oldest first. The name must match in full, and calls recorded
// without numbers appear as {0, 0}.
std::vector<std::pair<int, int>> FaceLibraryKit::Params(const std::string& what) const {
  std::lock_guard<std::mutex> hold(lock);
  std::vector<std::pair<int, int>> out;
  for (const Call& c : calls) {
    if (c.what == what) out.emplace_back(c.option, c.value);
  }
  return out;
}

int FaceLibraryKit::Count(const std::string& what) const {
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.what == what; }));
}

}  // namespace facekit
