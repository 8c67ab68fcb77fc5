// Descriptor builders for the parameter and shape tests.
#pragma once

#include <cstdint>
#include <vector>

#include "mvr_tensor_desc.h"

// The braces zero the descriptor before init fills it.
inline mvr_tensor_desc desc4(uint64_t w, uint64_t h, uint64_t c, uint64_t n, uint32_t type = MVR_FLOAT32) {
  mvr_tensor_desc d{};
  mvr_tensor_desc_init_4d(type, w, h, c, n, &d);
  return d;
}

// The rank is the length of the list, so {5, 12} describes a two-dimensional tensor.
inline mvr_tensor_desc desc_nd(std::vector<uint64_t> dims, uint32_t type = MVR_FLOAT32) {
  mvr_tensor_desc d{};
  mvr_tensor_desc_init_packed(type, dims.size(), dims.data(), &d);
  return d;
}

// Takes only the first ndims entries, so unused slots of a six-entry array stay out of
// comparisons.
inline std::vector<size_t> dims_of(size_t ndims, const size_t* dims) { return std::vector<size_t>(dims, dims + ndims); }
