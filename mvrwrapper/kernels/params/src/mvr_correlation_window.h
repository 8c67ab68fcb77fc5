// The search window both correlation families describe the same way: pad,
// kernel size, the two strides and the largest displacement.
#pragma once

#include <cstddef>

#include "mvr_param_util.h"

namespace mvr_param {

template <class P>
void put_window(const P* p, size_t* pad, size_t* kernel_size, size_t* stride_1, size_t* stride_2,
                size_t* max_displacement) {
  put(pad, p->pad);
  put(kernel_size, p->kernel_size);
  put(stride_1, p->stride_1);
  put(stride_2, p->stride_2);
  put(max_displacement, p->max_displacement);
}

// A window the kernels can walk: both strides set, something to search, and
// an odd kernel so it has a centre.
template <class P>
bool window_walkable(const P* p) {
  return p->stride_1 != 0 && p->stride_2 != 0 && p->max_displacement != 0 && p->kernel_size % 2 != 0;
}

// Only the two known comparison types.
template <class P>
bool known_correlation_type(const P* p) {
  return p->correlation_type >= 0 && p->correlation_type < 2;
}

}  // namespace mvr_param
