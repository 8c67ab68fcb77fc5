// The face tracker's cost per 720p grey frame beyond the face library's calls
// (a library that answers at once), for 1 and 5 faces of 106 and 282 points;
// the eye classifier's run on a random-weight network; the attribute
// object's detect per face against the bare crop and BGR conversion.
#include <cstring>
#include <string>
#include <vector>

#include "color_convert/color_convert.h"
#include "cv_common_image_ops.h"
#include "dz_bench.h"
#include "face_attribute/GXFaceAttribute.h"
#include "model_package.h"
#include "package_writer.h"
#include "random_net.h"
#include "track106/GXTracker106.h"
#include "track106/eye/eye_state.h"

namespace {

constexpr int kW = 1280, kH = 720;

// ---- a face library that answers at once ----
std::vector<cv_target_t> g_targets;
// Owns the coordinates that the entries of g_targets point into, so the two are always rebuilt
// together by MakeTargets.
std::vector<std::vector<float>> g_points;
// Only the address matters: Tag casts it to whichever handle type is asked for, giving a non-null
// handle that must never be dereferenced.
int g_tag;

template <typename T>
T* Tag() {
  return reinterpret_cast<T*>(&g_tag);
}

// Lays points out 17 to a row, 4 apart across and 3 apart down, with faces 200 apart. Point 20 of
// the second face (f = 1) lands at x = 100 + 200 + 3 * 4 = 312, y = 200 + 1 * 3 = 203. Each point
// takes three floats, and the third stays 0.
void MakeTargets(int faces, int points) {
  g_targets.assign(faces, cv_target_t{});
  g_points.assign(faces, std::vector<float>(3 * points));
  for (int f = 0; f < faces; ++f) {
    for (int i = 0; i < points; ++i) {
      g_points[f][3 * i] = 100.0f + 200 * f + (i % 17) * 4.0f;
      g_points[f][3 * i + 1] = 200.0f + (i / 17) * 3.0f;
    }
    g_targets[f].id = f + 1;
    // The 80 by 80 box holds every point of its face: even with 282 points the offsets reach only
    // 64 across and 48 down.
    g_targets[f].detection.rect = cv_rect_t{100 + 200 * f, 200, 180 + 200 * f, 280};
    // The pointer stays valid because g_points has its full size already and is not resized until
    // the next MakeTargets.
    g_targets[f].landmarks.points = g_points[f].data();
    g_targets[f].landmarks.point_count = points;
  }
}

// Every part is present but the post aligner and the template model, which
// would reach the real library with this stand-in package.
int GetSub(cv_common_model_t p, const char* name, cv_common_model_t* out) {
  if (std::strcmp(name, "face_align_post.model") == 0 ||
      std::strcmp(name, "face_template.model") == 0) {
    *out = nullptr;
    return -1;
  }
  *out = p;
  // A part is the parent's own pointer handed back, so no new object exists that would need
  // freeing.
  return 0;
}
void GetName(cv_common_model_t, char* name) { std::strcpy(name, "face"); }
// Has to do nothing: the pointer it gets is the address of an int on TrackFrame's stack.
void NoPackage(cv_common_model_t) {}
int Detector(cv_common_model_t, cv_detector_hunter_t** out) {
  *out = Tag<cv_detector_hunter_t>();
  return 0;
}
int Compact(cv_common_model_t, cv_tracking_detector_t*, int, cv_compact_tracker_t** out) {
  *out = Tag<cv_compact_tracker_t>();
  return 0;
}
int Pose(cv_common_model_t, doveded::PoseBase** out) {
  *out = Tag<doveded::PoseBase>();
  return 0;
}
// Constant values keep the estimate's cost near zero and its result the same on each frame.
int Estimate(doveded::PoseBase*, const float*, int, float* a) {
  a[0] = 3, a[1] = 2, a[2] = 1;
  return 0;
}
void NoPose(doveded::PoseBase*) {}
int SetParam(cv_compact_tracker_t*, int, int, int*) { return 0; }
// Stores 0 in *out and returns that same 0 as the success code.
int GetParam(cv_compact_tracker_t*, int, int* out) { return *out = 0; }
// Hands out g_targets itself and not a copy, which is why Release below frees nothing.
int Track(cv_compact_tracker_t*, const cv_image_t*, cv_orientation, cv_target_t** out, int* n) {
  *out = g_targets.data();
  *n = static_cast<int>(g_targets.size());
  return 0;
}
// Ignores the targets passed in and answers as Track does, so both ways of tracking yield the same
// faces.
int TrackWith(cv_compact_tracker_t* h, const cv_image_t* image, cv_orientation o, cv_target_t**,
              cv_target_t** out, int* n) {
  return Track(h, image, o, out, n);
}
void Reset(cv_compact_tracker_t*, int) {}
int Remove(cv_compact_tracker_t*, int, const int*, int) { return 0; }
void Release(cv_target_t*, int) {}
void Destroy(cv_compact_tracker_t*) {}
void DestroyDetector(cv_detector_base_t*) {}

// Starts from the real library's table and replaces selected entries; calls not replaced here
// still go to the real functions, so GetSub must refuse the parts that would lead to them.
dovoradad::GXFaceLibrary FaceCalls() {
  dovoradad::GXFaceLibrary calls = dovoradad::gx_library_face_calls();
  calls.get_sub_package = &GetSub;
  calls.get_name = &GetName;
  calls.destroy_package = &NoPackage;
  calls.detector_create = &Detector;
  calls.deep_create = &Compact;
  calls.head_pose_create = &Pose;
  calls.pose_estimate = &Estimate;
  calls.pose_destroy = &NoPose;
  return calls;
}

// The entries are matched by position, so their order has to follow the fields of
// GXTrackingLibrary.
const dovoradad::GXTrackingLibrary kTracking = {&SetParam,  &GetParam, &Track,
                                                &TrackWith, &Reset,    &Remove,
                                                &Release,   &Destroy,  &DestroyDetector};

void TrackFrame(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  const int points = static_cast<int>(state.range(1));
  // Static, so the table is built once and its address stays good for as long as it is installed.
  static const dovoradad::GXFaceLibrary face_calls = FaceCalls();
  const auto* previous_face = dovoradad::gx_set_face_calls(&face_calls);
  const auto* previous_tracking = dovoradad::gx_set_tracking_calls(&kTracking);
  MakeTargets(faces, points);
  std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH, 90);
  {
    // The inner block destroys the tracker before the earlier tables return, so calls made by its
    // destructor still reach the replacements and not the real library with fake handles.
    dovoradad::GXTracker106 tracker(0, points == 282);
    int package_tag = 0;
    tracker.addModel(&package_tag);
    // The config is 0x2 for 106 points and 0x7000002 for 282, in step with the flag given to the
    // constructor.
    const uint64_t config = 0x2 | (points == 282 ? 0x7000000ull : 0);
    for (auto _ : state) {
      tracker.track(grey.data(), 0, kW, kH, kW, 0, config);
      benchmark::DoNotOptimize(tracker.results());
    }
  }
  // The tables are global to the process; putting them back keeps later benchmarks from running on
  // the fake calls.
  dovoradad::gx_set_face_calls(previous_face);
  dovoradad::gx_set_tracking_calls(previous_tracking);
}
// Args are read by position: range(0) is the face count, range(1) the points per face.
BENCHMARK(TrackFrame)
    ->Name("face tracker track, 720p grey (faces, points)")
    ->Args({1, 106})
    ->Args({5, 106})
    ->Args({1, 282})
    ->Args({5, 282})
    ->Unit(benchmark::kMicrosecond);

