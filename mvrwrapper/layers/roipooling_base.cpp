// "ROIPooling": settings in the kernel object, a regions view over bottom 1
// and the (pooled_w, pooled_h, C, R) top.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoipoolingBaseParamUnit[] = "mvrwrapper/parameters/roipooling_base_param";
constexpr char kRoipoolingBaseLayerUnit[] = "mvrwrapper/layers/roipooling_base";

// Shared by inferShapes and reshape. The caller supplies the view: a temporary in the first case,
// the layer's own regionsView in the second.
void roiPoolingShape(const mvr_roi_pooling_param* p, const std::vector<Tensor*>& bottoms,
                     const std::vector<Tensor*>& tops, Tensor& view, const char* unit) {
  requireRegionBottoms(bottoms, tops, unit);
  const Tensor& features = *bottoms[0];
  const Tensor& regions = *bottoms[1];
  if (regions.dim(2) <= 4)
    MVR_LOG(unit, "The channels of roi must equal to or be greater than 5, but actually it is %zu.\n",
            regions.dim(2));
  // Five is the smallest accepted count of values per region, matching the test above: 4 is
  // logged, 5 is not.
  requireRegionValues(regions.dim(2), 5, unit);
  // Drops dimensions 0 and 1 and keeps values by regions, so a (1, 1, 5, 300) bottom is described
  // to the kernel as (5, 300).
  view.setShape(features.dataType(), regions.dim(2), regions.dim(3));
  // Starts at ones because reshape reads four entries; an axis the kernel does not fill then
  // counts as 1.
  size_t ndims = 0, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_roi_pooling_output_shape(p, &features.desc, &view.desc, &ndims, dims));
  tops[0]->reshape(dims);
  // Must follow the reshape, since it reads the top's new descriptor.
  MVR_CHECK_STATUS(unit, mvr_roi_pooling_check(p, &features.desc, &view.desc, &tops[0]->desc));
}

}  // namespace

// The kernel object lives as long as this parameter object. The readers only initialise it, so
// reading settings again reuses the same one.
ROIPoolingParameterBase::ROIPoolingParameterBase() {
  MVR_CHECK_STATUS(kRoipoolingBaseParamUnit, mvr_roi_pooling_param_create(&kernelParam));
}

ROIPoolingParameterBase::~ROIPoolingParameterBase() { mvr_roi_pooling_param_destroy(kernelParam); }

void ROIPoolingParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ROIPoolingParameter& m = layer.roi_pooling_param();
  MVR_CHECK_STATUS(kRoipoolingBaseParamUnit,
                   mvr_roi_pooling_param_init(kernelParam, m.pooled_w(), m.pooled_h(), m.spatial_scale()));
}

void ROIPoolingParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("roi_pooling_param", node);
  unsigned pooledW = 0, pooledH = 0;
  float scale = 1.0f;
  node.getUInt("pooled_w", pooledW);
  node.getUInt("pooled_h", pooledH);
  node.getFloat("spatial_scale", scale);
  MVR_CHECK_STATUS(kRoipoolingBaseParamUnit, mvr_roi_pooling_param_init(kernelParam, pooledW, pooledH, scale));
}

void ROIPoolingParameterBase::inferShapes() {
  // Only the shapes matter in this pass, so the view can die with the call.
  Tensor view;
  roiPoolingShape(kernelParam, tensorList(bottoms), tensorList(tops), view, kRoipoolingBaseParamUnit);
}

void ROIPoolingBase::reshape() {
  roiPoolingShape(static_cast<ROIPoolingParameterBase*>(param)->kernelParam, bottoms, tops, regionsView,
                  kRoipoolingBaseLayerUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
