// The face path per 1280 x 720 NV21 camera frame on the face package the
// build converts from the open face networks: the face tracker in video mode
// with everything on the calling thread (detection every N frames as it
// schedules it, alignment, smoothing and head pose every frame), with the
// networks on one and on four engine threads (also in turn, pass by pass,
// for a ratio the machine's drift does not skew), and the same through the
// exported human-action handle. The peer is the 33 ms frame budget: the
// "budget" counter is the time per frame / 33 ms. The stages show where the
// time goes: the working image, one detection of the whole frame and its
// parts, one tracked alignment and one head pose.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AlignerOcclusion.h"
#include "DetectionHunter.h"
#include "cv_common_detection.h"
#include "cv_common_face_analysis.h"
#include "cv_common_image_ops.h"
#include "cv_common_model.h"
#include "caffe_model_mvr.h"
#include "du_zadero_human_action.h"
#include "dz_bench.h"
#include "face_model_common.h"
#include "face_motion.h"
#include "fillBlob.h"
#include "human_action/GXImage.h"
#include "model_package.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"
#include "rcnnDetect.h"
#include "track106/GXTracker106.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr double kBudgetMs = 33.0;

std::string PackagePath() { return std::string(DZ_REAL_MODELS_DIR) + "/face_video.model"; }

// The face package with its networks set to run on `threads` engine threads.
struct Package {
  cv_common_model_t model = nullptr;
  EngineConfig config{};
  explicit Package(int threads) {
    if (cv_common_model_load(PackagePath().c_str(), &model) != 0) {
      std::fprintf(stderr, "cannot load %s: build the dz_real_models target\n", PackagePath().c_str());
      std::exit(1);
    }
    config.thread_count = threads;
    // As without a configuration: convolution algorithms chosen by timing
    // (a zeroed record would ask for the fixed order, about twice as slow).
    config.algorithm_mode = 2;
    for (const char* sub : {"face_detect.model", "face_align.model", "face_pose.model"}) {
      cv_common_model_t part = nullptr;
      if (cv_common_model_get_sub_package(model, sub, &part) != 0 ||
          cv_common_model_set_net_options(part, nullptr, 0, &config) != 0) {
        std::fprintf(stderr, "cannot set the threads of %s\n", sub);
        std::exit(1);
      }
    }
  }
  ~Package() { cv_common_model_destroy(model); }
  cv_common_model_t Sub(const char* name) const {
    cv_common_model_t part = nullptr;
    cv_common_model_get_sub_package(model, name, &part);
    return part;
  }
};

// The moving face of the tests, there and back so the loop has no jump.
struct Frames {
  std::vector<std::vector<uint8_t>> nv21;
  std::vector<uint8_t> grey;  // the middle frame's luma
  Frames() {
    const face_motion::Photo photo = face_motion::LoadPhoto();
    if (photo.width == 0) std::exit(1);
    std::vector<face_motion::Affine> path = face_motion::MotionPath(photo, kW, kH);
    for (int i = static_cast<int>(path.size()) - 2; i > 0; --i) path.push_back(path[i]);
    for (const face_motion::Affine& map : path) nv21.push_back(face_motion::Convert(face_motion::Render(photo, map, kW, kH), "nv21"));
    grey.assign(nv21[path.size() / 4].begin(), nv21[path.size() / 4].begin() + kW * kH);
  }
};

const Frames& TheFrames() {
  static const Frames frames;
  return frames;
}

cv_image_t GreyImage(const std::vector<uint8_t>& grey) {
  cv_image_t image{};
  image.data = const_cast<uint8_t*>(grey.data());
  image.pixel_format = CV_PIX_FMT_GRAY8;
  image.width = kW;
  image.height = kH;
  image.stride = kW;
  return image;
}

