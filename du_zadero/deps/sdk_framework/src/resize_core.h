// Internal entry points of the resize family: explicit channel count and byte
// row steps, so packed, strided and view callers share one implementation.
#pragma once

#include <cstddef>
#include <type_traits>

namespace imgbase {
namespace resize_detail {

// Image described by base pointer, size, byte step between rows.
template <typename T>
struct Plane {
  T* data;
  int w, h;
  size_t step;
  T* row(int r) const {
    using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(data) + r * step);
  }
};

// `native` false keeps to the per-pixel code (the reference of the native
// blocks, which give the same bytes).
template <typename T>
void bilinear(const Plane<const T>& src, const Plane<T>& dst, int cn, bool areaCoefs,
              bool native);
template <typename T>
void area(const Plane<const T>& src, const Plane<T>& dst, int cn, bool native);

// Row-by-row copy of w * cn elements per row (equal sizes).
template <typename T>
void copyRows(const Plane<const T>& src, const Plane<T>& dst, int cn);

}  // namespace resize_detail
}  // namespace imgbase