// ---- eye classifier ----
void EyeStateRun(benchmark::State& state) {
  // The input has one channel of 32 rows by 48 columns. Both loss layers read conv1 directly and
  // give two channels each, so they are parallel heads and not a chain.
  detect_test::Net net("data", {1, 1, 32, 48});
  net.Conv("conv1", "data", 1, 8, 4, 4, 0);
  net.Relu("conv1");
  net.Conv("loss_layer_1", "conv1", 8, 2, 8, 8, 0);
  net.Conv("loss_layer_1_hack", "conv1", 8, 2, 8, 8, 0);
  std::vector<gx_model::ModelFile> entries;
  std::vector<dz_test::TarMember> members;
  detect_test::AddNet("eye_openhack_20151027", net, &entries, &members);
  // bytes and package are declared before the handle is created and live to the end of the
  // function, so both outlast it.
  const std::string bytes = dz_test::WritePackage(dz_test::MakeMeta("M_Eye", entries), members);
  ModelPackage package;
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  package.LoadFromMemory(begin, begin + bytes.size());
  dovoradad::live::EyeStateHandle* handle = nullptr;
  if (eye_state_create(&package, &handle, 0) != 0) {
    state.SkipWithError("eye state network did not load");
    return;
  }
  std::vector<uint8_t> grey(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((i * 13) & 0xff);
  cv_image_t image{grey.data(), CV_PIX_FMT_GRAY8, kW, kH, kW, 0, 0, 0, 0, 0};
  du_zadero_106_t face{};
  const auto& t = dovoradad::live::face_template_21();
  // All 106 points start at template point 18 tripled, and then four indices get template points
  // of their own.
  for (int i = 0; i < 106; ++i) face.points_array[i] = gx_pointf_t{t[18].x * 3, t[18].y * 3};
  // These are tripled and also moved by (300, 100): a template point (10, 20) would land at (330,
  // 160), well inside the frame.
  face.points_array[58] = gx_pointf_t{t[8].x * 3 + 300, t[8].y * 3 + 100};
  face.points_array[105] = gx_pointf_t{t[17].x * 3 + 300, t[17].y * 3 + 100};
  face.points_array[61] = gx_pointf_t{t[9].x * 3 + 300, t[9].y * 3 + 100};
  face.points_array[104] = gx_pointf_t{t[16].x * 3 + 300, t[16].y * 3 + 100};
  float value = 0;
  for (auto _ : state) {
    eye_state_run(handle, &image, &face, &value);
    benchmark::DoNotOptimize(value);
  }
  eye_state_destroy(handle);
}
BENCHMARK(EyeStateRun)->Name("eye state run, random 48x32 network")->Unit(benchmark::kMicrosecond);

// ---- attribute object per face ----
int g_attribute_tag;
void AttributeName(cv_common_model_t, char* name) { std::strcpy(name, "Attribute_MTNet"); }
int AttributeCreate(cv_common_model_t, vizov::AttributeBase** out) {
  *out = reinterpret_cast<vizov::AttributeBase*>(&g_attribute_tag);
  return 0;
}
// Success with no categories leaves nothing to copy or release, so the timing is left with the
// object's own preparation of the face.
int AttributeDetect(vizov::AttributeBase*, const cv_image_t*, cv_attribute_category_t** out,
                    int* count) {
  *out = nullptr;
  *count = 0;
  return 0;
}
void AttributeRelease(cv_attribute_category_t*, int) {}
void AttributeDestroy(vizov::AttributeBase*) {}

// Built once on first use and shared, so both sides of the pair read identical pixels.
const std::vector<uint8_t>& RgbaFrame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 4);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>((i * 7) & 0xff);
    return f;
  }();
  return frame;
}

