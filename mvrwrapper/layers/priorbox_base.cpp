// "PriorBox": settings and the (W x H x P x 4, 2, 1, 1) prior plane.
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/detection_base.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kPriorboxBaseParamUnit[] = "mvrwrapper/parameters/priorbox_base_param";
constexpr char kPriorboxBaseLayerUnit[] = "mvrwrapper/layers/priorbox_base";
// The kernel object holds at most four given ratios and four variances.
constexpr size_t kMaxListLength = 4;

// Shared by the parameter and the layer, which differ only in the unit name reported on errors.
// The query has to precede the reshape, and the final check needs the reshaped top.
void priorBoxShape(const mvr_prior_box_param* p, const std::vector<Tensor*>& bottoms,
                   const std::vector<Tensor*>& tops, const char* unit) {
  // Bottom 0 is the feature map and bottom 1 the image. Further bottoms are accepted but not read.
  if (bottoms.size() < 2 || tops.empty()) {
    MVR_LOG(unit, "PriorBox needs a feature map, an image and one top.\n");
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  size_t ndims = 0, dims[4] = {1, 1, 1, 1};
  // The query takes the feature map as plain dims but the image as a descriptor, hence the copy.
  const size_t featureDims[4] = {bottoms[0]->dim(0), bottoms[0]->dim(1), bottoms[0]->dim(2),
                                 bottoms[0]->dim(3)};
  MVR_CHECK_STATUS(unit, mvr_prior_box_output_shape(p, featureDims, &bottoms[1]->desc, &ndims, dims));
  // Axes beyond the reported count become 1: with ndims 2 the top is (dims[0], dims[1], 1, 1).
  tops[0]->reshape(dims[0], dims[1], ndims > 2 ? dims[2] : 1, ndims > 3 ? dims[3] : 1);
  MVR_CHECK_STATUS(unit, mvr_prior_box_shape_check(p, &bottoms[0]->desc, &bottoms[1]->desc, &tops[0]->desc));
}

}  // namespace

PriorBoxParameterBase::PriorBoxParameterBase() {
  MVR_CHECK_STATUS(kPriorboxBaseParamUnit, mvr_prior_box_param_create(&kernelParam));
}

// The kernel object lives exactly as long as this parameter, so layers may only borrow it.
PriorBoxParameterBase::~PriorBoxParameterBase() { mvr_prior_box_param_destroy(kernelParam); }

void PriorBoxParameterBase::init(const std::vector<float>& ratios, const std::vector<float>& variances,
                                 bool flip, bool clip, float minSize, float maxSize) {
  // Tested before the kernel sees the lists. Five ratios throw even with four variances, while
  // empty lists pass this test.
  if (ratios.size() > kMaxListLength || variances.size() > kMaxListLength) {
    MVR_LOG(kPriorboxBaseParamUnit, "PriorBox takes at most 4 aspect ratios and 4 variances, but has %zu and %zu.\n",
            ratios.size(), variances.size());
    throwCheckError(kPriorboxBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  MVR_CHECK_STATUS(kPriorboxBaseParamUnit, mvr_prior_box_param_init(kernelParam, ratios.data(), ratios.size(),
                                                        variances.data(), variances.size(), flip, clip,
                                                        minSize, maxSize));
}

void PriorBoxParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PriorBoxParameter& m = layer.prior_box_param();
  // The ranges are copied into vectors because the initializer takes contiguous float arrays with
  // their lengths. An absent max size is passed as 0.
  init(std::vector<float>(m.aspect_ratio().begin(), m.aspect_ratio().end()),
       std::vector<float>(m.variance().begin(), m.variance().end()), m.flip(), m.clip(), m.min_size(),
       m.has_max_size() ? m.max_size() : 0.0f);
}

void PriorBoxParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("prior_box_param", node);
  float minSize = 0.0f, maxSize = 0.0f;
  // Both flags are on unless the text turns them off.
  bool flip = true, clip = true;
  node.getFloat("min_size", minSize);
  node.getFloat("max_size", maxSize);
  node.getBool("flip", flip);
  node.getBool("clip", clip);
  auto list = [&node](const char* key) {
    std::vector<float> values;
    for (size_t i = 0, n = node.count(key); i < n; ++i) {
      float v = 0.0f;
      // An entry that cannot be read is dropped, so the list may be shorter than the key's count,
      // and the limit of four applies to what remains.
      if (node.getFloat(key, i, v)) values.push_back(v);
    }
    return values;
  };
  init(list("aspect_ratio"), list("variance"), flip, clip, minSize, maxSize);
}

void PriorBoxParameterBase::inferShapes() {
  requireOutOfPlace(*this, kPriorboxBaseParamUnit, __LINE__);
  priorBoxShape(kernelParam, tensorList(bottoms), tensorList(tops), kPriorboxBaseParamUnit);
}

void PriorBoxBase::reshape() {
  // Uses the object filled when the settings were read; only the tensors may have changed since
  // then.
  priorBoxShape(static_cast<PriorBoxParameterBase*>(param)->kernelParam, bottoms, tops, kPriorboxBaseLayerUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