// Runs `frame` (index of the frame, returns its face count) once per
// iteration over the moving face, timing each call.
template <typename Fn>
void TimeFrames(benchmark::State& state, Fn&& frame) {
  const size_t frames = TheFrames().nv21.size();
  size_t next = 0;
  double total = 0, worst = 0;
  int64_t n = 0, faces = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    faces += frame(next);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    total += ms;
    worst = std::max(worst, ms);
    ++n;
    next = (next + 1) % frames;
  }
  if (n == 0) return;
  state.counters["ms_per_frame"] = total / n;
  state.counters["worst_ms"] = worst;
  state.counters["budget"] = total / n / kBudgetMs;
  state.counters["faces"] = static_cast<double>(faces) / n;
}

// Whole frames through the face tracker.
void TrackerFrames(benchmark::State& state) {
  const Frames& frames = TheFrames();
  Package package(static_cast<int>(state.range(0)));
  dovoradad::GXTracker106 tracker(1u << 16, false);
  if (tracker.addModel(package.model) != 0) {
    state.SkipWithError("the face package was refused");
    return;
  }
  TimeFrames(state, [&](size_t i) {
    tracker.track(frames.nv21[i].data(), GX_PIX_FMT_NV21, kW, kH, kW, 0, DU_ZADERO_FACE_DETECT);
    return static_cast<int64_t>(tracker.resultCount);
  });
}

