// Shared pieces of the portable engine's implementations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dz/assert.h"
#include "imat/imat.h"

namespace sdk_cv {
namespace internal_cpu {

// Bytes of one pixel as the format defines it. The row step may be larger
// (padded rows), so it never stands in for the pixel size.
inline int PixelBytes(const IMat& m) {
  return FormatChannels(m.Format()) * static_cast<int>(ElementSize(FormatElementType(m.Format())));
}

// Bytes from one row to the next of a packed (non-planar) image.
inline ptrdiff_t RowStep(const IMat& m) { return m.Steps()[1]; }

inline size_t PixelCount(const IMat& m) {
  return static_cast<size_t>(m.Rows()) * static_cast<size_t>(m.Cols());
}

}  // namespace internal_cpu
}  // namespace sdk_cv
