#include "mvrwrapper/layers/channel_shuffle.h"

#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kChannelShuffleParamUnit = "mvrwrapper/parameters/channel_shuffle_base_param";
constexpr const char* kChannelShuffleLayerUnit = "mvrwrapper/layers/channel_shuffle_base";

void shuffleShape(const char* unit, int32_t group, const std::vector<Tensor*>& bottoms,
                  const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  MVR_REQUIRE(unit, tops[0] != bottoms[0], MVR_INVALID_ARGUMENTS);
  // The groups must split the channels evenly.
  MVR_REQUIRE(unit, group >= 1 && bottoms[0]->dim(2) % static_cast<size_t>(group) == 0, MVR_INVALID_ARGUMENTS);
  tops[0]->copyShapeFrom(*bottoms[0]);
}

}  // namespace

void ChannelShuffleParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const uint32_t g = layer.channel_shuffle_param().group();
  group = g > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(g);
}

void ChannelShuffleParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("channel_shuffle_param", p);
  unsigned g = 1;
  p.getUInt("group", g);
  group = g > static_cast<unsigned>(INT32_MAX) ? 0 : static_cast<int32_t>(g);
}

void ChannelShuffleParameterBase::inferShapes() { shuffleShape(kChannelShuffleParamUnit, group, asTensors(bottoms), asTensors(tops)); }

void ChannelShuffleBase::reshape() {
  shuffleShape(kChannelShuffleLayerUnit, static_cast<ChannelShuffleParameterBase*>(param)->group, bottoms, tops);
}

// Input channel a * m + b goes to b * g + a, whole planes at a time.
void ChannelShuffleExecutorX86_ARM::forward() {
  const size_t size = mvr_data_type_size(bottomDesc->data_type);
  const size_t g = static_cast<size_t>(group), m = d2 / g;
  const size_t plane = d0 * d1 * size;
  const auto* x = static_cast<const unsigned char*>(bottomData);
  auto* y = static_cast<unsigned char*>(topData);
  for (size_t n = 0; n < d3; ++n)
    for (size_t j = 0; j < d2; ++j)
      std::memcpy(y + (n * d2 + j / m + g * (j % m)) * plane, x + (n * d2 + j) * plane, plane);
}

Executor* ChannelShuffleX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ChannelShuffleExecutorX86_ARM*>(existing)
                                : new ChannelShuffleExecutorX86_ARM();
  const Tensor& b = *bottoms[0];
  e->d0 = b.dim(0);
  e->d1 = b.dim(1);
  e->d2 = b.dim(2);
  e->d3 = b.dim(3);
  e->bottomDesc = &b.desc;
  e->bottomData = b.getDataPtr();
  e->topData = tops[0]->getDataPtr();
  e->group = static_cast<ChannelShuffleParameterBase*>(param)->group;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
