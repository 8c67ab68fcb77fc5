#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <vector>

#include "FastCropFace.h"
#include "compact_track/TrackerAlignment.h"
#include "dz_bench.h"
#include "landmark_records.h"

namespace {

using sdk_cv::IMat;
using vizov::CropTransform;
using vizov::landmarks_result;

constexpr int kW = 1280, kH = 720, kPatch = 112;

struct Frame {
  std::vector<uint8_t> rgb;
  IMat image;
  cv::Mat mat;
  Frame() : rgb(static_cast<size_t>(kW) * kH * 3) {
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 7 + i / 3841) & 255);
    image = IMat(sdk_cv::DEV_CPU, 1, kH, kW, sdk_cv::PIX_FMT_RGB24, rgb.data());
    mat = cv::Mat(kH, kW, CV_8UC3, rgb.data());
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

const cv_rect_t kRect = {500, 200, 740, 440};

// warpAffine (inverse map, constant 127) + RGB to BGR + planes + statistics
// and the normalisation, with the matrix our crop computed.
void PeerPatch(benchmark::State& state, const CropTransform& t) {
  Frame& f = TheFrame();
  const cv::Mat m = (cv::Mat_<float>(2, 3) << t.patch_to_image[0], t.patch_to_image[1],
                     t.patch_to_image[2], t.patch_to_image[3], t.patch_to_image[4],
                     t.patch_to_image[5]);
  cv::Mat warped, bgr;
  std::vector<cv::Mat> planes;
  std::vector<float> out(3 * kPatch * kPatch);
  for (auto _ : state) {
    cv::warpAffine(f.mat, warped, m, cv::Size(kPatch, kPatch),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar(127, 127, 127));
    cv::cvtColor(warped, bgr, cv::COLOR_RGB2BGR);
    cv::split(bgr, planes);
    for (int c = 0; c < 3; ++c) {
      cv::Scalar mean, dev;
      cv::meanStdDev(planes[c], mean, dev);
      cv::Mat dst(kPatch, kPatch, CV_32F, out.data() + c * kPatch * kPatch);
      planes[c].convertTo(dst, CV_32F, 1.0 / (dev[0] + 1e-6), -mean[0] / (dev[0] + 1e-6));
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void RectOurs(benchmark::State& state) {
  std::vector<float> patch(3 * kPatch * kPatch);
  CropTransform t;
  for (auto _ : state) {
    vizov::crop_patch_by_rect(TheFrame().image, kRect, kPatch, kPatch, CV_PIX_FMT_BGR888,
                              patch.data(), t, 0.1f, 0);
    benchmark::DoNotOptimize(patch.data());
  }
}
void RectPeer(benchmark::State& state) {
  std::vector<float> patch(3 * kPatch * kPatch);
  CropTransform t;
  vizov::crop_patch_by_rect(TheFrame().image, kRect, kPatch, kPatch, CV_PIX_FMT_BGR888,
                            patch.data(), t, 0.1f, 0);
  PeerPatch(state, t);
}
DZ_BENCH_PAIR("crop 112x112 BGR from 720p RGB, rect", RectOurs, RectPeer);

void RotatedOurs(benchmark::State& state) {
  std::vector<float> patch(3 * kPatch * kPatch);
  CropTransform t;
  for (auto _ : state) {
    vizov::crop_patch_by_rotated_rect(TheFrame().image, kRect, kPatch, kPatch, CV_PIX_FMT_BGR888,
                                      patch.data(), t, 25.f, 0.1f);
    benchmark::DoNotOptimize(patch.data());
  }
}
void RotatedPeer(benchmark::State& state) {
  std::vector<float> patch(3 * kPatch * kPatch);
  CropTransform t;
  vizov::crop_patch_by_rotated_rect(TheFrame().image, kRect, kPatch, kPatch, CV_PIX_FMT_BGR888,
                                    patch.data(), t, 25.f, 0.1f);
  PeerPatch(state, t);
}
DZ_BENCH_PAIR("crop 112x112 BGR from 720p RGB, rotated rect", RotatedOurs, RotatedPeer);

std::vector<std::vector<imgbase::Point3f>> Landmarks() {
  return {{{560, 280, 0}, {680, 280, 0}, {620, 340, 0}, {580, 390, 0}, {660, 390, 0}}};
}
const std::vector<imgbase::Point2f> kReferences = {
    {38, 45}, {74, 45}, {56, 66}, {42, 86}, {70, 86}};

void LandmarksOurs(benchmark::State& state) {
  const auto sets = Landmarks();
  CropTransform t;
  for (auto _ : state) {
    std::unique_ptr<float[]> p(vizov::crop_patches_by_landmarks(
        TheFrame().image, sets, kReferences, kPatch, kPatch, CV_PIX_FMT_BGR888, &t, true, 0.f));
    benchmark::DoNotOptimize(p.get());
  }
}
void LandmarksPeer(benchmark::State& state) {
  CropTransform t;
  delete[] vizov::crop_patches_by_landmarks(TheFrame().image, Landmarks(), kReferences, kPatch,
                                            kPatch, CV_PIX_FMT_BGR888, &t, true, 0.f);
  PeerPatch(state, t);
}
DZ_BENCH_PAIR("crop 112x112 BGR from 720p RGB, landmarks", LandmarksOurs, LandmarksPeer);

// An aligner that keeps every result as it is.
class IdleAligner : public vizov::AlignerBase {
 public:
  void AlignBatch(const cv_image_t*, const std::vector<cv_rect_t>&, landmarks_result**,
                  int) override {}
  void Align(const cv_image_t*, landmarks_result**, int) override {}
  int GetAlignmentPointCount() override { return 106; }
  float GetAlignThreshold() override { return 0.5f; }
};

landmarks_result Face(int index) {
  landmarks_result r;
  r.score = 0.9f;
  r.points.resize(106);
  for (int i = 0; i < 106; ++i)
    r.points[i] = {static_cast<float>(index * 40 + i % 30), static_cast<float>(i / 3), 0.f};
  r.occlusion.assign(106, 1);
  r.point_scores.assign(106, 0.5f);
  r.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  return r;
}

// Track with n targets: choosing, the batched call, scores, rects from 106
// points (the default geometry) and duplicate removal.
void TrackOverhead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  cv_image_t* frame = nullptr;
  cv_image_allocate(kW, kH, CV_PIX_FMT_GRAY8, &frame);
  vizov::TrackerBasedAligner tracker(std::make_shared<IdleAligner>());
  vizov::tracked_target_list<cv_detection_result_t, landmarks_result> list(n);
  for (int i = 0; i < n; ++i) {
    list[i].id = i;
    list[i].result = Face(i);
  }
  tracker.SetTargets(list, nullptr);
  for (auto _ : state) tracker.Track(frame);
  if (tracker.GetTargetCount() != n) state.SkipWithError("targets were dropped");
  cv_image_release(frame);
}
BENCHMARK(TrackOverhead)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);

// 32 targets of 106 points into C records and back out.
void RecordsOurs(benchmark::State& state) {
  std::vector<landmarks_result> faces;
  for (int i = 0; i < 32; ++i) faces.push_back(Face(i));
  for (auto _ : state) {
    std::vector<cv_landmarks_t> records(32);
    for (int i = 0; i < 32; ++i)
      vizov::fill_landmarks_record(faces[i], vizov::EmptyTransform::kZeros, &records[i]);
    benchmark::DoNotOptimize(records.data());
    for (cv_landmarks_t& r : records) vizov::release_landmarks_record(r);
  }
}
// The same bytes copied into arrays allocated the same way.
void RecordsPeer(benchmark::State& state) {
  std::vector<landmarks_result> faces;
  for (int i = 0; i < 32; ++i) faces.push_back(Face(i));
  for (auto _ : state) {
    for (const landmarks_result& f : faces) {
      float* p = new float[3 * f.points.size()];
      std::memcpy(p, f.points.data(), sizeof(float) * 3 * f.points.size());
      unsigned char* o = new unsigned char[f.occlusion.size()];
      std::memcpy(o, f.occlusion.data(), f.occlusion.size());
      float* v = new float[f.point_scores.size()];
      std::memcpy(v, f.point_scores.data(), sizeof(float) * f.point_scores.size());
      auto* e = new cv_landmarks_extra_t();
      benchmark::DoNotOptimize(p);
      delete[] p;
      delete[] o;
      delete[] v;
      delete e;
    }
  }
}
DZ_BENCH_PAIR("records 32 x 106 points", RecordsOurs, RecordsPeer);

}  // namespace
