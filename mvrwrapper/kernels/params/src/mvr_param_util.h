// Helpers shared by the parameter-object families: the common create,
// destroy and copy behaviour, descriptor comparisons and shape writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mvr_data_type.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"

namespace mvr_param {

// Zeroed record with the family's defaults applied by the caller.
template <class T>
mvr_status create(T** out, T** made) {
  if (out == nullptr) return MVR_INVALID_ARGUMENTS;
  T* p = static_cast<T*>(std::calloc(1, sizeof(T)));
  if (p == nullptr) return MVR_FAILED_ALLOCATION;
  *made = p;
  *out = p;
  return MVR_SUCCESS;
}

template <class T>
mvr_status create(T** out) {
  T* made;
  return create(out, &made);
}

template <class T>
mvr_status destroy(T* p, bool null_allowed) {
  if (p == nullptr) return null_allowed ? MVR_SUCCESS : MVR_INVALID_ARGUMENTS;
  std::free(p);
  return MVR_SUCCESS;
}

template <class T>
mvr_status copy(const T* src, T* dst) {
  if (src == nullptr || dst == nullptr) return MVR_INVALID_ARGUMENTS;
  *dst = *src;
  return MVR_SUCCESS;
}

template <class T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

inline bool is4d(const mvr_tensor_desc* d) { return d->ndims == 4; }

inline bool same_dims4(const mvr_tensor_desc* a, const mvr_tensor_desc* b) {
  for (int i = 0; i < 4; ++i)
    if (a->dims[i] != b->dims[i]) return false;
  return true;
}

// Equal data types, dims counts, element counts and dims (dims[0..3]).
inline bool same_shape(const mvr_tensor_desc* a, const mvr_tensor_desc* b) {
  return a->data_type == b->data_type && a->ndims == b->ndims && a->count == b->count && same_dims4(a, b);
}

inline bool float_set(const mvr_tensor_desc* d) { return mvr_data_type_in_float_set(d->data_type) != 0; }
inline bool byte_or_float_set(const mvr_tensor_desc* d) {
  return mvr_data_type_in_byte_or_float_set(d->data_type) != 0;
}
inline bool general_set(const mvr_tensor_desc* d) { return mvr_data_type_in_general_set(d->data_type) != 0; }
inline bool f32_or_111(const mvr_tensor_desc* d) { return mvr_data_type_is_f32_or_111(d->data_type) != 0; }

inline mvr_status rule(bool ok, mvr_status failure = MVR_INVALID_ARGUMENTS) {
  return ok ? MVR_SUCCESS : failure;
}

// Power and EXP: the output keeps W, H and N and the element count.
inline mvr_status same_planes(const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in->data_type != out->data_type || in->ndims != out->ndims || in->count != out->count)
    return MVR_INVALID_ARGUMENTS;
  return rule(in->dims[0] == out->dims[0] && in->dims[1] == out->dims[1] && in->dims[3] == out->dims[3]);
}

// Writes a shape; with skip_null a null out pointer is skipped, otherwise the
// caller has refused null pointers already.
inline void write_shape(size_t* ndims, size_t* dims, size_t n, const size_t* values) {
  if (ndims != nullptr) *ndims = n;
  if (dims != nullptr)
    for (size_t i = 0; i < n; ++i) dims[i] = values[i];
}

}  // namespace mvr_param