// The tracker on 1 and on 4 engine threads in turn, a whole pass over the
// moving face each, so that both see the same state of the machine (on a
// shared host its speed drifts within a minute, and two runs one after the
// other compare two machines; taking turns frame by frame instead made
// both slower, each evicting the other's data): mean ms per frame of each
// and the ratio "t4_per_t1".
void TrackerScaling(benchmark::State& state) {
  const Frames& frames = TheFrames();
  Package one(1), four(4);
  dovoradad::GXTracker106 tracker1(1u << 16, false), tracker4(1u << 16, false);
  if (tracker1.addModel(one.model) != 0 || tracker4.addModel(four.model) != 0) {
    state.SkipWithError("the face package was refused");
    return;
  }
  double total[2] = {0, 0};
  int64_t n = 0;
  const size_t cycle = frames.nv21.size();
  for (auto _ : state) {
    dovoradad::GXTracker106* trackers[2] = {&tracker1, &tracker4};
    for (int k = 0; k < 2; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      for (size_t f = 0; f < cycle; ++f)
        trackers[k]->track(frames.nv21[f].data(), GX_PIX_FMT_NV21, kW, kH, kW, 0,
                           DU_ZADERO_FACE_DETECT);
      total[k] +=
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    n += static_cast<int64_t>(cycle);
  }
  if (n == 0) return;
  state.counters["t1_ms_per_frame"] = total[0] / n;
  state.counters["t4_ms_per_frame"] = total[1] / n;
  state.counters["t4_per_t1"] = total[1] / total[0];
}

// Whole frames through the exported handle (its networks on one thread).
void HandleFrames(benchmark::State& state) {
  const Frames& frames = TheFrames();
  du_zadero_handle_t handle = nullptr;
  if (du_zadero_human_action_create(PackagePath().c_str(), 1u << 16, &handle) != 0) {
    state.SkipWithError("the handle refused the face package");
    return;
  }
  TimeFrames(state, [&](size_t i) {
    du_zadero_human_action_t result{};
    du_zadero_human_action_detect(handle, frames.nv21[i].data(), GX_PIX_FMT_NV21, kW, kH, kW, 0,
                                  DU_ZADERO_FACE_DETECT, &result);
    return static_cast<int64_t>(result.face_count);
  });
  du_zadero_human_action_destroy(handle);
}

// The tracker's working image: the frame's luma plane at full size.
void StageWorkingImage(benchmark::State& state) {
  const Frames& frames = TheFrames();
  dovoradad::GXImageManager manager(false);
  for (auto _ : state) {
    cv_image_t out{};
    manager.setImage(frames.nv21[0].data(), GX_PIX_FMT_NV21, kW, kH, kW, 0);
    manager.prepareFor(0, &out);
    benchmark::DoNotOptimize(out.data);
  }
}

// Detections of `grey` by the package's detector, one per iteration; the
// faces found per detection as a counter. With `video`, the detector spreads
// its larger scales over successive calls as the video-mode tracker's does.
void TimeDetections(benchmark::State& state, const Package& package, const cv_image_t& grey,
                    bool video = false) {
  cv_detector_hunter_t* detector = nullptr;
  if (cv_common_detection_hunter_create(package.Sub("face_detect.model"), &detector) != 0) {
    state.SkipWithError("no detector");
    return;
  }
  detector->SetSpreadScales(video);
  int64_t found = 0;
  for (auto _ : state) {
    cv_detection_result_t* results = nullptr;
    int count = 0;
    cv_common_detection_detect(detector, &grey, &results, &count);
    found += count;
    cv_common_detection_release_result(results);
  }
  cv_common_detection_hunter_destroy(detector);
  state.counters["faces"] = state.iterations() > 0 ? static_cast<double>(found) / state.iterations() : 0;
}

// One detection of the whole grey frame (the tracker's detection frames);
// range(1) 1: as in video mode.
void StageDetect(benchmark::State& state) {
  Package package(static_cast<int>(state.range(0)));
  TimeDetections(state, package, GreyImage(TheFrames().grey), state.range(1) != 0);
}

// One detection of a still grey frame with the face at range(0) / 100 times
// the motion path's size: at 100 the face is found in the 512 input, at 350
// (filling the frame) in the 128 input; both inputs run on every frame.
void StageDetectFaceSize(benchmark::State& state) {
  Package package(1);
  const face_motion::Photo photo = face_motion::LoadPhoto();
  const double size = static_cast<double>(state.range(0)) / 100.0;
  const face_motion::Affine map =
      face_motion::Place(photo, 224.0, 130.0, kW / 2.0, kH / 2.0, size, 0.0);
  const std::vector<uint8_t> nv21 =
      face_motion::Convert(face_motion::Render(photo, map, kW, kH), "nv21");
  const std::vector<uint8_t> grey(nv21.begin(), nv21.begin() + kW * kH);
  TimeDetections(state, package, GreyImage(grey), state.range(1) != 0);
}

// One detection of a still grey frame with three faces side by side, each
// at the motion path's size times 0.5 (about 90 pixels wide, a group
// photograph's faces at 720p).
void StageDetectThreeFaces(benchmark::State& state) {
  Package package(1);
  const face_motion::Photo photo = face_motion::LoadPhoto();
  std::vector<face_motion::Affine> maps;
  for (const double x : {0.25, 0.5, 0.75}) maps.push_back(face_motion::Place(photo, 224.0, 130.0, kW * x, kH / 2.0, 0.5, 0.0));
  const std::vector<uint8_t> nv21 = face_motion::Convert(face_motion::RenderMany(photo, maps, kW, kH), "nv21");
  const std::vector<uint8_t> grey(nv21.begin(), nv21.begin() + kW * kH);
  TimeDetections(state, package, GreyImage(grey), state.range(0) != 0);
}

// Where one detection of the whole grey frame goes, part by part, as the
// detector does it: the package runs the 512 scale (512 x 288) and the 128
// scale (a 128 x 72 frame padded to 128 x 80) and pools their boxes.
// Benchmark argument 0: the frame preparation of both scales (bilinear resize
// of the grey frame, its normalised B, G, R planes written padded);
// 1: the proposal network on both inputs in turn; 2: decoding the anchors of
// the 128 pass; 3 and 4: the network on the 512 and on the 128 input alone
// (no reshape between runs), to tell the passes and the reshapes apart.
struct SplitDetector : cv_detector_hunter_t {
  protector::CaffeModel& rpn() { return *rpn_net_; }
};

// Makes the package's detector, or tells the state why not.
bool InitDetector(benchmark::State& state, const Package& package, SplitDetector* detector) {
  if (detector->Init(static_cast<ModelPackage*>(package.Sub("face_detect.model")))) return true;
  state.SkipWithError("no detector");
  return false;
}

using ImagePtr = std::unique_ptr<cv_image_t, void (*)(cv_image_t*)>;

ImagePtr NewImage(int w, int h, int format) {
  cv_image_t* image = nullptr;
  if (cv_image_allocate(w, h, format, &image) != 0) std::exit(1);
  return ImagePtr(image, cv_image_release);
}

constexpr int kSplitSizes[2][2] = {{512, 288}, {128, 72}};

std::vector<protector::ShadowBlob> PrepareScales(const DetectorHunterParam& p,
                                                 const cv_image_t& grey) {
  std::vector<protector::ShadowBlob> blobs;
  for (const auto& size : kSplitSizes) {
    ImagePtr small = NewImage(size[0], size[1], CV_PIX_FMT_GRAY8);
    if (cv_common_resize(&grey, small.get(), CV_IMAGE_RESIZE_BILINEAR) != 0) std::exit(1);
    const int d = std::max(p.size_divisor, 1);
    const int rows = (size[1] + d - 1) / d * d, cols = (size[0] + d - 1) / d * d;
    const int planes = HunterBlobChannels(p.input_format);
    protector::ShadowBlob blob(1, planes, rows, cols, sdk_cv::ELEM_F32,
                               protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
    fillGreyPadded(p, small.get(), planes, rows, cols, static_cast<float*>(blob.data()));
    blobs.push_back(blob);
  }
  return blobs;
}

void StageDetectSplit(benchmark::State& state) {
  Package package(1);
  SplitDetector detector;
  if (!InitDetector(state, package, &detector)) return;
  const DetectorHunterParam& p = detector.param();
  const cv_image_t grey = GreyImage(TheFrames().grey);
  const std::vector<protector::ShadowBlob> blobs = PrepareScales(p, grey);
  for (const protector::ShadowBlob& blob : blobs) detector.rpn().Run({blob}, nullptr, nullptr, false);
  const DecodeSizes sizes{kW, kH, kSplitSizes[1][0], kSplitSizes[1][1]};
  size_t boxes = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(PrepareScales(p, grey).data());
    } else if (state.range(0) >= 3) {
      const protector::ShadowBlob& blob = blobs[static_cast<size_t>(state.range(0) - 3)];
      benchmark::DoNotOptimize(detector.rpn().Run({blob}, nullptr, nullptr, false).data());
    } else if (state.range(0) == 1) {
      for (const protector::ShadowBlob& blob : blobs)
        benchmark::DoNotOptimize(detector.rpn().Run({blob}, nullptr, nullptr, false).data());
    } else {
      boxes = DecodeAllInOne(p, detector.rpn(), sizes).size();
    }
  }
  if (state.range(0) == 2) state.counters["boxes"] = static_cast<double>(boxes);
}

