// The one place that fills the engine's registries at load time. The order
// matters: a later registration of a type and version already present is
// refused, so the first one wins.
#include "mvrwrapper/x86_arm/registration.h"

#include <mutex>
#include <vector>

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/hexagon/simmodel.h"
#include "mvrwrapper/x86_arm/cpumodel.h"
#include "mvrwrapper/x86_arm/layers/argmax_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/backwardwarp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bgemm_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bilateralsliceapply_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bilinearsample_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/btcostvolume_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation1d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation2d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/ctc_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/forwardwarp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/getsum_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/gridsample3d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/gru_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/heatmap2coord_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/interp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/maintransform_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/matmul_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/nnupsample_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/parameter_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/pixelshuffle_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/pooling_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/poolingspecific_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/reduce_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/reflectionpad_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/slgrnn_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/sllstm_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/subpixeldown_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/subpixelup_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/unpooling_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

template <class L, class P>
LayerTypeRow row(const char* type) {
  return {type, []() -> Layer* { return new L(); }, []() -> LayerParameter* { return new P(); }};
}

// Rows of the CPU backend's layer types, each at its numbered place; the
// layer units add theirs here. Built on first use, so a model made during
// another unit's static initialisation still sees the whole table.
const std::vector<LayerTypeRow>& cpuLayerTypes() {
  static const std::vector<LayerTypeRow> rows = {
      /* 3 */ row<PoolingX86_ARM, PoolingParameterX86_ARM>("Pooling"),
      /* 5 */ row<InterpX86_ARM, InterpParameterX86_ARM>("Interp"),
      /* 10 */ row<ArgMaxX86_ARM, ArgMaxParameterX86_ARM>("ArgMax"),
      /* 27 */ row<BTCostVolumeX86_ARM, BTCostVolumeParameterX86_ARM>("BTCostVolume"),
      /* 29 */ row<Correlation1DX86_ARM, Correlation1DParameterX86_ARM>("Correlation1D"),
      /* 30 */ row<Correlation2dX86_ARM, Correlation2dParameterX86_ARM>("Correlation2d"),
      /* 31 */ row<CorrelationX86_ARM, CorrelationParameterX86_ARM>("Correlation"),
      /* 33 */ row<CTCX86_ARM, CTCParameterX86_ARM>("CTC"),
      /* 35 */ row<GetSumX86_ARM, GetSumParameterX86_ARM>("GetSum"),
      /* 37 */ row<NNUpsampleX86_ARM, NNUpsampleParameterX86_ARM>("NNUpsample"),
      /* 40 */ row<PoolingSpecificX86_ARM, PoolingSpecificParameterX86_ARM>("PoolingSpecific"),
      /* 43 */ row<SllstmX86_ARM, SllstmParameterX86_ARM>("SLLSTM"),
      /* 50 */ row<UnpoolingX86_ARM, UnpoolingParameterX86_ARM>("Unpooling"),
      /* 52 */ row<SlgrnnX86_ARM, SlgrnnParameterX86_ARM>("SLGRNN"),
      /* 57 */ row<SubpixelDownX86_ARM, SubpixelDownParameterX86_ARM>("SubpixelDown"),
      /* 58 */ row<SubpixelUpX86_ARM, SubpixelUpParameterX86_ARM>("SubpixelUp"),
      /* 63 */ row<ReduceX86_ARM, ReduceParameterX86_ARM>("Reduce"),
      /* 65 */ row<ReflectionPadX86_ARM, ReflectionPadParameterX86_ARM>("ReflectionPad"),
      /* 68 */ row<BilateralSliceApplyX86_ARM, BilateralSliceApplyParameterX86_ARM>("BilateralSliceApply"),
      /* 72 */ row<BilinearSampleX86_ARM, BilinearSampleParameterX86_ARM>("BilinearSample"),
      /* 73 */ row<MatMulX86_ARM, MatMulParameterX86_ARM>("MatMul"),
      /* 74 */ row<BGemmX86_ARM, BGemmParameterX86_ARM>("BGemm"),
      /* 77 */ row<ForwardWarpX86_ARM, ForwardWarpParameterX86_ARM>("ForwardWarp"),
      /* 78 */ row<BackwardWarpX86_ARM, BackwardWarpParameterX86_ARM>("BackwardWarp"),
      /* 79 */ row<ParameterX86_ARM, ParameterParameterX86_ARM>("Parameter"),
      /* 80 */ row<PixelShuffleX86_ARM, PixelShuffleParameterX86_ARM>("PixelShuffle"),
      /* 85 */ row<HeatMap2CoordX86_ARM, HeatMap2CoordParameterX86_ARM>("HeatMap2Coord"),
      /* 87 */ row<GRUX86_ARM, GRUParameterX86_ARM>("GRU"),
      /* 88 */ row<GridSample3DX86_ARM, GridSample3DParameterX86_ARM>("GridSample3D"),
      /* 89 */ row<MainTransformX86_ARM, MainTransformParameterX86_ARM>("MainTransform"),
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
