// The one place that fills the engine's registries at load time. The order
// matters: a later registration of a type and version already present is
// refused, so the first one wins.
#include "mvrwrapper/x86_arm/registration.h"

#include <mutex>
#include <vector>

#include "caffe_model_mvr.h"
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
#include "mvrwrapper/x86_arm/layers/argmax_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/backwardwarp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bgemm_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bilateralsliceapply_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bilinearsample_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/btcostvolume_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation1d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation2d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/ctc_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/detection_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/fc_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/forwardwarp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/getsum_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/gridsample3d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/gru_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/heatmap2coord_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/interp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/localconvolution_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/maintransform_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/matmul_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/nnupsample_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/parameter_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/pixelshuffle_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/pooling_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/poolingspecific_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/reduce_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/reflectionpad_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"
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
      /* 1 */ row<ConvolutionARM, ConvolutionParameterARM>("Convolution"),
      /* 2 */ row<ReLUX86_ARM, ReLUParameterX86_ARM>("ReLU"),
      /* 3 */ row<PoolingX86_ARM, PoolingParameterX86_ARM>("Pooling"),
      /* 4 */ row<EltwiseX86_ARM, EltwiseParameterX86_ARM>("Eltwise"),
      /* 5 */ row<InterpX86_ARM, InterpParameterX86_ARM>("Interp"),
      /* 6 */ row<ConcatX86_ARM, ConcatParameterX86_ARM>("Concat"),
      /* 7 */ row<SoftmaxX86_ARM, SoftmaxParameterX86_ARM>("Softmax"),
      /* 8 */ row<ReshapeX86_ARM, ReshapeParameterX86_ARM>("Reshape"),
      /* 9 */ row<FCX86_ARM, FCParameterX86_ARM>("InnerProduct"),
      /* 10 */ row<ArgMaxX86_ARM, ArgMaxParameterX86_ARM>("ArgMax"),
      /* 11 */ row<ROIPoolingX86_ARM, ROIPoolingParameterX86_ARM>("ROIPooling"),
      /* 12 */ row<PowerX86_ARM, PowerParameterX86_ARM>("Power"),
      /* 13 */ row<SliceX86_ARM, SliceParameterX86_ARM>("Slice"),
      /* 14 */ row<PReLUX86_ARM, PReLUParameterX86_ARM>("PReLU"),
      /* 15 */ row<FlattenX86_ARM, FlattenParameterX86_ARM>("Flatten"),
      /* 16 */ row<DropoutX86_ARM, DropoutParameterX86_ARM>("Dropout"),
      /* 17 */ row<SigmoidX86_ARM, SigmoidParameterX86_ARM>("Sigmoid"),
      /* 18 */ row<BNX86_ARM, BNParameterX86_ARM>("BN"),
      /* 19 */ row<AlignmentToRoiX86_ARM, AlignmentToRoiParameterX86_ARM>("AlignmentToRoi"),
      /* 20 */ row<ROIAlignX86_ARM, ROIAlignParameterX86_ARM>("ROIAlign"),
      /* 21 */ row<MirrorX86_ARM, MirrorParameterX86_ARM>("Mirror"),
      /* 22 */ row<LRNX86_ARM, LRNParameterX86_ARM>("LRN"),
      /* 23 */ row<TanHX86_ARM, TanHParameterX86_ARM>("TanH"),
      /* 24 */ row<ExchangeX86_ARM, ExchangeParameterX86_ARM>("Exchange"),
      /* 25 */ row<DeconvolutionX86_ARM, DeconvolutionParameterX86_ARM>("Deconvolution"),
      /* 26 */ row<BatchNormX86_ARM, BatchNormParameterX86_ARM>("BatchNorm"),
      /* 27 */ row<BTCostVolumeX86_ARM, BTCostVolumeParameterX86_ARM>("BTCostVolume"),
      /* 28 */ row<ChannelShuffleX86_ARM, ChannelShuffleParameterX86_ARM>("ChannelShuffle"),
      /* 29 */ row<Correlation1DX86_ARM, Correlation1DParameterX86_ARM>("Correlation1D"),
      /* 30 */ row<Correlation2dX86_ARM, Correlation2dParameterX86_ARM>("Correlation2d"),
      /* 31 */ row<CorrelationX86_ARM, CorrelationParameterX86_ARM>("Correlation"),
      /* 32 */ row<CropX86_ARM, CropParameterX86_ARM>("Crop"),
      /* 33 */ row<CTCX86_ARM, CTCParameterX86_ARM>("CTC"),
      /* 34 */ row<DetectionOutputX86_ARM, DetectionOutputParameterX86_ARM>("DetectionOutput"),
      /* 35 */ row<GetSumX86_ARM, GetSumParameterX86_ARM>("GetSum"),
      /* 36 */ row<MovingAvgX86_ARM, MovingAvgParameterX86_ARM>("MovingAvg"),
      /* 37 */ row<NNUpsampleX86_ARM, NNUpsampleParameterX86_ARM>("NNUpsample"),
      /* 38 */ row<NormalizeX86_ARM, NormalizeParameterX86_ARM>("Normalize"),
      /* 39 */ row<PermuteX86_ARM, PermuteParameterX86_ARM>("Permute"),
      /* 40 */ row<PoolingSpecificX86_ARM, PoolingSpecificParameterX86_ARM>("PoolingSpecific"),
      /* 41 */ row<PriorBoxX86_ARM, PriorBoxParameterX86_ARM>("PriorBox"),
      /* 42 */ row<PSROIAlignPoolingX86_ARM, PSROIAlignPoolingParameterX86_ARM>("PSROIAlignPooling"),
      /* 43 */ row<SllstmX86_ARM, SllstmParameterX86_ARM>("SLLSTM"),
      /* 44 */ row<PSROIPoolingX86_ARM, PSROIPoolingParameterX86_ARM>("PSROIPooling"),
      /* 45 */ row<ReverseX86_ARM, ReverseParameterX86_ARM>("Reverse"),
      /* 46 */ row<ROIAlignPoolingX86_ARM, ROIAlignPoolingParameterX86_ARM>("ROIAlignPooling"),
      /* 47 */ row<ScaleX86_ARM, ScaleParameterX86_ARM>("Scale"),
      /* 48 */ row<ScalesX86_ARM, ScalesParameterX86_ARM>("Scales"),
      /* 49 */ row<TransposeX86_ARM, TransposeParameterX86_ARM>("Transpose"),
      /* 50 */ row<UnpoolingX86_ARM, UnpoolingParameterX86_ARM>("Unpooling"),
      /* 51 */ row<ZXYBNX86_ARM, ZXYBNParameterX86_ARM>("ZXYBN"),
      /* 52 */ row<SlgrnnX86_ARM, SlgrnnParameterX86_ARM>("SLGRNN"),
      /* 53 */ row<ABSAX86_ARM, ABSAParameterX86_ARM>("AdaptiveBilateralSliceApply"),
      /* 54 */ row<ROIMaskPoolingX86_ARM, ROIMaskPoolingParameterX86_ARM>("ROIMaskPooling"),
      /* 55 */ row<RpnProposalX86_ARM, RpnProposalParameterX86_ARM>("RpnProposal"),
      /* 56 */ row<RpnProposalGlimNet2X86_ARM, RpnProposalGlimNet2ParameterX86_ARM>("RpnProposal_GlimNet2"),
      /* 57 */ row<SubpixelDownX86_ARM, SubpixelDownParameterX86_ARM>("SubpixelDown"),
      /* 58 */ row<SubpixelUpX86_ARM, SubpixelUpParameterX86_ARM>("SubpixelUp"),
      /* 59 */ row<SplitX86_ARM, SplitParameterX86_ARM>("Split"),
      /* 60 */ row<TileX86_ARM, TileParameterX86_ARM>("Tile"),
      /* 61 */ row<EXPX86_ARM, EXPParameterX86_ARM>("Exp"),
      /* 62 */ row<LocalConvolutionX86_ARM, LocalConvolutionParameterX86_ARM>("Localconvolution"),
      /* 63 */ row<ReduceX86_ARM, ReduceParameterX86_ARM>("Reduce"),
      /* 64 */ row<InstanceNormX86_ARM, InstanceNormParameterX86_ARM>("InstanceNorm"),
      /* 65 */ row<ReflectionPadX86_ARM, ReflectionPadParameterX86_ARM>("ReflectionPad"),
      /* 66 */ row<ReLU6X86_ARM, ReLU6ParameterX86_ARM>("ReLU6"),
      /* 67 */ row<ClipX86_ARM, ClipParameterX86_ARM>("Clip"),
      /* 68 */ row<BilateralSliceApplyX86_ARM, BilateralSliceApplyParameterX86_ARM>("BilateralSliceApply"),
      /* 69 */ row<AxpyX86_ARM, AxpyParameterX86_ARM>("Axpy"),
      /* 70 */ row<HSwishX86_ARM, HSwishParameterX86_ARM>("HSwish"),
      /* 71 */ row<ReflecConvolutionARM, ReflecConvolutionParameterARM>("ReflectionPadConvolution"),
      /* 72 */ row<BilinearSampleX86_ARM, BilinearSampleParameterX86_ARM>("BilinearSample"),
      /* 73 */ row<MatMulX86_ARM, MatMulParameterX86_ARM>("MatMul"),
      /* 74 */ row<BGemmX86_ARM, BGemmParameterX86_ARM>("BGemm"),
      /* 75 */ row<AbsX86_ARM, AbsParameterX86_ARM>("Abs"),
      /* 76 */ row<LogX86_ARM, LogParameterX86_ARM>("Log"),
      /* 77 */ row<ForwardWarpX86_ARM, ForwardWarpParameterX86_ARM>("ForwardWarp"),
      /* 78 */ row<BackwardWarpX86_ARM, BackwardWarpParameterX86_ARM>("BackwardWarp"),
      /* 79 */ row<ParameterX86_ARM, ParameterParameterX86_ARM>("Parameter"),
      /* 80 */ row<PixelShuffleX86_ARM, PixelShuffleParameterX86_ARM>("PixelShuffle"),
      /* 81 */ row<ROIAlignPoolingPodX86_ARM, ROIAlignPoolingPodParameterX86_ARM>("ROIAlignPoolingPod"),
      /* 82 */ row<ROITransformX86_ARM, ROITransformParameterX86_ARM>("ROITransform"),
      /* 83 */ row<SqrtX86_ARM, SqrtParameterX86_ARM>("Sqrt"),
      /* 84 */ row<VarianceX86_ARM, VarianceParameterX86_ARM>("Variance"),
      /* 85 */ row<HeatMap2CoordX86_ARM, HeatMap2CoordParameterX86_ARM>("HeatMap2Coord"),
      /* 86 */ row<MeanX86_ARM, MeanParameterX86_ARM>("Mean"),
      /* 87 */ row<GRUX86_ARM, GRUParameterX86_ARM>("GRU"),
      /* 88 */ row<GridSample3DX86_ARM, GridSample3DParameterX86_ARM>("GridSample3D"),
      /* 89 */ row<MainTransformX86_ARM, MainTransformParameterX86_ARM>("MainTransform"),
  };
  return rows;
}

