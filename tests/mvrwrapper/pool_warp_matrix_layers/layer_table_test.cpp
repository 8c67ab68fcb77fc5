// The table rows of the pooling, warp, recurrent and matrix layer types:
// each type at its place in the registration order, with its CPU classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/x86_arm/registration.h"
#include "mvrwrapper/x86_arm/layers/argmax_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/backwardwarp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bgemm_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bilateralsliceapply_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bilinearsample_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/btcostvolume_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation1d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation2d_x86_arm.h"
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

// One expected table entry. The layer and parameter classes are hidden behind two plain function
// pointers, so that rows for unrelated classes fit in one vector.
struct Row {
  const char* type;
  // Both predicates only look at the object; whoever created it still has to delete it.
  bool (*isLayer)(Layer*);
  bool (*isParameter)(LayerParameter*);
};

// Builds a row from its two classes. The lambdas capture nothing and so convert to function
// pointers. Because dynamic_cast is used, an object of a class derived from L or P passes too,
// while a null pointer from a factory counts as a mismatch.
template <class L, class P>
Row row(const char* type) {
  return {type, [](Layer* l) { return dynamic_cast<L*>(l) != nullptr; },
          [](LayerParameter* p) { return dynamic_cast<P*>(p) != nullptr; }};
}

// Checks that the expected rows form a subsequence of the engine's table: other types may stand
// between them, but the order must hold. A new layer type goes into the list at the place where it
// is registered, not at the end, or the search for it runs off the table.
TEST(LayerTable, RowsInOrderWithTheirClasses) {
  ensureEngineRegistrations();
  // In registration order (rows 3 to 89).
  const std::vector<Row> rows = {
      row<PoolingX86_ARM, PoolingParameterX86_ARM>("Pooling"),
      row<InterpX86_ARM, InterpParameterX86_ARM>("Interp"),
      row<ArgMaxX86_ARM, ArgMaxParameterX86_ARM>("ArgMax"),
      row<BTCostVolumeX86_ARM, BTCostVolumeParameterX86_ARM>("BTCostVolume"),
      row<Correlation1DX86_ARM, Correlation1DParameterX86_ARM>("Correlation1D"),
      row<Correlation2dX86_ARM, Correlation2dParameterX86_ARM>("Correlation2d"),
      row<CorrelationX86_ARM, CorrelationParameterX86_ARM>("Correlation"),
      row<CTCX86_ARM, CTCParameterX86_ARM>("CTC"),
      row<GetSumX86_ARM, GetSumParameterX86_ARM>("GetSum"),
      row<NNUpsampleX86_ARM, NNUpsampleParameterX86_ARM>("NNUpsample"),
      row<PoolingSpecificX86_ARM, PoolingSpecificParameterX86_ARM>("PoolingSpecific"),
      row<SllstmX86_ARM, SllstmParameterX86_ARM>("SLLSTM"),
      row<UnpoolingX86_ARM, UnpoolingParameterX86_ARM>("Unpooling"),
      row<SlgrnnX86_ARM, SlgrnnParameterX86_ARM>("SLGRNN"),
      row<SubpixelDownX86_ARM, SubpixelDownParameterX86_ARM>("SubpixelDown"),
      row<SubpixelUpX86_ARM, SubpixelUpParameterX86_ARM>("SubpixelUp"),
      row<ReduceX86_ARM, ReduceParameterX86_ARM>("Reduce"),
      row<ReflectionPadX86_ARM, ReflectionPadParameterX86_ARM>("ReflectionPad"),
      row<BilateralSliceApplyX86_ARM, BilateralSliceApplyParameterX86_ARM>("BilateralSliceApply"),
      row<BilinearSampleX86_ARM, BilinearSampleParameterX86_ARM>("BilinearSample"),
      row<MatMulX86_ARM, MatMulParameterX86_ARM>("MatMul"),
      row<BGemmX86_ARM, BGemmParameterX86_ARM>("BGemm"),
      row<ForwardWarpX86_ARM, ForwardWarpParameterX86_ARM>("ForwardWarp"),
      row<BackwardWarpX86_ARM, BackwardWarpParameterX86_ARM>("BackwardWarp"),
      row<ParameterX86_ARM, ParameterParameterX86_ARM>("Parameter"),
      row<PixelShuffleX86_ARM, PixelShuffleParameterX86_ARM>("PixelShuffle"),
      row<HeatMap2CoordX86_ARM, HeatMap2CoordParameterX86_ARM>("HeatMap2Coord"),
      row<GRUX86_ARM, GRUParameterX86_ARM>("GRU"),
      row<GridSample3DX86_ARM, GridSample3DParameterX86_ARM>("GridSample3D"),
      row<MainTransformX86_ARM, MainTransformParameterX86_ARM>("MainTransform"),
  };
  // Filled in by the call below; it is the only bound on the table, which comes back as a bare
  // pointer.
  size_t count = 0;
  const LayerTypeRow* table = cpuLayerTypeTable(count);
  // The cursor is shared by all rows and never moves back. If Interp stood before Pooling in the
  // table, the search for Interp would start at Pooling, find nothing and stop at count. The
  // cursor stays on a matched entry, so the same name listed twice in a row would match one entry
  // twice.
  size_t at = 0;
  for (const Row& r : rows) {
    while (at < count && std::string(table[at].type) != r.type) ++at;
    // Has to be an ASSERT: with the cursor at count, the lines below would call factories from
    // beyond the end of the table.
    ASSERT_LT(at, count) << r.type << " missing or out of order";
    // Each factory call makes a new object that belongs to this test and is deleted at the end of
    // the pass.
    Layer* layer = table[at].layer();
    LayerParameter* parameter = table[at].parameter();
    // EXPECT rather than ASSERT, so that a wrong class still reaches the two deletes and the
    // remaining rows are checked as well.
    EXPECT_TRUE(r.isLayer(layer)) << r.type;
    EXPECT_TRUE(r.isParameter(parameter)) << r.type;
    delete layer;
    delete parameter;
  }
  // Type names match byte for byte.
  for (const char* wrong : {"Correlation2D", "pooling", "Gru"})
    for (size_t i = 0; i < count; ++i) EXPECT_NE(std::string(wrong), table[i].type);
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
