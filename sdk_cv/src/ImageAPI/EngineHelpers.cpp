/*
 * Splits contiguous 4:2:0 images into planes so that a callback can handle them one by one, and
 * turns border values into bytes.
 */
#include "ImageAPI/EngineHelpers.h"

#include "dz/assert.h"
#include "dz/saturate.h"

namespace sdk_cv {

namespace {

// Luma, then chroma: one interleaved plane for NV12/NV21, two for YUV420P.
int Yuv420Planes(const IMat& image, int i, PlaneRef planes[3]) {
  // With w = 4 and h = 4, luma fills bytes 0 to 15 and chroma starts at 16; YUV420P has its second
  // chroma plane at 16 + 4 = 20.
  uint8_t* base = image.Data(i);
  const int w = image.Cols();
  const int h = image.Rows();
  planes[0] = {base, w, h, w};
  uint8_t* chroma = base + static_cast<ptrdiff_t>(w) * h;
  if (image.Format() == PIX_FMT_YUV420P) {
    planes[1] = {chroma, w / 2, h / 2, w / 2};
    planes[2] = {chroma + static_cast<ptrdiff_t>(w) * h / 4, w / 2, h / 2, w / 2};
    return 3;
  }
  // The interleaved plane is w / 2 samples wide, but each sample holds two bytes, so its rows are
  // w bytes apart.
  planes[1] = {chroma, w / 2, h / 2, w};
  return 2;
}

// The halved chroma sizes are exact only for even dimensions, and the plane offsets assume rows
// without gaps.
void CheckYuv420(const IMat& image) {
  DZ_CHECK(IsYuv420Format(image.Format()));
  DZ_CHECK(image.Contiguous() && image.Rows() % 2 == 0 && image.Cols() % 2 == 0);
}

}  // namespace

void ForEachYuv420Plane(const IMat& image, const std::function<void(const PlaneRef&)>& fn) {
  CheckYuv420(image);
  for (int i = 0; i < image.Number(); ++i) {
    PlaneRef planes[3];
    const int count = Yuv420Planes(image, i, planes);
    for (int p = 0; p < count; ++p) fn(planes[p]);
  }
}

void ForEachYuv420PlanePair(const IMat& src, const IMat& dst,
                            const std::function<void(const PlaneRef&, const PlaneRef&)>& fn) {
  CheckYuv420(src);
  CheckYuv420(dst);
  DZ_CHECK(src.Number() == dst.Number() && src.Format() == dst.Format());
  for (int i = 0; i < src.Number(); ++i) {
    PlaneRef from[3];
    PlaneRef to[3];
    const int count = Yuv420Planes(src, i, from);
    Yuv420Planes(dst, i, to);
    for (int p = 0; p < count; ++p) fn(from[p], to[p]);
  }
}

void BorderValueToBytes3(const Vec4d& value, uint8_t out[3]) {
  // Values out of range end up at the nearest limit: 300 becomes 255 and -5 becomes 0.
  for (int c = 0; c < 3; ++c) out[c] = dz::saturate_i32_to_u8(dz::saturate_f64_to_i32(value[c]));
}

void BorderValueToBytes4(const Vec4d& value, uint8_t out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = dz::saturate_i32_to_u8(dz::saturate_f64_to_i32(value[c]));
}

}  // namespace sdk_cv
