/*
 * Repeats a tensor along one axis with the mvr tile kernel. The parameter owns the mvr tile
 * object; the readers fill it through set, which only logs a bad axis and leaves the refusal to
 * tileShape, the routine behind both inferShapes and reshape. The executor captures the tile
 * object along with the layer, so the parameter must outlive it.
 */
#include "mvrwrapper/layers/tile.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kTileParamUnit = "mvrwrapper/parameters/tile_base_param";
constexpr const char* kTileLayerUnit = "mvrwrapper/layers/tile_base";
constexpr const char* kTileCpuUnit = "mvrwrapper/x86_arm/layers/tile_x86_arm";

void tileShape(const char* unit, const TileParameterBase& p, const Tensor& bottom, Tensor& top) {
  // p.tiles is the signed count as configured, so -2 is refused here although the tile object was
  // given 0 for it.
  MVR_REQUIRE(unit, p.tiles >= 1 && &top != &bottom, MVR_INVALID_ARGUMENTS);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  // An axis past 3 has no dim to read, so the product test is skipped for it.
  if (p.tile->axis <= 3) {
    size_t tiled = 0;
    // The product is tried before the shape is computed: an extent of 2^61 tiled 8 times would
    // wrap a 64-bit size_t to 0.
    MVR_REQUIRE(unit, !__builtin_mul_overflow(bottom.dim(static_cast<int>(p.tile->axis)), p.tile->tiles, &tiled),
                MVR_INVALID_ARGUMENTS);
  }
  MVR_CHECK_STATUS(unit, mvr_tile_output_shape(p.tile, &bottom.desc, &ndims, dims));
  if (top.dataType() != bottom.dataType()) top.setDataType(bottom.dataType());
  reshapeTo(top, dims);
  MVR_CHECK_STATUS(unit, mvr_tile_check(p.tile, &bottom.desc, &top.desc));
}

}  // namespace

TileParameterBase::TileParameterBase() { MVR_CHECK_STATUS(kTileParamUnit, mvr_tile_param_create(&tile)); }

TileParameterBase::~TileParameterBase() { mvr_tile_param_destroy(tile); }

void TileParameterBase::set(int axis, int count) {
  const int index = dimIndexOfAxis(axis);
  if (index < 0 || index > 3) MVR_LOG(kTileParamUnit, "Invalid axis: %d\n", index);
  tiles = count;
  // Out-of-range values reach the kernel object as values its check refuses.
  const size_t dim = index < 0 ? ~size_t{0} : static_cast<size_t>(index);
  MVR_CHECK_STATUS(kTileParamUnit, mvr_tile_param_init(tile, dim, count < 1 ? 0 : static_cast<size_t>(count)));
}

void TileParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::TileParameter& p = layer.tile_param();
  set(p.has_axis() ? p.axis() : 1, p.tiles());
}

void TileParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("tile_param", p);
  // Defaults that make the layer a plain copy when neither key is set.
  int axis = 1, count = 1;
  p.getInt("axis", axis);
  p.getInt("tiles", count);
  set(axis, count);
}

void TileParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kTileParamUnit, bottoms, 1, 1, tops, 1, 1);
  tileShape(kTileParamUnit, *this, *bottoms[0], *tops[0]);
}

void TileBase::reshape() { tileShape(kTileLayerUnit, *static_cast<TileParameterBase*>(param), *bottoms[0], *tops[0]); }

void TileExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kTileCpuUnit, mvr_tile_forward(context, object, bottomDesc, bottomData, topDesc, topData));
}

Executor* TileX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<TileExecutorX86_ARM>(existing);
  e->capture(*this, static_cast<TileParameterBase*>(param)->tile);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
