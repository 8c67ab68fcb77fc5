#include "cv_common_alignment.h"

#include <memory>
#include <utility>
#include <vector>

#include "aligner_image.h"
#include "imgproc/cv_common_guard.h"
#include "landmark_records.h"
#include "vizov/Common/AlignerBase.h"

namespace {

using vizov::AlignerBase;
using vizov::landmarks_result;

// An operation the aligner does not offer answers CV_E_UNIMPLEMENTED; every
// other exception its guard code.
template <typename F>
int Guarded(const char* what, F&& body) {
  return cv_common_guarded(what, [&]() -> int {
    try {
      return body();
    } catch (const vizov::unimplement& e) {
      DZ_LOGE("%s: %s", what, e.what());
      return CV_E_UNIMPLEMENTED;
    }
  });
}

// Prepares the frame, lets `align` fill the results on it and hands them out
// as records.
template <typename F>
int AlignAndConvert(AlignerBase* aligner, const cv_image_t* frame,
                    std::vector<landmarks_result> results, cv_landmarks_t** out, F&& align) {
  vizov::AlignerImage work;
  const int code = vizov::prepare_aligner_image(frame, aligner->GetSupportedFormats(), &work);
  if (code != CV_OK) return code;
  std::vector<landmarks_result*> pointers;
  pointers.reserve(results.size());
  for (landmarks_result& r : results) pointers.push_back(&r);
  align(work.image, pointers.data());
  *out = vizov::convert_landmarks_results(results);
  return CV_OK;
}

int GetCount(AlignerBase* handle, int* out, const char* what, int (AlignerBase::*get)()) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (out == nullptr) return CV_E_INVALIDARG;
  return Guarded(what, [&] {
    *out = (handle->*get)();
    return CV_OK;
  });
}

bool FrameUsable(const cv_image_t* frame) { return frame != nullptr && frame->data != nullptr; }

}  // namespace

extern "C" {

void cv_common_alignment_destroy(vizov::AlignerBase* handle) {
  Guarded("cv_common_alignment_destroy", [&] {
    delete handle;
    return CV_OK;
  });
}

int cv_common_alignment_get_point_count(vizov::AlignerBase* handle, int* out) {
  return GetCount(handle, out, "cv_common_alignment_get_point_count",
                  &AlignerBase::GetAlignmentPointCount);
}

int cv_common_alignment_get_output_point_count(vizov::AlignerBase* handle, int* out) {
  return GetCount(handle, out, "cv_common_alignment_get_output_point_count",
                  &AlignerBase::GetOutputPointCount);
}

int cv_common_alignment_get_reference_points(vizov::AlignerBase* handle, cv_landmarks_t** out) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (out == nullptr) return CV_E_INVALIDARG;
  return Guarded("cv_common_alignment_get_reference_points", [&] {
    const std::vector<imgbase::Point2f> mean = handle->GetMeanPose();
    std::unique_ptr<float[]> points;
    if (!mean.empty()) points.reset(new float[3 * mean.size()]);
    for (size_t i = 0; i < mean.size(); ++i) {
      points[3 * i] = mean[i].x;
      points[3 * i + 1] = mean[i].y;
      points[3 * i + 2] = 0.f;
    }
    // An array of one record, released like the align results.
    cv_landmarks_t* record = new cv_landmarks_t[1]();
    record->point_count = static_cast<int>(mean.size());
    record->points = points.release();
    *out = record;
    return CV_OK;
  });
}

int cv_common_alignment_align_by_rect(vizov::AlignerBase* handle, const cv_image_t* frame,
                                      const cv_rect_t* rects, int count, int rotation,
                                      cv_landmarks_t** out) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(frame) || out == nullptr || rects == nullptr || count <= 0)
    return CV_E_INVALIDARG;
  return Guarded("cv_common_alignment_align_by_rect", [&] {
    const size_t n = static_cast<size_t>(count);
    const std::vector<cv_rect_t> list(rects, rects + n);
    return AlignAndConvert(handle, frame, std::vector<landmarks_result>(n), out,
                           [&](const cv_image_t* image, landmarks_result** results) {
                             handle->AlignBatch(image, list, results, rotation);
                           });
  });
}

int cv_common_alignment_align_by_rotated_rect(vizov::AlignerBase* handle, const cv_image_t* frame,
                                              const cv_rect_t* rects, const int* degrees,
                                              int count, cv_landmarks_t** out) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(frame) || out == nullptr || rects == nullptr || degrees == nullptr ||
      count <= 0)
    return CV_E_INVALIDARG;
  return Guarded("cv_common_alignment_align_by_rotated_rect", [&] {
    const size_t n = static_cast<size_t>(count);
    const std::vector<cv_rect_t> list(rects, rects + n);
    const std::vector<float> angles(degrees, degrees + n);
    return AlignAndConvert(handle, frame, std::vector<landmarks_result>(n), out,
                           [&](const cv_image_t* image, landmarks_result** results) {
                             handle->AlignRects(image, list, angles, results);
                           });
  });
}

int cv_common_alignment_align_by_pose(vizov::AlignerBase* handle, const cv_image_t* frame,
                                      const cv_landmarks_t* previous, int count,
                                      cv_landmarks_t** out) {
  if (handle == nullptr) return CV_E_HANDLE;
  if (!FrameUsable(frame) || previous == nullptr || out == nullptr || count <= 0 ||
      previous[0].point_count <= 0 || previous[0].points == nullptr)
    return CV_E_INVALIDARG;
  const size_t n = static_cast<size_t>(count);
  for (size_t i = 0; i < n; ++i) {
    if (!vizov::landmarks_record_is_complete(previous[i])) return CV_E_INVALIDARG;
  }
  return Guarded("cv_common_alignment_align_by_pose", [&] {
    std::vector<landmarks_result> seeds;
    seeds.reserve(n);
    for (size_t i = 0; i < n; ++i) seeds.push_back(vizov::seed_from_landmarks_record(previous[i]));
    return AlignAndConvert(handle, frame, std::move(seeds), out,
                           [&](const cv_image_t* image, landmarks_result** results) {
                             handle->Align(image, results, count);
                           });
  });
}

void cv_common_alignment_release_result(cv_landmarks_t* results, int count) {
  if (results == nullptr) return;
  for (int i = 0; i < count; ++i) vizov::release_landmarks_record(results[i]);
  delete[] results;
}

}  // extern "C"
