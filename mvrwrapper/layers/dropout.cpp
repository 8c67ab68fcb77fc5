#include "mvrwrapper/layers/dropout.h"

#include "caffe/proto/caffe.pb.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kDropoutParamUnit = "mvrwrapper/parameters/dropout_base_param";
constexpr const char* kDropoutLayerUnit = "mvrwrapper/layers/dropout_base";

}  // namespace

void DropoutParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  dropoutRatio = layer.dropout_param().dropout_ratio();
}

void DropoutParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("dropout_param", p);
  dropoutRatio = 0.5f;
  p.getFloat("dropout_ratio", dropoutRatio);
}

void DropoutParameterBase::inferShapes() { sameShapeAsBottom(kDropoutParamUnit, asTensors(bottoms), asTensors(tops)); }

void DropoutBase::bindData() {
  MVR_REQUIRE_COUNTS(kDropoutLayerUnit, bottoms, 1, 1, tops, 1, 1);
  shareMemory(*tops[0], *bottoms[0]);
}

void DropoutBase::reshape() { sameShapeAsBottom(kDropoutLayerUnit, bottoms, tops); }

Executor* DropoutX86_ARM::createExecutor(Executor* existing) {
  return existing != nullptr ? existing : new DropoutExecutorX86_ARM();
}

}  // namespace mvrwrapper
}  // namespace hpc
