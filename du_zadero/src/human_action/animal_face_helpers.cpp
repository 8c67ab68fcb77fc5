/*
 * Sizes, releases and deep-copies arrays of animal-face records, each owning its key points. A
 * filtered copy first fits the destination to the number of kept records, then fills it slot by
 * slot, and an array that already has the right size is reused.
 */
#include "human_action/animal_face_helpers.h"

#include <cstring>
#include <new>

#include "human_action/result_arrays.h"

namespace dovoradad {

int resize_animal_face_array(int count, gx_animal_face_t** array, int* array_count) {
  if (array == nullptr || array_count == nullptr) return 0;
  if (count < 0) count = 0;
  if (*array_count != count && *array != nullptr) {
    free_animal_face_points(*array, *array_count);
    FreeArray(*array);
  }
  // Relies on FreeArray having nulled the pointer above. A count of 0 allocates nothing and still
  // succeeds.
  if (count > 0 && *array == nullptr) {
    *array = new (std::nothrow) gx_animal_face_t[static_cast<size_t>(count)]();
    if (*array == nullptr) {
      *array_count = 0;
      return 0;
    }
  }
  *array_count = count;
  return 1;
}

void free_animal_face_points(gx_animal_face_t* records, int count) {
  for (int i = 0; records != nullptr && i < count; ++i) FreeArray(records[i].p_key_points);
}

void copy_animal_faces_except(const gx_animal_face_t* src, int n, gx_animal_face_t** dst,
                              int* dst_count, const std::set<int>& excluded) {
  if (dst == nullptr || dst_count == nullptr) return;
  n = UsableCount(src, n);
  // Indices of records that do not exist must not shrink the destination,
  // or the copy would run past it.
  int dropped = 0;
  // With n 3 and excluded {1, 7} only index 1 counts: k is 2, and records 0 and 2 land in slots 0
  // and 1.
  for (int index : excluded) dropped += index >= 0 && index < n ? 1 : 0;
  const int k = n - dropped;
  if (resize_animal_face_array(k, dst, dst_count) == 0 || *dst == nullptr || k <= 0) return;
  int next = 0;
  for (int i = 0; i < n; ++i) {
    if (excluded.count(i) != 0) continue;
    copy_animal_face(src[i], (*dst)[next++]);
  }
}

void copy_animal_face(const gx_animal_face_t& s, gx_animal_face_t& d) {
  gx_pointf_t* points = d.p_key_points;
  // Points that are not there copy as none.
  const int count = UsableCount(s.p_key_points, s.key_points_count);
  CopyArray(points, d.key_points_count, s.p_key_points, count);
  // This overwrites d's pointer with the source's, so the saved one is put back next; otherwise
  // both records would own the same points.
  d = s;
  d.p_key_points = points;
  d.key_points_count = points != nullptr ? count : 0;
}

}  // namespace dovoradad
