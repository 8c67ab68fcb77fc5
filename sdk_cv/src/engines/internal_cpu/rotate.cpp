// Rotation by quarter turns clockwise. Packed formats move whole pixels (the
// format's size) through both images' row steps; 4:2:0 images turn plane by
// plane, NV12/NV21 chroma pairs as two-byte units.
#include <cstring>

#include "internal_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// With N known at compile time the copy can become a plain load and store, which matters because
// it runs once per pixel.
template <size_t N>
inline void CopyUnit(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, N);
}

// W x H pixels of `pixel` bytes; rows of the source and destination are
// srcStep and dstStep bytes apart.
template <size_t N>
void RotateUnits(const uint8_t* src, ptrdiff_t srcStep, int W, int H, uint8_t* dst,
                 ptrdiff_t dstStep, size_t pixel, int degree) {
  // N is the pixel size when it is nonzero, and N = 0 means the size is known only at run time. A
  // nonzero N must equal `pixel`, since the destination pointer advances by `pixel` whichever
  // branch copies.
  auto copy = [&](uint8_t* d, const uint8_t* s) {
    if (N != 0) CopyUnit<N>(d, s);
    else std::memcpy(d, s, pixel);
  };
  auto at = [&](int r, int c) { return src + r * srcStep + static_cast<ptrdiff_t>(c) * pixel; };
  switch (degree) {
    // Rows are copied whole, but only pixel * W bytes of each, so padding in the destination keeps
    // its content.
    case 0:
      for (int r = 0; r < H; ++r) std::memcpy(dst + r * dstStep, at(r, 0), pixel * W);
      break;
    // The output has W rows of H pixels. With W = 3 and H = 2, the rows abc / def become da / eb /
    // fc: the first output pixel is source (1, 0), which is d.
    case 90:  // destination (r, c) = source (H - 1 - c, r)
      for (int r = 0; r < W; ++r) {
        uint8_t* d = dst + r * dstStep;
        for (int c = 0; c < H; ++c, d += pixel) copy(d, at(H - 1 - c, r));
      }
      break;
    // Size is unchanged while rows and columns both run backwards: abc / def becomes fed / cba.
    case 180:
      for (int r = 0; r < H; ++r) {
        uint8_t* d = dst + r * dstStep;
        for (int c = 0; c < W; ++c, d += pixel) copy(d, at(H - 1 - r, W - 1 - c));
      }
      break;
    // Reads source columns from the right: abc / def becomes cf / be / ad.
    case 270:  // destination (r, c) = source (c, W - 1 - r)
      for (int r = 0; r < W; ++r) {
        uint8_t* d = dst + r * dstStep;
        for (int c = 0; c < H; ++c, d += pixel) copy(d, at(c, W - 1 - r));
      }
      break;
    default:
      DZ_ASSERT(!"Unsupported rotate degree");
  }
}

void rotate_plane(const uint8_t* src, ptrdiff_t srcStep, int width, int height, uint8_t* dst,
                  ptrdiff_t dstStep, size_t pixel, int degree) {
  // An empty plane has nothing to move, but the angle is still validated here because the switch
  // that normally refuses a bad one is not reached.
  if (width <= 0 || height <= 0 || pixel == 0) {
    if (degree != 0 && degree != 90 && degree != 180 && degree != 270) {
      DZ_ASSERT(!"Unsupported rotate degree");
    }
    return;
  }
  // Sizes 1 to 4 get a fixed-size copy; others, such as a 6-byte pixel, use the run-time length.
  switch (pixel) {
    case 1: RotateUnits<1>(src, srcStep, width, height, dst, dstStep, pixel, degree); break;
    case 2: RotateUnits<2>(src, srcStep, width, height, dst, dstStep, pixel, degree); break;
    case 3: RotateUnits<3>(src, srcStep, width, height, dst, dstStep, pixel, degree); break;
    case 4: RotateUnits<4>(src, srcStep, width, height, dst, dstStep, pixel, degree); break;
    default: RotateUnits<0>(src, srcStep, width, height, dst, dstStep, pixel, degree); break;
  }
}

// Width and height are taken from the input alone, so the output must already have them exchanged
// for 90 and 270 degrees.
void RotatePacked(const IMat& in, int degree, IMat& out) {
  const size_t pixel = static_cast<size_t>(internal_cpu::PixelBytes(in));
  for (int i = 0; i < in.Number(); ++i) {
    rotate_plane(in.ImageData(i), internal_cpu::RowStep(in), in.Cols(), in.Rows(),
                 out.ImageData(i), internal_cpu::RowStep(out), pixel, degree);
  }
}

// Packed destination rows of a rotated W x H plane.
ptrdiff_t TurnedWidth(int W, int H, int degree) { return (degree == 90 || degree == 270) ? H : W; }

}  // namespace

// The 8-bit, 16-bit and float versions share one body: rotation moves bytes without interpreting
// them, and the pixel size comes from the image.
void internal_cpu_rotate_u8(const IMat& in, int degree, IMat& out, const Context&) {
  RotatePacked(in, degree, out);
}

void internal_cpu_rotate_u16(const IMat& in, int degree, IMat& out, const Context&) {
  RotatePacked(in, degree, out);
}

void internal_cpu_rotate_grayf32(const IMat& in, int degree, IMat& out, const Context&) {
  RotatePacked(in, degree, out);
}

void internal_cpu_rotate_yuv420sp(const IMat& in, int degree, IMat& out, const Context&) {
  DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
            out.Cols() % 2 == 0);
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  const int R = in.Rows(), C = in.Cols();
  // Chroma follows luma directly in both images, so the luma sizes serve as the chroma offsets.
  const size_t inY = static_cast<size_t>(R) * C, outY = internal_cpu::PixelCount(out);
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* src = in.ImageData(i);
    uint8_t* dst = out.ImageData(i);
    rotate_plane(src, C, C, R, dst, TurnedWidth(C, R, degree), 1, degree);
    // Width is counted in pairs but steps in bytes. A 640 x 480 image turned by 90 has 320 x 240
    // pairs, which become 240 pairs per row, so the destination step is 480 bytes. Moving two
    // bytes as a unit keeps each pair in its order.
    rotate_plane(src + inY, C, C / 2, R / 2, dst + outY, 2 * TurnedWidth(C / 2, R / 2, degree), 2,
                 degree);
  }
}

void internal_cpu_rotate_yuv420p(const IMat& in, int degree, IMat& out, const Context&) {
  DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
            out.Cols() % 2 == 0);
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  const int R = in.Rows(), C = in.Cols();
  const size_t inY = static_cast<size_t>(R) * C, outY = internal_cpu::PixelCount(out);
  // Both chroma planes use this step: 240 bytes for a 640 x 480 image turned by 90, 320 when
  // turned by 180.
  const ptrdiff_t half = TurnedWidth(C / 2, R / 2, degree);
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* src = in.ImageData(i);
    uint8_t* dst = out.ImageData(i);
    rotate_plane(src, C, C, R, dst, TurnedWidth(C, R, degree), 1, degree);
    rotate_plane(src + inY, C / 2, C / 2, R / 2, dst + outY, half, 1, degree);
    // The second chroma plane lies past luma plus a quarter of it: 307200 / 4 * 5 = 384000.
    // Dividing first is exact because even rows and columns make the luma size a multiple of 4.
    rotate_plane(src + inY / 4 * 5, C / 2, C / 2, R / 2, dst + outY / 4 * 5, half, 1, degree);
  }
}

}  // namespace sdk_cv
