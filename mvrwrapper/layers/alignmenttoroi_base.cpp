// "AlignmentToRoi": scales and bounds of the mouth and eye regions, and three
// tops of (1, 1, 5, N).
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/roi_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kAlignmenttoroiBaseParamUnit[] = "mvrwrapper/parameters/alignmenttoroi_base_param";
constexpr char kAlignmenttoroiBaseLayerUnit[] = "mvrwrapper/layers/alignmenttoroi_base";
// 106 landmarks of (x, y).
constexpr size_t kLandmarkValues = 212;

void alignmentToRoiShape(const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops,
                         const char* unit) {
  if (bottoms.empty() || tops.size() != 3) {
    MVR_LOG(unit, "AlignmentToRoi needs one bottom and three tops, but has %zu and %zu.\n", bottoms.size(),
            tops.size());
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  const Tensor& landmarks = *bottoms[0];
  const size_t perFace = landmarks.dim(0) * landmarks.dim(1) * landmarks.dim(2);
  if (perFace < kLandmarkValues) {
    MVR_LOG(unit, "A face needs %zu landmark values, but has %zu.\n", kLandmarkValues, perFace);
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  for (Tensor* top : tops) top->reshape(1, 1, 5, landmarks.dim(3));
}

}  // namespace

void AlignmentToRoiParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::AlignmentToROIParameter& m = layer.alignment_to_roi_param();
  mouth_scale = m.mouth_scale();
  eye_scale = m.eye_scale();
  max_width = m.max_width();
  max_height = m.max_height();
}

void AlignmentToRoiParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("alignment_to_roi_param", node);
  mouth_scale = 1.0f;
  eye_scale = 1.0f;
  max_width = 256;
  max_height = 256;
  node.getFloat("mouth_scale", mouth_scale);
  node.getFloat("eye_scale", eye_scale);
  node.getInt("max_width", max_width);
  node.getInt("max_height", max_height);
}

void AlignmentToRoiParameterBase::inferShapes() {
  if (bottoms.size() != 1)
    MVR_LOG(kAlignmenttoroiBaseParamUnit, "AlignmentToRoi: The number of bottoms must be 1, but which is: %zu.\n", bottoms.size());
  if (tops.size() != 3)
    MVR_LOG(kAlignmenttoroiBaseParamUnit, "AlignmentToRoi: The number of tops must be 3, but which is: %zu.\n", tops.size());
  alignmentToRoiShape(tensorList(bottoms), tensorList(tops), kAlignmenttoroiBaseParamUnit);
}

void AlignmentToRoiBase::reshape() { alignmentToRoiShape(bottoms, tops, kAlignmenttoroiBaseLayerUnit); }

}  // namespace mvrwrapper
}  // namespace hpc