// One detection of the whole grey frame part by part, as the detector runs
// it (the network alternating between the two inputs, so each run pays its
// reshape as in a real frame), each part in ms per frame in the table: frame
// preparation of both scales, the network on the 512 and on the 128 input,
// decoding the anchors with suppression, and their sum (compare
// face_stage/detect_720p/engine_threads/1, the whole call).
void StageDetectTable(benchmark::State& state) {
  Package package(1);
  SplitDetector detector;
  if (!InitDetector(state, package, &detector)) return;
  const DetectorHunterParam& p = detector.param();
  const cv_image_t grey = GreyImage(TheFrames().grey);
  const DecodeSizes sizes{kW, kH, kSplitSizes[1][0], kSplitSizes[1][1]};
  double ms[4] = {};  // preparation, network 512, network 128, decoding
  auto lap = [](std::chrono::steady_clock::time_point* t) {
    const auto now = std::chrono::steady_clock::now();
    const double d = std::chrono::duration<double, std::milli>(now - *t).count();
    *t = now;
    return d;
  };
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const std::vector<protector::ShadowBlob> blobs = PrepareScales(p, grey);
    ms[0] += lap(&t);
    benchmark::DoNotOptimize(detector.rpn().Run({blobs[0]}, nullptr, nullptr, false).data());
    ms[1] += lap(&t);
    benchmark::DoNotOptimize(detector.rpn().Run({blobs[1]}, nullptr, nullptr, false).data());
    ms[2] += lap(&t);
    benchmark::DoNotOptimize(DecodeAllInOne(p, detector.rpn(), sizes).size());
    ms[3] += lap(&t);
  }
  const double n = std::max<double>(1.0, static_cast<double>(state.iterations()));
  // The table prints counters in the order of their names: numbered, so
  // that they read in the order the detector runs them.
  state.counters["1_prep"] = ms[0] / n;
  state.counters["2_net512"] = ms[1] / n;
  state.counters["3_net128"] = ms[2] / n;
  state.counters["4_decode"] = ms[3] / n;
  state.counters["5_sum"] = (ms[0] + ms[1] + ms[2] + ms[3]) / n;
}

