#include "shadow_blob.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "dz/assert.h"

namespace protector {

namespace {

// Element count in 64 bits; the record holds it as a 32-bit int.
int CountOf(const std::array<int, 4>& shape) {
  int64_t count = 1;
  for (int d : shape) {
    if (d < 0) throw std::bad_alloc();
    count *= d;
    if (count > INT32_MAX) throw std::bad_alloc();
  }
  return static_cast<int>(count);
}

}  // namespace

ShadowBlob::ShadowBlob(void* data, const std::array<int, 4>& shape, sdk_cv::ElementType type,
                       BLOB_RESHAPE_MODE mode, sdk_cv::IMatDevice device, sdk_cv::DataLayout layout)
    : shape_(shape),
      count_(CountOf(shape)),
      reshape_mode_(mode),
      data_(static_cast<char*>(data), [](char*) {}),
      layout_(layout),
      device_(device),
      elem_type_(type),
      own_data_(false) {}

ShadowBlob::ShadowBlob(void* data, int n, int c, int h, int w, sdk_cv::ElementType type,
                       BLOB_RESHAPE_MODE mode, sdk_cv::IMatDevice device, sdk_cv::DataLayout layout)
    : ShadowBlob(data, std::array<int, 4>{n, c, h, w}, type, mode, device, layout) {}

ShadowBlob::ShadowBlob(const std::array<int, 4>& shape, sdk_cv::ElementType type,
                       BLOB_RESHAPE_MODE mode, sdk_cv::DataLayout layout)
    : shape_(shape),
      count_(CountOf(shape)),
      reshape_mode_(mode),
      layout_(layout),
      device_(sdk_cv::DEV_CPU),
      elem_type_(type),
      own_data_(true) {
  data_.reset(new char[ByteSize()], std::default_delete<char[]>());
}

ShadowBlob::ShadowBlob(int n, int c, int h, int w, sdk_cv::ElementType type, BLOB_RESHAPE_MODE mode,
                       sdk_cv::DataLayout layout)
    : ShadowBlob(std::array<int, 4>{n, c, h, w}, type, mode, layout) {}

ShadowBlob ShadowBlob::Clone() const {
  DZ_ASSERT(device_ == sdk_cv::DEV_CPU);
  ShadowBlob copy(shape_, elem_type_, reshape_mode_, layout_);
  copy.name_ = name_;
  copy.device_ = device_;
  if (ByteSize() != 0) std::memcpy(copy.data_.get(), data_.get(), ByteSize());
  return copy;
}

ShadowBlob ShadowBlob::ToLayoutOf(sdk_cv::DataLayout target) const {
  DZ_ASSERT(device_ == sdk_cv::DEV_CPU);
  if (layout_ == target) return *this;
  if (shape_[1] == 1) {
    ShadowBlob relabelled = *this;
    relabelled.layout_ = target;
    return relabelled;
  }
  ShadowBlob out = Clone();
  out.layout_ = target;
  const size_t s = sdk_cv::ElementSize(elem_type_);
  const size_t n = shape_[0], c = shape_[1], h = shape_[2], w = shape_[3];
  const char* src = data_.get();
  char* dst = out.data_.get();
  const bool to_planes = target == sdk_cv::LAYOUT_NCHW;
  for (size_t b = 0; b < n; ++b) {
    for (size_t ch = 0; ch < c; ++ch) {
      for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
          const size_t planes = ((b * c + ch) * h + y) * w + x;
          const size_t interleaved = ((b * h + y) * w + x) * c + ch;
          if (to_planes) {
            std::memcpy(dst + planes * s, src + interleaved * s, s);
          } else {
            std::memcpy(dst + interleaved * s, src + planes * s, s);
          }
        }
      }
    }
  }
  return out;
}

ShadowBlob ShadowBlob::ToNCHW() const { return ToLayoutOf(sdk_cv::LAYOUT_NCHW); }

ShadowBlob ShadowBlob::ToNHWC() const { return ToLayoutOf(sdk_cv::LAYOUT_NHWC); }

std::array<int, 4> ConvertShape(const std::array<int, 4>& shape, sdk_cv::DataLayout from,
                                sdk_cv::DataLayout to) {
  if (from == to) return shape;
  if (from == sdk_cv::LAYOUT_NCHW && to == sdk_cv::LAYOUT_NHWC) {
    return {shape[0], shape[2], shape[3], shape[1]};
  }
  if (from == sdk_cv::LAYOUT_NHWC && to == sdk_cv::LAYOUT_NCHW) {
    return {shape[0], shape[3], shape[1], shape[2]};
  }
  DZ_ASSERT(!"ConvertShape: unsupported layout change");
  return shape;
}

}  // namespace protector
