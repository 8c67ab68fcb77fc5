// "PSROIAlignPooling": settings and the (G, G, output_dim, R) top.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {

namespace {

constexpr char kPsroialignpoolingBaseParamUnit[] = "mvrwrapper/parameters/psroialignpooling_base_param";
constexpr char kPsroialignpoolingBaseLayerUnit[] = "mvrwrapper/layers/psroialignpooling_base";

// A channel count that differs from output_dim * G * G is just logged here;
// requirePositionChannels then refuses a map with too few. With output_dim 10 and G 7 the need is
// 490: 512 channels are logged and accepted, 480 are logged and refused.
void psroiAlignShape(const PSROIAlignPoolingParameterBase& p, const std::vector<Tensor*>& bottoms,
                     const std::vector<Tensor*>& tops, const char* unit) {
  requireRegionBottoms(bottoms, tops, unit);
  const size_t channels = bottoms[0]->dim(2);
  const size_t need = static_cast<size_t>(p.output_dim) * static_cast<size_t>(p.group_size) *
                      static_cast<size_t>(p.group_size);
  if (channels != need)
    MVR_LOG(unit, "The psroi_align_poolng's input channel is %zu, but output_dim * pooled_height * pooled_width is %zu.\n",
            channels, need);
  // Has to run before requirePositionChannels, which casts both numbers to size_t: a group_size of
  // 0 would make the need 0, and any map would pass.
  requirePositiveSizes(p.group_size, p.output_dim, unit);
  requirePositionChannels(channels, p.output_dim, p.group_size, unit);
  requireRegionValues(bottoms[1]->dim(2), 5, unit);
  const size_t g = static_cast<size_t>(p.group_size);
  // One G x G x output_dim block per region, so G 7, output_dim 10 and 300 regions give (7, 7, 10,
  // 300).
  tops[0]->reshape(g, g, static_cast<size_t>(p.output_dim), bottoms[1]->dim(3));
}

}  // namespace

void PSROIAlignPoolingParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PSROIAlignPoolingParameter& m = layer.psroi_align_pooling_param();
  spatial_scale = m.spatial_scale();
  output_dim = m.output_dim();
  group_size = m.group_size();
  sample_num = m.sample_num();
  requirePositiveSizes(group_size, output_dim, kPsroialignpoolingBaseParamUnit);
}

// sample_num is set to 1 before the reads, so a block without that entry means one sample. The
// sizes are checked last, once both have their final values.
void PSROIAlignPoolingParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("psroi_align_pooling_param", node);
  sample_num = 1;
  node.getFloat("spatial_scale", spatial_scale);
  node.getInt("output_dim", output_dim);
  node.getInt("group_size", group_size);
  node.getInt("sample_num", sample_num);
  requirePositiveSizes(group_size, output_dim, kPsroialignpoolingBaseParamUnit);
}

void PSROIAlignPoolingParameterBase::inferShapes() {
  psroiAlignShape(*this, tensorList(bottoms), tensorList(tops), kPsroialignpoolingBaseParamUnit);
}

// Repeats the work of inferShapes on the layer's own tensors, so a changed region count reaches
// dim 3 of the top.
void PSROIAlignPoolingBase::reshape() {
  psroiAlignShape(*static_cast<PSROIAlignPoolingParameterBase*>(param), bottoms, tops, kPsroialignpoolingBaseLayerUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