// The model-loading component's table, once it has handed it over, and
// whether its rows are in the registry.
std::mutex gModelTableMutex;
LayerTypeTable gModelTable = nullptr;
bool gModelRowsRegistered = false;

void registerModelRows(LayerCreatorRegistry& registry) {
  std::lock_guard<std::mutex> lock(gModelTableMutex);
  if (gModelTable == nullptr || gModelRowsRegistered) return;
  size_t count = 0;
  const LayerTypeRow* rows = gModelTable(count);
  for (size_t i = 0; i < count; ++i)
    registerLayerCreator(registry, rows[i].type, rows[i].layer, rows[i].parameter, 0);
  gModelRowsRegistered = true;
}

void registerAll() {
  // (1) The CPU backend's layer types, in table order.
  size_t count = 0;
  const LayerTypeRow* rows = cpuLayerTypeTable(count);
  LayerCreatorRegistry& registry = getLayerCreatorRegistry();
  for (size_t i = 0; i < count; ++i)
    registerLayerCreator(registry, rows[i].type, rows[i].layer, rows[i].parameter, 0);

  // (2) The model-loading layer's own layer types, after the CPU types (its
  //     "Reverse" is then refused): here when its table was handed over
  //     first, else in registerModelLayerTypes.
  registerModelRows(registry);
  // (3) Then its network-model backend, id 1, in its registry.
  protector::RegisterCaffeModelMVR();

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

void registerModelLayerTypes(LayerTypeTable table) {
  {
    std::lock_guard<std::mutex> lock(gModelTableMutex);
    if (gModelTable == nullptr) gModelTable = table;
  }
  ensureEngineRegistrations();
  registerModelRows(getLayerCreatorRegistry());
}

}  // namespace mvrwrapper
}  // namespace hpc
