/*
 * Works out the settings and the output size of an unpooling layer. Both readers fill the same
 * fields, and outputPlane turns them into a width and a height, returned in the order of dims 0
 * and 1. shapeTop serves the parameter and the layer alike, so both follow the same rule for the
 * top, with dims 2 and 3 taken from the first bottom.
 */
#include "mvrwrapper/layers/unpooling_base.h"

#include <cstdint>
#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kUnpoolingBaseUnit = "mvrwrapper/layers/unpooling_base";

// Both keys when both are present, else the single key for both.
void readTextPair(PrototxtNode p, const char* hKey, const char* wKey, const char* both, int32_t& h, int32_t& w) {
  if (p.has(hKey) && p.has(wKey)) {
    p.getInt(hKey, h);
    p.getInt(wKey, w);
  } else {
    p.getInt(both, h);
    p.getInt(both, w);
  }
}

template <class T>
void shapeTop(const T& bottoms, Tensor& top, const UnpoolingParameterBase& p) {
  std::vector<Tensor*> list(bottoms.begin(), bottoms.end());
  const auto plane = p.outputPlane(list);
  top.reshape(plane[0], plane[1], list[0]->dim(2), list[0]->dim(3));
}

}  // namespace

void UnpoolingParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::UnpoolingParameter& m = layer.unpooling_param();
  // The h and w values count only when both are present; one alone is ignored and the single value
  // serves both sides.
  auto pair = [](bool both, uint32_t h, uint32_t w, uint32_t single, int32_t& outH, int32_t& outW) {
    outH = static_cast<int32_t>(both ? h : single);
    outW = static_cast<int32_t>(both ? w : single);
  };
  pair(m.has_kernel_h() && m.has_kernel_w(), m.kernel_h(), m.kernel_w(), m.kernel_size(), kernel_h, kernel_w);
  pair(m.has_stride_h() && m.has_stride_w(), m.stride_h(), m.stride_w(), m.stride(), stride_h, stride_w);
  pair(m.has_pad_h() && m.has_pad_w(), m.pad_h(), m.pad_w(), m.pad(), pad_h, pad_w);
  if (m.has_unpool_h() && m.has_unpool_w()) {
    unpool_h = static_cast<int32_t>(m.unpool_h());
    unpool_w = static_cast<int32_t>(m.unpool_w());
  } else if (m.has_unpool_size()) {
    unpool_h = unpool_w = static_cast<int32_t>(m.unpool_size());
  } else {
    // Marks the size as not given, which sends outputPlane to its formula.
    unpool_h = unpool_w = -1;
  }
  method = static_cast<int32_t>(m.unpool());
}

void UnpoolingParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "unpooling_param");
  readTextPair(p, "kernel_h", "kernel_w", "kernel_size", kernel_h, kernel_w);
  readTextPair(p, "stride_h", "stride_w", "stride", stride_h, stride_w);
  readTextPair(p, "pad_h", "pad_w", "pad", pad_h, pad_w);
  if (p.has("unpool_h") && p.has("unpool_w")) {
    p.getInt("unpool_h", unpool_h);
    p.getInt("unpool_w", unpool_w);
  }
  std::string unpool;
  // Without the key, method keeps its value; a name other than MAX and AVE gives 2.
  if (p.getString("unpool", unpool)) method = unpool == "MAX" ? 0 : unpool == "AVE" ? 1 : 2;
}

std::array<size_t, 2> UnpoolingParameterBase::outputPlane(const std::vector<Tensor*>& list) const {
  // A third bottom fixes the plane by its own dims 0 and 1, ahead of configured sizes.
  if (list.size() >= 3) return {list[2]->dim(0), list[2]->dim(1)};
  int64_t h = unpool_h, w = unpool_w;
  if (unpool_h < 0 || unpool_w < 0) {
    // Input sides past 2^31 (an empty input may declare one) are refused:
    // below that, every step here fits in 64 bits (a side of 8.9 * 10^18
    // overflowed it).
    if (list[0]->dim(0) > INT32_MAX || list[0]->dim(1) > INT32_MAX)
      throwCheckError(kUnpoolingBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
    // The size that pooling with these settings would have started from: kernel 3, stride 2, pad 1
    // and a side of 7 give 3 + 2 * 6 - 2 = 13. The side is made signed before the subtraction, so
    // that 0 gives -1 rather than a huge number.
    h = int64_t{kernel_h} + int64_t{stride_h} * (static_cast<int64_t>(list[0]->dim(1)) - 1) - 2 * int64_t{pad_h};
    w = int64_t{kernel_w} + int64_t{stride_w} * (static_cast<int64_t>(list[0]->dim(0)) - 1) - 2 * int64_t{pad_w};
  }
  // Padding can drive the size below zero: kernel 1, stride 1, pad 1 and a side of 1 give -1,
  // which is refused before the unsigned cast. A result of 0 passes.
  if (h < 0 || w < 0) throwCheckError(kUnpoolingBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  return {static_cast<size_t>(w), static_cast<size_t>(h)};
}

void UnpoolingParameterBase::inferShapes() {
  requireOutOfPlace(*this, kUnpoolingBaseUnit, __LINE__);
  if (!bottoms.empty() && !tops.empty()) shapeTop(bottoms, *tops[0], *this);
}

void UnpoolingBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    shapeTop(bottoms, *tops[0], *static_cast<const UnpoolingParameterBase*>(param));
}

}  // namespace mvrwrapper
}  // namespace hpc
