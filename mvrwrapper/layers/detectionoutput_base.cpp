// "DetectionOutput": settings and the fixed output bound of 64 rows of seven
// values.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/detection_base.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kDetectionoutputBaseParamUnit[] = "mvrwrapper/parameters/detectionoutput_base_param";

void detectionOutputShape(const std::vector<Tensor*>& tops) {
  if (!tops.empty()) tops[0]->reshape(7, 64, 1, 1);
}

}  // namespace

DetectionOutputParameterBase::DetectionOutputParameterBase() {
  MVR_CHECK_STATUS(kDetectionoutputBaseParamUnit, mvr_detection_output_param_create(&kernelParam));
}

DetectionOutputParameterBase::~DetectionOutputParameterBase() {
  mvr_detection_output_param_destroy(kernelParam);
}

void DetectionOutputParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::DetectionOutputParameter& m = layer.detection_output_param();
  // Negative limits and ids become (size_t)-1, which the kernel reads as
  // "none".
  MVR_CHECK_STATUS(kDetectionoutputBaseParamUnit,
                   mvr_detection_output_param_init(
                       kernelParam, m.num_classes(),
                       static_cast<size_t>(static_cast<int64_t>(m.background_label_id())),
                       static_cast<size_t>(static_cast<int64_t>(m.nms_param().top_k())),
                       static_cast<size_t>(static_cast<int64_t>(m.keep_top_k())),
                       m.nms_param().nms_threshold(), m.confidence_threshold()));
}

void DetectionOutputParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node, nms;
  layer.getChild("detection_output_param", node);
  node.getChild("nms_param", nms);
  unsigned classes = 0, background = 0, keepTopK = 0, topK = 0;
  float nmsThreshold = 0.3f, confidence = 0.0f;
  node.getUInt("num_classes", classes);
  node.getUInt("background_label_id", background);
  node.getUInt("keep_top_k", keepTopK);
  nms.getUInt("top_k", topK);
  nms.getFloat("nms_threshold", nmsThreshold);
  node.getFloat("confidence_threshold", confidence);
  MVR_CHECK_STATUS(kDetectionoutputBaseParamUnit, mvr_detection_output_param_init(kernelParam, classes, background, topK,
                                                               keepTopK, nmsThreshold, confidence));
}

void DetectionOutputParameterBase::inferShapes() { detectionOutputShape(tensorList(tops)); }

void DetectionOutputBase::reshape() { detectionOutputShape(tops); }

}  // namespace mvrwrapper
}  // namespace hpc
