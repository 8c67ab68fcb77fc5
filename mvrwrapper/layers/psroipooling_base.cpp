// "PSROIPooling": settings in the kernel object and the (G, G, output_dim, R)
// top.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kPsroipoolingBaseParamUnit[] = "mvrwrapper/parameters/psroipooling_base_param";
constexpr char kPsroipoolingBaseLayerUnit[] = "mvrwrapper/layers/psroipooling_base";

// Shared by inferShapes and reshape. The channel test works on the plain fields while the kernel
// calls read kernelParam, so init() must have run since the fields last changed. A surplus of
// channels passes and is logged when logChannels is set, which keeps the message out of repeated
// reshapes.
void psroiShape(const PSROIPoolingParameterBase& p, const std::vector<Tensor*>& bottoms,
                const std::vector<Tensor*>& tops, const char* unit, bool logChannels) {
  requireRegionBottoms(bottoms, tops, unit);
  const Tensor& features = *bottoms[0];
  const Tensor& regions = *bottoms[1];
  // Widened before multiplying so that the product is formed in 64 bits.
  const uint64_t g = static_cast<uint64_t>(p.group_size);
  const uint64_t need = static_cast<uint64_t>(p.output_dim) * g * g;
  if (logChannels && features.dim(2) != need)
    MVR_LOG(unit, "The psroi_pooling's input channel is %ld, but outptu_dim * pooled_height * pooled_width is %ld.\n",
            static_cast<long>(features.dim(2)), static_cast<long>(need));
  requirePositionChannels(features.dim(2), p.output_dim, p.group_size, unit);
  requireRegionValues(regions.dim(2), 5, unit);
  // The kernel takes the regions as a two-dimensional (values, count) tensor, so the height and
  // width of the region bottom are left out. The view lends its descriptor alone; no memory is
  // allocated for it here.
  Tensor view;
  view.setShape(features.dataType(), regions.dim(2), regions.dim(3));
  // The ones fill any entry the shape call leaves unset, since reshape takes all four.
  size_t ndims = 0, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_psroi_pooling_output_shape(p.kernelParam, &features.desc, &view.desc, &ndims, dims));
  tops[0]->reshape(dims);
  // Comes after the reshape because it reads the top's descriptor, which must already have its
  // final shape.
  MVR_CHECK_STATUS(unit, mvr_psroi_pooling_check(p.kernelParam, &features.desc, &view.desc, &tops[0]->desc));
}

}  // namespace

// The kernel object lives exactly as long as this parameter object; the destructor releases it.
PSROIPoolingParameterBase::PSROIPoolingParameterBase() {
  MVR_CHECK_STATUS(kPsroipoolingBaseParamUnit, mvr_psroi_pooling_param_create(&kernelParam));
}

PSROIPoolingParameterBase::~PSROIPoolingParameterBase() { mvr_psroi_pooling_param_destroy(kernelParam); }

// Copies the settings into the kernel object. Both readers end here, so the fields and kernelParam
// agree; code that alters a field later must call this again. group_size is passed twice, as the
// pooled height and width are equal.
void PSROIPoolingParameterBase::init() {
  // Negative sizes would wrap to huge unsigned ones in the kernel object.
  requirePositiveSizes(group_size, output_dim, kPsroipoolingBaseParamUnit);
  MVR_CHECK_STATUS(kPsroipoolingBaseParamUnit, mvr_psroi_pooling_param_init(
                                   kernelParam, static_cast<size_t>(output_dim), static_cast<size_t>(group_size),
                                   static_cast<size_t>(group_size), spatial_scale, roi_scale));
}

void PSROIPoolingParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PSROIPoolingParameter& m = layer.psroi_pooling_param();
  output_dim = m.output_dim();
  group_size = m.group_size();
  spatial_scale = m.spatial_scale();
  roi_scale = m.roi_scale();
  init();
}

// The defaults are set before the reads. Sizes starting at 0 make init() refuse a block that lacks
// output_dim or group_size, while a missing roi_scale leaves 1.
void PSROIPoolingParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("psroi_pooling_param", node);
  output_dim = 0;
  group_size = 0;
  spatial_scale = 0.0f;
  roi_scale = 1.0f;
  node.getInt64("output_dim", output_dim);
  node.getInt64("group_size", group_size);
  node.getFloat("spatial_scale", spatial_scale);
  node.getFloat("roi_scale", roi_scale);
  init();
}

void PSROIPoolingParameterBase::inferShapes() {
  psroiShape(*this, tensorList(bottoms), tensorList(tops), kPsroipoolingBaseParamUnit, true);
}

void PSROIPoolingBase::reshape() {
  psroiShape(*static_cast<PSROIPoolingParameterBase*>(param), bottoms, tops, kPsroipoolingBaseLayerUnit, false);
}

}  // namespace mvrwrapper
}  // namespace hpc
