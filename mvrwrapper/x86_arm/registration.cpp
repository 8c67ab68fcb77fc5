// The one place that fills the engine's registries at load time. The order
// matters: a later registration of a type and version already present is
// refused, so the first one wins.
#include "mvrwrapper/x86_arm/registration.h"

#include <mutex>
#include <vector>

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/hexagon/simmodel.h"
// Shaping, element-wise, activation and normalisation layers.
#include "mvrwrapper/layers/abs.h"
#include "mvrwrapper/layers/absa.h"
#include "mvrwrapper/layers/axpy.h"
#include "mvrwrapper/layers/batchnorm.h"
#include "mvrwrapper/layers/channel_shuffle.h"
#include "mvrwrapper/layers/clip.h"
#include "mvrwrapper/layers/concat.h"
#include "mvrwrapper/layers/crop.h"
#include "mvrwrapper/layers/dropout.h"
#include "mvrwrapper/layers/eltwise.h"
#include "mvrwrapper/layers/exchange.h"
#include "mvrwrapper/layers/exp.h"
#include "mvrwrapper/layers/flatten.h"
#include "mvrwrapper/layers/hswish.h"
#include "mvrwrapper/layers/instance_norm.h"
#include "mvrwrapper/layers/log.h"
#include "mvrwrapper/layers/lrn.h"
#include "mvrwrapper/layers/mean_variance.h"
#include "mvrwrapper/layers/mirror.h"
#include "mvrwrapper/layers/moving_avg.h"
#include "mvrwrapper/layers/normalize.h"
#include "mvrwrapper/layers/permute.h"
#include "mvrwrapper/layers/power.h"
#include "mvrwrapper/layers/relu.h"
#include "mvrwrapper/layers/reshape.h"
#include "mvrwrapper/layers/reverse.h"
#include "mvrwrapper/layers/scale.h"
#include "mvrwrapper/layers/sigmoid.h"
#include "mvrwrapper/layers/slice.h"
#include "mvrwrapper/layers/softmax.h"
#include "mvrwrapper/layers/split.h"
#include "mvrwrapper/layers/sqrt.h"
#include "mvrwrapper/layers/tanh.h"
#include "mvrwrapper/layers/tile.h"
#include "mvrwrapper/layers/transpose.h"
#include "mvrwrapper/layers/zxybn.h"
#include "mvrwrapper/x86_arm/cpumodel.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// Rows of the CPU backend's layer types, each at its numbered place; the
// layer units add theirs here. Built on first use, so a model made during
// another unit's static initialisation still sees the whole table.
const std::vector<LayerTypeRow>& cpuLayerTypes() {
  static const std::vector<LayerTypeRow> rows = {
      /* 2 */ {"ReLU", newLayer<ReLUX86_ARM>, newParameter<ReLUParameterX86_ARM>},
      /* 4 */ {"Eltwise", newLayer<EltwiseX86_ARM>, newParameter<EltwiseParameterX86_ARM>},
      /* 6 */ {"Concat", newLayer<ConcatX86_ARM>, newParameter<ConcatParameterX86_ARM>},
      /* 7 */ {"Softmax", newLayer<SoftmaxX86_ARM>, newParameter<SoftmaxParameterX86_ARM>},
      /* 8 */ {"Reshape", newLayer<ReshapeX86_ARM>, newParameter<ReshapeParameterX86_ARM>},
      /* 12 */ {"Power", newLayer<PowerX86_ARM>, newParameter<PowerParameterX86_ARM>},
      /* 13 */ {"Slice", newLayer<SliceX86_ARM>, newParameter<SliceParameterX86_ARM>},
      /* 14 */ {"PReLU", newLayer<PReLUX86_ARM>, newParameter<PReLUParameterX86_ARM>},
      /* 15 */ {"Flatten", newLayer<FlattenX86_ARM>, newParameter<FlattenParameterX86_ARM>},
      /* 16 */ {"Dropout", newLayer<DropoutX86_ARM>, newParameter<DropoutParameterX86_ARM>},
      /* 17 */ {"Sigmoid", newLayer<SigmoidX86_ARM>, newParameter<SigmoidParameterX86_ARM>},
      /* 18 */ {"BN", newLayer<BNX86_ARM>, newParameter<BNParameterX86_ARM>},
      /* 21 */ {"Mirror", newLayer<MirrorX86_ARM>, newParameter<MirrorParameterX86_ARM>},
      /* 22 */ {"LRN", newLayer<LRNX86_ARM>, newParameter<LRNParameterX86_ARM>},
      /* 23 */ {"TanH", newLayer<TanHX86_ARM>, newParameter<TanHParameterX86_ARM>},
      /* 24 */ {"Exchange", newLayer<ExchangeX86_ARM>, newParameter<ExchangeParameterX86_ARM>},
      /* 26 */ {"BatchNorm", newLayer<BatchNormX86_ARM>, newParameter<BatchNormParameterX86_ARM>},
      /* 28 */ {"ChannelShuffle", newLayer<ChannelShuffleX86_ARM>, newParameter<ChannelShuffleParameterX86_ARM>},
      /* 32 */ {"Crop", newLayer<CropX86_ARM>, newParameter<CropParameterX86_ARM>},
      /* 36 */ {"MovingAvg", newLayer<MovingAvgX86_ARM>, newParameter<MovingAvgParameterX86_ARM>},
      /* 38 */ {"Normalize", newLayer<NormalizeX86_ARM>, newParameter<NormalizeParameterX86_ARM>},
      /* 39 */ {"Permute", newLayer<PermuteX86_ARM>, newParameter<PermuteParameterX86_ARM>},
      /* 45 */ {"Reverse", newLayer<ReverseX86_ARM>, newParameter<ReverseParameterX86_ARM>},
      /* 47 */ {"Scale", newLayer<ScaleX86_ARM>, newParameter<ScaleParameterX86_ARM>},
      /* 48 */ {"Scales", newLayer<ScalesX86_ARM>, newParameter<ScalesParameterX86_ARM>},
      /* 49 */ {"Transpose", newLayer<TransposeX86_ARM>, newParameter<TransposeParameterX86_ARM>},
      /* 51 */ {"ZXYBN", newLayer<ZXYBNX86_ARM>, newParameter<ZXYBNParameterX86_ARM>},
      /* 53 */ {"AdaptiveBilateralSliceApply", newLayer<ABSAX86_ARM>, newParameter<ABSAParameterX86_ARM>},
      /* 59 */ {"Split", newLayer<SplitX86_ARM>, newParameter<SplitParameterX86_ARM>},
      /* 60 */ {"Tile", newLayer<TileX86_ARM>, newParameter<TileParameterX86_ARM>},
      /* 61 */ {"Exp", newLayer<EXPX86_ARM>, newParameter<EXPParameterX86_ARM>},
      /* 64 */ {"InstanceNorm", newLayer<InstanceNormX86_ARM>, newParameter<InstanceNormParameterX86_ARM>},
      /* 66 */ {"ReLU6", newLayer<ReLU6X86_ARM>, newParameter<ReLU6ParameterX86_ARM>},
      /* 67 */ {"Clip", newLayer<ClipX86_ARM>, newParameter<ClipParameterX86_ARM>},
      /* 69 */ {"Axpy", newLayer<AxpyX86_ARM>, newParameter<AxpyParameterX86_ARM>},
      /* 70 */ {"HSwish", newLayer<HSwishX86_ARM>, newParameter<HSwishParameterX86_ARM>},
      /* 75 */ {"Abs", newLayer<AbsX86_ARM>, newParameter<AbsParameterX86_ARM>},
      /* 76 */ {"Log", newLayer<LogX86_ARM>, newParameter<LogParameterX86_ARM>},
      /* 83 */ {"Sqrt", newLayer<SqrtX86_ARM>, newParameter<SqrtParameterX86_ARM>},
      /* 84 */ {"Variance", newLayer<VarianceX86_ARM>, newParameter<VarianceParameterX86_ARM>},
      /* 86 */ {"Mean", newLayer<MeanX86_ARM>, newParameter<MeanParameterX86_ARM>},
  };
  return rows;
}