// Each executor of an engine network timed alone, its fastest of 50
// forwards (on a loaded machine other processes only ever add time), the
// pools held as in a forward; printed slowest first under `title`, with the
// algorithm ("c" after a convolution's: it runs on the calling thread alone,
// "p": on the pool). Returns the sum, or -1 when `model` is not an engine
// network.
double PrintLayers(protector::CaffeModel& model, const std::string& title) {
  auto* mvr = dynamic_cast<protector::CaffeModelMVR*>(&model);
  if (mvr == nullptr || mvr->binding() == nullptr || mvr->binding()->net == nullptr) return -1;
  struct Row {
    std::string name, type, algorithm;
    double ms, sum = 0;
  };
  std::vector<Row> rows;
  const mvr_kernel_context* context = nullptr;
  // Whole forwards first, as a tracker runs its network frame after frame:
  // layers that settle between the pool and the calling thread inside the
  // network do so in the first few.
  for (int r = 0; r < 2 * hpc::mvrwrapper::WaySettle::kRuns + 2; ++r)
    mvr->binding()->net->impl()->forward();
  for (hpc::mvrwrapper::SubNet* s : mvr->binding()->net->impl()->subnets)
    for (hpc::mvrwrapper::Layer* l : s->layers) {
      std::string algorithm = l->param->algorithmText();
      const auto* conv = dynamic_cast<hpc::mvrwrapper::ConvolutionParameterARM*>(l->param);
      const auto* layer = dynamic_cast<hpc::mvrwrapper::ConvolutionARM*>(l);
      if (conv != nullptr && layer != nullptr && conv->context != nullptr && conv->context->threads >= 2)
        algorithm += layer->runningOn() == conv->context ? "p" : "c";
      if (context == nullptr) context = l->param->context;
      // The shapes the layer runs at: the model's own shapes stay in the
      // parameter, while a detector reshapes its net to each scale.
      std::string shape;
      for (auto* t : {l->bottoms.empty() ? nullptr : l->bottoms[0], l->tops.empty() ? nullptr : l->tops[0]})
        if (t != nullptr)
          shape += (shape.empty() ? "" : "->") + std::to_string(t->dim(0)) + "x" + std::to_string(t->dim(1)) + "x" +
                   std::to_string(t->dim(2)) + "x" + std::to_string(t->dim(3));
      algorithm += " " + shape;
      if (conv != nullptr)  // kernel, stride and groups
        algorithm += " k" + std::to_string(conv->kernel_w) + "s" + std::to_string(conv->stride_w) + "g" +
                     std::to_string(conv->group);
      rows.push_back({l->param->name, l->param->type, algorithm, 1e30});
    }
  if (context != nullptr) mvr_kernel_context_hold(context);
  for (int r = 0; r < 50; ++r) {
    size_t i = 0;
    for (hpc::mvrwrapper::SubNet* s : mvr->binding()->net->impl()->subnets)
      for (hpc::mvrwrapper::Executor* e : s->executors) {
        const auto t0 = std::chrono::steady_clock::now();
        e->forward();
        const auto t1 = std::chrono::steady_clock::now();
        rows[i].ms = std::min(rows[i].ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
        rows[i].sum += std::chrono::duration<double, std::milli>(t1 - t0).count();
        ++i;
      }
  }
  if (context != nullptr) mvr_kernel_context_release(context);
  double total = 0;
  std::map<std::string, double> byType;
  double mean = 0;
  for (const Row& r : rows) total += r.ms, byType[r.type] += r.ms, mean += r.sum / 50;
  std::printf("\nmean over the rounds %.3f ms\n", mean);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ms > b.ms; });
  std::printf("\n%s: %.3f ms in %zu layers\n", title.c_str(), total, rows.size());
  for (const auto& t : byType) std::printf("  %-14s %.3f ms\n", t.first.c_str(), t.second);
  for (size_t i = 0; i < rows.size() && i < 100; ++i)
    std::printf("  %-28s %-12s %-30s %.4f ms %.4f\n", rows[i].name.c_str(), rows[i].type.c_str(),
                rows[i].algorithm.c_str(), rows[i].ms, rows[i].sum / 50);
  return total;
}

