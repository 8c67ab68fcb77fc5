/*
 * A normalize layer with L1 or L2 mode is set up and run through a kernel parameter object that
 * the layer parameter creates and destroys. Both readers funnel into one setter that initializes
 * this object. Shape inference, the CPU check and the executor all take the same object, so
 * settings have to be read before them.
 */
#include "mvrwrapper/layers/normalize.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_softmax.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kNormalizeParamUnit = "mvrwrapper/parameters/normalize_base_param";
constexpr const char* kNormalizeLayerUnit = "mvrwrapper/layers/normalize_base";
constexpr const char* kNormalizeCpuUnit = "mvrwrapper/x86_arm/layers/normalize_x86_arm";

void normalizeShape(const char* unit, const mvr_normalize_param* object, const std::vector<Tensor*>& bottoms,
                    const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_normalize_output_shape(object, &bottoms[0]->desc, &ndims, dims));
  // In place the tensor already has its shape and is left alone; only a separate top is resized.
  if (tops[0] != bottoms[0]) reshapeTo(*tops[0], dims);
}

}  // namespace

NormalizeParameterBase::NormalizeParameterBase() { MVR_CHECK_STATUS(kNormalizeParamUnit, mvr_normalize_param_create(&object)); }

NormalizeParameterBase::~NormalizeParameterBase() { mvr_normalize_param_destroy(object); }

// Mode 1 is L1 and 2 is L2. Another value is logged and replaced by 2, so an unsupported mode does
// not stop the load.
void NormalizeParameterBase::set(int mode, float coeff) {
  if (mode != 1 && mode != 2) {
    MVR_LOG(kNormalizeParamUnit, "Pool mode IS NOT SUPPORTED\n");
    mode = 2;
  }
  MVR_CHECK_STATUS(kNormalizeParamUnit, mvr_normalize_param_init(object, mode, coeff));
}

void NormalizeParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::NormalizeParameter p = layer.normalize_param();
  set(static_cast<int>(p.mode()), p.coeff());
}

void NormalizeParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("normalize_param", p);
  float coeff = 0.0f;
  // An absent mode means L2. An unknown name such as "L3" maps to 0 below, which the setter logs
  // and turns into 2.
  std::string mode = "L2";
  p.getFloat("coeff", coeff);
  p.getString("mode", mode);
  set(mode == "L1" ? 1 : mode == "L2" ? 2 : 0, coeff);
}

void NormalizeParameterBase::inferShapes() { normalizeShape(kNormalizeParamUnit, object, asTensors(bottoms), asTensors(tops)); }

void NormalizeBase::reshape() {
  normalizeShape(kNormalizeLayerUnit, static_cast<NormalizeParameterBase*>(param)->object, bottoms, tops);
}

// Needs the context and both tensors' descriptors, so it belongs after the shapes are set.
void NormalizeX86_ARM::check() {
  MVR_CHECK_STATUS(kNormalizeCpuUnit, mvr_normalize_check(param->context, static_cast<NormalizeParameterBase*>(param)->object,
                                                 &bottoms[0]->desc, &tops[0]->desc));
}

void NormalizeExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kNormalizeCpuUnit, mvr_normalize_forward(context, object, bottomDesc, bottomData, topDesc, topData));
}

Executor* NormalizeX86_ARM::createExecutor(Executor* existing) {
  // An executor passed in is handed to the helper for reuse, and the capture that follows
  // refreshes what it holds for the current tensors.
  auto* e = reuseOrMake<NormalizeExecutorX86_ARM>(existing);
  e->capture(*this, static_cast<NormalizeParameterBase*>(param)->object);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