void registerAll() {
  // (1) The CPU backend's layer types, in table order.
  size_t count = 0;
  const LayerTypeRow* rows = cpuLayerTypeTable(count);
  LayerCreatorRegistry& registry = getLayerCreatorRegistry();
  for (size_t i = 0; i < count; ++i)
    registerLayerCreator(registry, rows[i].type, rows[i].layer, rows[i].parameter, 0);

  // (2) The model-loading layer's own layer types follow here, after the
  //     CPU types (its "Reverse" is then refused), once that component
  //     links into the engine.
  // (3) Then its network-model backend, id 1, in its registry.

  // (4) The backends, device 1 before device 16.
  BackendRegistry::registerBackend(X86_ARM, createX86ARMModel);
  BackendRegistry::registerBackend(QUAN_SIMULATOR, createSimulatorModel);
}

std::once_flag gRegistered;

// Fills the registries when the library is loaded, before any model exists.
const bool kRegisteredAtLoad = (ensureEngineRegistrations(), true);

}  // namespace

const LayerTypeRow* cpuLayerTypeTable(size_t& count) {
  count = cpuLayerTypes().size();
  return cpuLayerTypes().data();
}

void ensureEngineRegistrations() {
  (void)kRegisteredAtLoad;
  std::call_once(gRegistered, registerAll);
}

}  // namespace mvrwrapper
}  // namespace hpc