// The detector network on the 512 (first argument 0) or the 128 (1) input,
// layer by layer, on the second argument's engine threads.
void StageDetectLayers(benchmark::State& state) {
  Package package(static_cast<int>(state.range(1)));
  SplitDetector detector;
  if (!InitDetector(state, package, &detector)) return;
  const cv_image_t grey = GreyImage(TheFrames().grey);
  const protector::ShadowBlob blob =
      PrepareScales(detector.param(), grey)[static_cast<size_t>(state.range(0))];
  detector.rpn().Run({blob}, nullptr, nullptr, false);
  double total = -1;
  for (auto _ : state)
    total = PrintLayers(detector.rpn(), std::string("detector on the ") + (state.range(0) == 0 ? "512" : "128") +
                                            " input, " + std::to_string(state.range(1)) + " engine threads");
  if (total < 0) state.SkipWithError("not an engine network");
  state.counters["layers_ms"] = total;
}

// The alignment network on range(0) engine threads, layer by layer, on a
// patch of the photograph's face.
void StageAlignLayers(benchmark::State& state) {
  Package package(static_cast<int>(state.range(0)));
  std::unique_ptr<protector::CaffeModel> net =
      vizov::TakeNetwork(static_cast<ModelPackage*>(package.Sub("face_align.model")), "align");
  if (net == nullptr) {
    state.SkipWithError("no alignment network");
    return;
  }
  const std::array<int, 4> shape = net->GetInputShape(0);
  protector::ShadowBlob blob(shape[0], shape[1], shape[2], shape[3], sdk_cv::ELEM_F32,
                             protector::ShadowBlob::RESHAPE_ANY, sdk_cv::LAYOUT_NCHW);
  const std::vector<uint8_t>& grey = TheFrames().grey;
  auto* in = static_cast<float*>(blob.data());
  const size_t count = static_cast<size_t>(shape[0]) * shape[1] * shape[2] * shape[3];
  for (size_t i = 0; i < count; ++i) in[i] = (grey[(i * 7919) % grey.size()] - 128.0f) / 64.0f;
  net->Run({blob}, nullptr, nullptr, false);
  double total = -1;
  for (auto _ : state)
    total = PrintLayers(*net, "alignment network on " + std::to_string(state.range(0)) + " engine threads");
  if (total < 0) state.SkipWithError("not an engine network");
  state.counters["layers_ms"] = total;
}

