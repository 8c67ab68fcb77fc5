/*
 * Copies a model's result vectors into plain arrays and hands them to a C landmark record, which
 * owns them from then on.
 */
#include "face_records.h"

#include <algorithm>
#include <new>

namespace vizov {

namespace {

// The array is zeroed before the copy, so data shorter than size leaves zeros behind it and longer
// data is cut.
template <typename T>
std::unique_ptr<T[]> CopyOf(const T* data, size_t n, size_t size) {
  if (size == 0) return nullptr;
  std::unique_ptr<T[]> copy(new T[size]());
  std::copy(data, data + std::min(n, size), copy.get());
  return copy;
}

}  // namespace

void FillRecord(const RecordContents& contents, cv_landmarks_t* out) {
  // Whole points only: 7 floats give count 2 and the last float is dropped.
  const size_t count = contents.xyz.size() / 3;
  std::unique_ptr<float[]> points = CopyOf(contents.xyz.data(), count * 3, count * 3);
  std::unique_ptr<uint8_t[]> flags;
  if (!contents.flags.empty()) flags = CopyOf(contents.flags.data(), contents.flags.size(), count);
  std::unique_ptr<float[]> per_point =
      CopyOf(contents.per_point.data(), contents.per_point.size(), contents.per_point.size());
  *out = cv_landmarks_t{};
  out->points = points.release();
  out->occlusion = reinterpret_cast<decltype(out->occlusion)>(flags.release());
  out->point_count = static_cast<int>(count);
  out->score = contents.score;
  out->label_score = contents.second_score;
  out->point_values = per_point.release();
}

}  // namespace vizov
