#include "landmark_records.h"

#include <algorithm>
#include <memory>

#include "cv_common_exception.h"
#include "dz/assert.h"

namespace vizov {

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

template <typename T>
std::unique_ptr<T[]> CopyArray(const T* src, size_t n) {
  if (n == 0) return nullptr;
  std::unique_ptr<T[]> out(new T[n]);
  std::copy(src, src + n, out.get());
  return out;
}

std::unique_ptr<float[]> CopyPoints(const std::vector<landmark_point>& points) {
  return CopyArray(reinterpret_cast<const float*>(points.data()), 3 * points.size());
}

std::vector<landmark_point> PointsFrom(const float* xyz, int count) {
  std::vector<landmark_point> out;
  if (xyz == nullptr || count <= 0) return out;
  out.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < out.size(); ++i) out[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  return out;
}

}  // namespace

void fill_landmarks_record(const landmarks_result& result, EmptyTransform empty,
                           cv_landmarks_t* record) {
  const size_t n = result.points.size();
  DZ_CHECK_THROW(result.occlusion.empty() || result.occlusion.size() == n,
                 CV_Common_Exception("lm[i].occlusion.size() == point_count", -4));
  auto extra = std::make_unique<cv_landmarks_extra_t>();
  if (result.matrix.size() >= 9) {
    std::copy(result.matrix.begin(), result.matrix.begin() + 9, extra->transform);
  } else if (empty == EmptyTransform::kIdentity) {
    std::copy(kIdentity, kIdentity + 9, extra->transform);
  } else {
    std::fill(extra->transform, extra->transform + 9, 0.f);
  }
  std::unique_ptr<float[]> extra_points = CopyPoints(result.extra_points);
  extra->extra_point_count = static_cast<int>(result.extra_points.size());
  extra->extra_value = result.input_width;
  extra->extra_floats[0] = result.eye_score_1;
  extra->extra_floats[1] = result.eye_score_2;
  extra->extra_floats[2] = result.mouth_score;

  std::unique_ptr<float[]> points = CopyPoints(result.points);
  std::unique_ptr<unsigned char[]> occlusion = CopyArray(result.occlusion.data(), result.occlusion.size());
  // One value per point; a shorter list leaves the rest 0.
  std::unique_ptr<float[]> values;
  if (!result.point_scores.empty() && n > 0) {
    values.reset(new float[n]());
    std::copy_n(result.point_scores.begin(), std::min(n, result.point_scores.size()), values.get());
  }

  *record = cv_landmarks_t{};
  record->point_count = static_cast<int>(n);
  record->label = result.aux1;
  record->score = result.score;
  record->label_score = result.aux2;
  record->value0 = result.aux3;
  record->value1 = result.aux4;
  extra->extra_points = extra_points.release();
  record->extra = extra.release();
  record->points = points.release();
  record->occlusion = occlusion.release();
  record->point_values = values.release();
}

cv_landmarks_t* convert_landmarks_results(const std::vector<landmarks_result>& results) {
  if (results.empty()) return nullptr;
  const size_t n = results.size();
  std::unique_ptr<cv_landmarks_t[]> records(new cv_landmarks_t[n]());
  size_t done = 0;
  try {
    for (; done < n; ++done)
      fill_landmarks_record(results[done], EmptyTransform::kIdentity, &records[done]);
  } catch (...) {
    for (size_t i = 0; i < done; ++i) release_landmarks_record(records[i]);
    throw;
  }
  return records.release();
}

void release_landmarks_record(cv_landmarks_t& record) {
  delete[] record.points;
  delete[] record.occlusion;
  if (record.extra != nullptr) delete[] record.extra->extra_points;
  delete record.extra;
  delete[] record.point_values;
  record.points = nullptr;
  record.occlusion = nullptr;
  record.extra = nullptr;
  record.point_values = nullptr;
}

bool landmarks_record_is_complete(const cv_landmarks_t& record) {
  if (record.point_count < 0 || (record.point_count > 0 && record.points == nullptr)) return false;
  const cv_landmarks_extra_t* extra = record.extra;
  if (extra == nullptr) return true;
  return extra->extra_point_count >= 0 &&
         (extra->extra_point_count == 0 || extra->extra_points != nullptr);
}

landmarks_result seed_from_landmarks_record(const cv_landmarks_t& record) {
  landmarks_result seed;
  seed.points = PointsFrom(record.points, record.point_count);
  for (landmark_point& p : seed.points) p.z = 0.f;
  if (record.occlusion != nullptr && !seed.points.empty())
    seed.occlusion.assign(record.occlusion, record.occlusion + seed.points.size());
  const float* m = record.extra != nullptr ? record.extra->transform : kIdentity;
  seed.matrix.assign(m, m + 9);
  return seed;
}

landmarks_result result_from_landmarks_record(const cv_landmarks_t& record) {
  landmarks_result r;
  r.aux1 = record.label;
  r.score = record.score;
  r.aux2 = record.label_score;
  r.aux3 = record.value0;
  r.aux4 = record.value1;
  r.points = PointsFrom(record.points, record.point_count);
  const size_t n = r.points.size();
  if (record.occlusion != nullptr && n > 0) r.occlusion.assign(record.occlusion, record.occlusion + n);
  if (record.point_values != nullptr && n > 0)
    r.point_scores.assign(record.point_values, record.point_values + n);
  const cv_landmarks_extra_t* extra = record.extra;
  if (extra == nullptr) return r;
  r.input_width = extra->extra_value;
  r.eye_score_1 = extra->extra_floats[0];
  r.eye_score_2 = extra->extra_floats[1];
  r.extra_points = PointsFrom(extra->extra_points, extra->extra_point_count);
  r.matrix.assign(extra->transform, extra->transform + 9);
  return r;
}

}  // namespace vizov