du_zadero_106_t AttributeFace() {
  du_zadero_106_t face{};
  for (int i = 0; i < 106; ++i) {
    // A grid 11 points wide with a step of 20: point 105 is column 6 of row 9, at x = 620, y =
    // 430.
    face.points_array[i] = gx_pointf_t{500.0f + (i % 11) * 20, 250.0f + (i / 11) * 20};
  }
  return face;
}

void AttributeOurs(benchmark::State& state) {
  dovoradad::GXAttributeLibrary calls = dovoradad::gx_library_attribute_calls();
  calls.get_name = &AttributeName;
  calls.network_create = &AttributeCreate;
  calls.detect = &AttributeDetect;
  calls.release = &AttributeRelease;
  calls.destroy = &AttributeDestroy;
  // calls is a local variable, so the previous table has to be installed again before this
  // function returns.
  const auto* previous = dovoradad::gx_set_attribute_calls(&calls);
  {
    dovoradad::GXFaceAttribute object;
    // A null model is enough here because the replaced name and create calls ignore their model
    // argument.
    object.init(nullptr);
    const du_zadero_106_t face = AttributeFace();
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          object.detect(RgbaFrame().data(), 6, kW, kH, kW * 4, &face, 1, 0x100));
    }
  }
  dovoradad::gx_set_attribute_calls(previous);
}

// The floor for one face: convert the whole frame to BGR, cut the aligned crop, and free both,
// with no attribute object around it.
void AttributePeer(benchmark::State& state) {
  const du_zadero_106_t face = AttributeFace();
  for (auto _ : state) {
    unsigned char* bgr = nullptr;
    dovoradad::ConvertBufferToBGR(RgbaFrame().data(), 6, kW, kH, kW * 4, &bgr);
    cv_image_t image{bgr, CV_PIX_FMT_BGR888, kW, kH, kW * 3, 0, 0, 0, 0, 0};
    cv_image_t* crop = nullptr;
    // Passes the points as one run of x, y floats, which relies on gx_pointf_t being two adjacent
    // floats.
    cv_common_align_face_crop(&image, &face.points_array[0].x, 106, &crop, 1);
    cv_image_release(crop);
    // The converted buffer belongs to the caller and is new on each pass, so without this line
    // every iteration would leak a 720p BGR image.
    delete[] bgr;
  }
}
DZ_BENCH_PAIR("attribute detect per face, 720p RGBA", AttributeOurs, AttributePeer);

}  // namespace