// One tracked alignment: the face re-aligned from its own points.
void StageAlign(benchmark::State& state) {
  Package package(static_cast<int>(state.range(0)));
  ModelPackage* align = static_cast<ModelPackage*>(package.Sub("face_align.model"));
  cv_detector_hunter_t* detector = nullptr;
  cv_common_detection_hunter_create(package.Sub("face_detect.model"), &detector);
  const cv_image_t image = GreyImage(TheFrames().grey);
  cv_detection_result_t* results = nullptr;
  int count = 0;
  cv_common_detection_detect(detector, &image, &results, &count);
  if (count < 1) {
    cv_common_detection_release_result(results);
    cv_common_detection_hunter_destroy(detector);
    state.SkipWithError("no face");
    return;
  }
  const cv_rect_t box = results[0].rect;
  cv_common_detection_release_result(results);
  cv_common_detection_hunter_destroy(detector);
  vizov::AlignerOcclusion aligner(align, 0);
  vizov::landmarks_result face;
  vizov::landmarks_result* faces[] = {&face};
  aligner.AlignBatch(&image, {box}, faces, 0);
  const vizov::landmarks_result start = face;
  for (auto _ : state) {
    face = start;
    aligner.Align(&image, faces, 1);
    benchmark::DoNotOptimize(face.points.data());
  }
}

// One head pose from 106 points.
void StageHeadPose(benchmark::State& state) {
  Package package(static_cast<int>(state.range(0)));
  doveded::PoseBase* pose = nullptr;
  if (cv_common_pose_106_create(package.Sub("face_pose.model"), &pose) != 0) {
    state.SkipWithError("no head pose");
    return;
  }
  // A plausible face: the 106 points of the tracker on the middle frame.
  dovoradad::GXTracker106 tracker(1u << 18, false);
  tracker.addModel(package.model);
  const Frames& frames = TheFrames();
  tracker.track(frames.grey.data(), GX_PIX_FMT_GRAY8, kW, kH, kW, 0, DU_ZADERO_FACE_DETECT);
  const auto* face = static_cast<const du_zadero_face_t*>(tracker.results());
  if (face == nullptr) {
    cv_common_pose_destroy(pose);
    state.SkipWithError("no face");
    return;
  }
  std::vector<float> points(212);
  for (int i = 0; i < 106; ++i) points[2 * i] = face->face106.points_array[i].x, points[2 * i + 1] = face->face106.points_array[i].y;
  float angles[3];
  for (auto _ : state) {
    cv_common_pose_estimate(pose, points.data(), 106, angles);
    benchmark::DoNotOptimize(angles[0]);
  }
  cv_common_pose_destroy(pose);
}

BENCHMARK(TrackerFrames)->Name("face_path/tracker_720p_nv21/engine_threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(TrackerScaling)
    ->Name("face_path/tracker_720p_nv21/interleaved")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HandleFrames)->Name("face_path/handle_720p_nv21")->Unit(benchmark::kMillisecond);
BENCHMARK(StageWorkingImage)->Name("face_stage/working_image_720p")->Unit(benchmark::kMicrosecond);
BENCHMARK(StageDetect)
    ->Name("face_stage/detect_720p/engine_threads/video")
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StageDetectFaceSize)
    ->Name("face_stage/detect_720p_face_size_percent/video")
    ->ArgsProduct({{100, 250, 350}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StageDetectThreeFaces)->Name("face_stage/detect_720p_three_faces/video")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(StageDetectSplit)->Name("face_stage/detect_720p_part")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(StageDetectTable)->Name("face_stage/detect_720p_split_ms")->Unit(benchmark::kMillisecond);
BENCHMARK(StageDetectLayers)
    ->Name("face_stage/detect_720p_layers")
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StageAlign)->Name("face_stage/align_tracked/engine_threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(StageAlignLayers)
    ->Name("face_stage/align_layers/engine_threads")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StageHeadPose)->Name("face_stage/head_pose")->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
