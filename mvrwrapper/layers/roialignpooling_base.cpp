// "ROIAlignPooling" and "ROIAlignPoolingPod": pooled sizes, scale and sample
// count, and the (pooled_w, pooled_h, C, R) top.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoialignpoolingBaseParamUnit[] = "mvrwrapper/parameters/roialignpooling_base_param";
constexpr char kRoialignpoolingBaseLayerUnit[] = "mvrwrapper/layers/roialignpooling_base";
constexpr char kPodParamUnit[] = "mvrwrapper/parameters/roialignpoolingpod_base_param";
constexpr char kPodLayerUnit[] = "mvrwrapper/layers/roialignpoolingpod_base";

// A template because the two layers have different message types with the same four accessors.
template <class Message>
void readAlignPooling(ROIAlignPoolingParameterBase& p, const Message& m, const char* unit) {
  p.pooled_w = m.pooled_w();
  p.pooled_h = m.pooled_h();
  p.spatial_scale = m.spatial_scale();
  p.sample_num = m.sample_num();
  // A size too large for int64_t turns negative in the cast and is refused along with 0.
  requirePositiveSizes(static_cast<int64_t>(p.pooled_w), static_cast<int64_t>(p.pooled_h), unit);
}

// Text counterpart of readAlignPooling. The sizes start at 0, so leaving one out is an error; the
// scale and the sample count default to 1.
void readAlignPoolingText(ROIAlignPoolingParameterBase& p, PrototxtNode node, const char* unit) {
  uint64_t pooledW = 0, pooledH = 0;
  p.spatial_scale = 1.0f;
  p.sample_num = 1;
  node.getUInt64("pooled_w", pooledW);
  node.getUInt64("pooled_h", pooledH);
  node.getFloat("spatial_scale", p.spatial_scale);
  node.getInt("sample_num", p.sample_num);
  p.pooled_w = pooledW;
  p.pooled_h = pooledH;
  requirePositiveSizes(static_cast<int64_t>(pooledW), static_cast<int64_t>(pooledH), unit);
}

// The message asks for exactly 5 values, but the refusal applies below 5: a record of 6 is logged
// and accepted, one of 4 is logged and refused. stop is the ending of the logged sentence, which
// differs between the two callers.
void alignPoolingShape(const ROIAlignPoolingParameterBase& p, const std::vector<Tensor*>& bottoms,
                       const std::vector<Tensor*>& tops, const char* unit, const char* stop) {
  // The size test guards bottoms[1], since pooledRegionShape has not yet refused a missing region
  // bottom.
  if (bottoms.size() >= 2 && bottoms[1]->dim(2) != 5)
    MVR_LOG(unit, "The channels of roi must be 5, but actually it is %zu%s\n", bottoms[1]->dim(2), stop);
  pooledRegionShape(bottoms, tops, p.pooled_w, p.pooled_h, false, 5, unit);
}

// Pod regions may leave out the batch index, so the lower bound is 4 instead of 5. Records of 4 or
// 5 pass silently, 6 is logged and accepted, and 3 is logged and then refused by
// pooledRegionShape.
void podShape(const ROIAlignPoolingParameterBase& p, const std::vector<Tensor*>& bottoms,
              const std::vector<Tensor*>& tops, const char* unit) {
  const size_t values = bottoms.size() >= 2 ? bottoms[1]->dim(2) : 0;
  if (bottoms.size() >= 2 && values != 4 && values != 5) {
    MVR_LOG(unit, "The channels of roi must be 5 or 4, but actually it is %zu.\n", values);
    MVR_LOG(unit, "When channels = 4, the roi data only have x1, y1, x2, y2, without batch_index.\n");
  }
  pooledRegionShape(bottoms, tops, p.pooled_w, p.pooled_h, false, 4, unit);
}

}  // namespace

// The sign test follows the shared reader, which fills sample_num. A count of 0 is accepted here.
void ROIAlignPoolingParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  readAlignPooling(*this, layer.roi_align_pooling_param(), kRoialignpoolingBaseParamUnit);
  // A negative count would become an endless sample loop in the kernel.
  if (sample_num < 0) {
    MVR_LOG(kRoialignpoolingBaseParamUnit, "sample_num must not be negative, but it is %d.\n", sample_num);
    throwCheckError(kRoialignpoolingBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

void ROIAlignPoolingParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("roi_align_pooling_param", node);
  readAlignPoolingText(*this, node, kRoialignpoolingBaseParamUnit);
  // The same rule as for the message form, so both sources of settings accept the same range.
  if (sample_num < 0) {
    MVR_LOG(kRoialignpoolingBaseParamUnit, "sample_num must not be negative, but it is %d.\n", sample_num);
    throwCheckError(kRoialignpoolingBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

void ROIAlignPoolingParameterBase::inferShapes() {
  // Must come before the shape step, which overwrites the top's dimensions.
  requireOutOfPlace(*this, kRoialignpoolingBaseParamUnit, __LINE__);
  alignPoolingShape(*this, tensorList(bottoms), tensorList(tops), kRoialignpoolingBaseParamUnit, ".");
}

void ROIAlignPoolingBase::reshape() {
  alignPoolingShape(*static_cast<ROIAlignPoolingParameterBase*>(param), bottoms, tops, kRoialignpoolingBaseLayerUnit, "");
}

// Uses the shared reader with its own message type and unit name, so a refused size is reported
// under the pod layer.
void ROIAlignPoolingPodParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  readAlignPooling(*this, layer.roi_align_pooling_pod_param(), kPodParamUnit);
}

void ROIAlignPoolingPodParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("roi_align_pooling_pod_param", node);
  readAlignPoolingText(*this, node, kPodParamUnit);
}

void ROIAlignPoolingPodParameterBase::inferShapes() {
  requireOutOfPlace(*this, kPodParamUnit, __LINE__);
  podShape(*this, tensorList(bottoms), tensorList(tops), kPodParamUnit);
}

// The cast to the common base is enough, as podShape reads nothing but the pooled sizes from it.
void ROIAlignPoolingPodBase::reshape() {
  podShape(*static_cast<ROIAlignPoolingParameterBase*>(param), bottoms, tops, kPodLayerUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
