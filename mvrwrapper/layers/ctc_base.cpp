#include "mvrwrapper/layers/ctc_base.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvr_ctc_shape.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"
#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kCtcBaseUnit = "mvrwrapper/parameters/ctc_base_param";
}  // namespace

void CTCParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::CTCParameter& m = layer.ctc_param();
  threshold = m.has_threshold() ? m.threshold() : 0.7f;
  type = !m.has_type() ? 0 : m.type() == 2 ? 2 : m.type() == 1 ? 1 : 0;
}

void CTCParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "ctc_param");
  p.getFloat("threshold", threshold);
  std::string name = "best_path";
  p.getString("type", name);
  type = name == "best_path" ? 0 : name == "best_path_thres" ? 1 : 2;
}

// The probabilities alone (the layer makes its own indicators) or the
// indicators and the probabilities; labels, then steps and scores. The
// layer's check reads any count but two bottoms as one: with three, it
// filled indicators it had given no memory.
template <class B, class T>
void requireCTCCounts(const B& bottoms, const T& tops) {
  MVR_REQUIRE_COUNTS(kCtcBaseUnit, bottoms, 1, 2, tops, 1, 3);
}

template <class B, class T>
void shapeCTCTops(const B& bottoms, const T& tops) {
  requireCTCCounts(bottoms, tops);
  for (size_t i = 0; i < tops.size(); ++i) tops[i]->reshape(bottoms[0]->dim(2), bottoms[0]->dim(3));
}

void CTCParameterBase::inferShapes() {
  requireCTCCounts(bottoms, tops);
  requireOutOfPlace(*this, kCtcBaseUnit, __LINE__);
  const Tensor& first = *bottoms[0];
  const uint32_t T = static_cast<uint32_t>(first.dataType());
  const size_t K = first.dim(2), N = first.dim(3);
  const size_t L = bottoms.size() == 2 ? bottoms[1]->dim(1) : first.dim(1);
  mvr_tensor_desc indicator{}, probabilities{};
  MVR_CHECK_STATUS(kCtcBaseUnit, mvr_tensor_desc_init_2d(T, K, N, &indicator));
  MVR_CHECK_STATUS(kCtcBaseUnit, mvr_tensor_desc_init_3d(T, L, K, N, &probabilities));
  shapeCTCTops(bottoms, tops);
  MVR_CHECK_STATUS(kCtcBaseUnit, mvr_ctc_shape_check(&indicator, &probabilities, &tops[0]->desc));
}

void CTCBase::reshape() { shapeCTCTops(bottoms, tops); }

}  // namespace mvrwrapper
}  // namespace hpc
