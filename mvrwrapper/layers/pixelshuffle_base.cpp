/*
 * Pixel shuffle trades channels for a larger plane, and this code reads its upscale factor and
 * derives the top's shape. The factor is checked as soon as it is read, and shape inference and
 * reshape then share one free function.
 */
#include "mvrwrapper/layers/pixelshuffle_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kPixelshuffleBaseUnit = "mvrwrapper/parameters/pixelshuffle_base_param";

// Zero has to be stopped here because the shape code divides by the factor's square.
void requireFactor(int32_t r) {
  if (r < 1) throwCheckError(kPixelshuffleBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
}

}  // namespace

void PixelShuffleParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PixelShuffleParameter& m = layer.pixelshuffle_param();
  upscale_factor = m.has_upscale_factor() ? m.upscale_factor() : 1;
  requireFactor(upscale_factor);
}

void PixelShuffleParameterBase::readFromText(PrototxtNode layer) {
  settingsBlock(layer, "pixelshuffle_param").getInt("upscale_factor", upscale_factor);
  requireFactor(upscale_factor);
}

void shapePixelShuffleTop(const Tensor& bottom, Tensor& top, int32_t factor) {
  const size_t r = static_cast<size_t>(factor);
  // With factor 2, a bottom of (4, 5, 12, 1) gives (8, 10, 3, 1). The element count is preserved
  // only if dim(2) is a multiple of the square, as the division drops a remainder.
  top.reshape(r * bottom.dim(0), r * bottom.dim(1), bottom.dim(2) / (r * r), bottom.dim(3));
}

void PixelShuffleParameterBase::inferShapes() {
  requireOutOfPlace(*this, kPixelshuffleBaseUnit, __LINE__);
  if (!bottoms.empty() && !tops.empty()) shapePixelShuffleTop(*bottoms[0], *tops[0], upscale_factor);
}

void PixelShuffleBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    shapePixelShuffleTop(*bottoms[0], *tops[0], static_cast<const PixelShuffleParameterBase*>(param)->upscale_factor);
}

}  // namespace mvrwrapper
}  // namespace hpc
