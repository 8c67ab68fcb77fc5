// In-place flips: mirror every row (horizontal) or reverse the row order.
// 4:2:0 images flip plane by plane; NV12/NV21 chroma pairs move as two-byte
// pixels so U and V keep their order.
#include <algorithm>
#include <cstring>

#include "CImageRef.h"
#include "internal_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// Each entry point picks a C++ type as wide as one whole pixel and hands the image to FlipPacked,
// or, for 4:2:0 data, calls FlipPlane once per plane. FlipPlane wraps the raw bytes in a view
// without row padding and runs one of the two swap loops on it. Pixels are exchanged inside the
// caller's buffer, so a second flip in the same direction restores the image. The entry points
// assert contiguity before any plane is touched, because the views assume it.
template <typename T>
void flip_vertical(imgbase::CImageRef<T>& view) {
  const size_t rowBytes = static_cast<size_t>(view.Width()) * sizeof(T);
  // The two row indexes close in on each other, so the middle row of an odd height stays put:
  // height 5 swaps 0 with 4 and 1 with 3. Height 0 starts with s at -1 and does nothing.
  for (int r = 0, s = view.Height() - 1; r < s; ++r, --s) {
    std::swap_ranges(view.RowBytes(r), view.RowBytes(r) + rowBytes, view.RowBytes(s));
  }
}

template <typename T>
void flip_horizontal(imgbase::CImageRef<T>& view) {
  const int w = view.Width();
  for (int r = 0; r < view.Height(); ++r) {
    T* row = view.Row(r);
    // Stops at half the width, since going further would swap the pairs back. Width 5 swaps 0 with
    // 4 and 1 with 3. A whole T moves at a time, so the channel order inside a pixel is kept.
    for (int k = 0; k < w / 2; ++k) std::swap(row[k], row[w - 1 - k]);
  }
}

template <typename T>
void FlipPlane(uint8_t* data, int width, int height, bool horizontal) {
  // The stride is derived from the width alone, so a 640 pixel row of a three-byte type is taken
  // to be exactly 1920 bytes.
  imgbase::CImageRef<T> view(data, width, height, width * static_cast<int>(sizeof(T)));
  if (horizontal) flip_horizontal(view);
  else flip_vertical(view);
}

template <typename T>
void FlipPacked(IMat& in, bool horizontal) {
  DZ_ASSERT(in.Contiguous());
  for (int i = 0; i < in.Number(); ++i) FlipPlane<T>(in.ImageData(i), in.Cols(), in.Rows(), horizontal);
}

}  // namespace

void internal_cpu_flip_gray8(IMat& in, bool horizontal, const Context&) {
  FlipPacked<unsigned char>(in, horizontal);
}

void internal_cpu_flip_u16(IMat& in, bool horizontal, const Context&) {
  FlipPacked<unsigned short>(in, horizontal);
}

// Also registered for RGB24: pixels move whole, so the BGR type only supplies the size.
void internal_cpu_flip_u8c3(IMat& in, bool horizontal, const Context&) {
  FlipPacked<imgbase::Pixel_BGR_888>(in, horizontal);
}

void internal_cpu_flip_u8c4(IMat& in, bool horizontal, const Context&) {
  FlipPacked<imgbase::Pixel_BGRA_8888>(in, horizontal);
}

void internal_cpu_flip_grayf32(IMat& in, bool horizontal, const Context&) {
  FlipPacked<float>(in, horizontal);
}

void internal_cpu_flip_yuv420sp(IMat& in, bool horizontal, const Context&) {
  // Odd sizes would be cut short by the halved chroma dimensions below.
  DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0);
  DZ_ASSERT(in.Contiguous());
  const int R = in.Rows(), C = in.Cols();
  for (int i = 0; i < in.Number(); ++i) {
    uint8_t* img = in.ImageData(i);
    FlipPlane<unsigned char>(img, C, R, horizontal);
    // The chroma plane follows R * C luma bytes. With 4 rows and 6 columns it starts at byte 24
    // and holds 2 rows of 3 pairs.
    FlipPlane<unsigned short>(img + static_cast<size_t>(R) * C, C / 2, R / 2, horizontal);
  }
}

void internal_cpu_flip_yuv420p(IMat& in, bool horizontal, const Context&) {
  DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0);
  DZ_ASSERT(in.Contiguous());
  const int R = in.Rows(), C = in.Cols();
  // Each chroma plane has a quarter of the luma bytes. With 4 rows and 6 columns y is 24 and q is
  // 6, so the chroma planes start at bytes 24 and 30.
  const size_t y = static_cast<size_t>(R) * C, q = y / 4;
  for (int i = 0; i < in.Number(); ++i) {
    uint8_t* img = in.ImageData(i);
    FlipPlane<unsigned char>(img, C, R, horizontal);
    FlipPlane<unsigned char>(img + y, C / 2, R / 2, horizontal);
    FlipPlane<unsigned char>(img + y + q, C / 2, R / 2, horizontal);
  }
}

}  // namespace sdk_cv
