/*
 * Wraps the local response normalization kernel as a layer. The parameter owns the kernel object
 * with the settings, and lrnShape serves parameter and layer alike. The kernel needs two work
 * areas: the layer owns the scratch buffer and grows it in check, while the other size is reported
 * through workspaceSize. createExecutor passes both areas on, so it must follow check.
 */
#include "mvrwrapper/layers/lrn.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_lrn.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kLrnParamUnit = "mvrwrapper/parameters/lrn_base_param";
constexpr const char* kLrnLayerUnit = "mvrwrapper/layers/lrn_base";
constexpr const char* kLrnCpuUnit = "mvrwrapper/x86_arm/layers/lrn_x86_arm";

// Equal shapes come first, because the kernel's check reads the top's descriptor.
void lrnShape(const char* unit, const mvr_lrn_param* object, const std::vector<Tensor*>& bottoms,
              const std::vector<Tensor*>& tops) {
  sameShapeAsBottom(unit, bottoms, tops);
  MVR_CHECK_STATUS(unit, mvr_lrn_check(object, &bottoms[0]->desc, &tops[0]->desc));
}

}  // namespace

LRNParameterBase::LRNParameterBase() { MVR_CHECK_STATUS(kLrnParamUnit, mvr_lrn_param_create(&object)); }

LRNParameterBase::~LRNParameterBase() { mvr_lrn_param_destroy(object); }

void LRNParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::LRNParameter& p = layer.lrn_param();
  // Region 0 is across channels and any nonzero value is reduced to 1, matching the text reader.
  const int32_t region = p.has_norm_region() && p.norm_region() != 0 ? 1 : 0;
  MVR_CHECK_STATUS(kLrnParamUnit, mvr_lrn_param_init(object, region, p.has_local_size() ? p.local_size() : 5,
                                                  p.has_alpha() ? p.alpha() : 1.0f, p.has_beta() ? p.beta() : 0.75f,
                                                  p.has_k() ? p.k() : 1.0f));
}

void LRNParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("lrn_param", p);
  int localSize = 5;
  float alpha = 1.0f, beta = 0.75f, k = 1.0f;
  // Compared as text below: this exact name selects region 0, and any other string selects region
  // 1.
  std::string region = "ACROSS_CHANNELS";
  p.getInt("local_size", localSize);
  p.getFloat("alpha", alpha);
  p.getFloat("beta", beta);
  p.getFloat("k", k);
  p.getString("norm_region", region);
  // A negative size reaches the kernel as a size it refuses.
  const size_t size = localSize < 0 ? 0 : static_cast<size_t>(localSize);
  MVR_CHECK_STATUS(kLrnParamUnit, mvr_lrn_param_init(object, region == "ACROSS_CHANNELS" ? 0 : 1, size, alpha, beta, k));
}

void LRNParameterBase::inferShapes() { lrnShape(kLrnParamUnit, object, asTensors(bottoms), asTensors(tops)); }

void LRNBase::reshape() { lrnShape(kLrnLayerUnit, static_cast<LRNParameterBase*>(param)->object, bottoms, tops); }

// The layer owns scratch; executors just borrow its data pointer.
LRNX86_ARM::~LRNX86_ARM() { delete scratch; }

void LRNX86_ARM::bindData() {
  // Repeated calls keep the existing buffer, so a size reserved by check is not lost.
  if (scratch != nullptr) return;
  scratch = createMemory(0);
  MVR_REQUIRE(kLrnCpuUnit, scratch != nullptr, MVR_NULL_POINTER);
  scratch->reserve(1);
}

void LRNX86_ARM::check() {
  // The two results go different ways: scratchBytes sizes the layer's own buffer, bytes is
  // published as workspaceSize.
  size_t scratchBytes = 0, bytes = 0;
  MVR_CHECK_STATUS(kLrnCpuUnit, mvr_lrn_workspace_size(param->context, static_cast<LRNParameterBase*>(param)->object,
                                                    &bottoms[0]->desc, &tops[0]->desc, &scratchBytes, &bytes));
  // Makes check work even when bindData has not run yet.
  if (scratch == nullptr) bindData();
  scratch->reserve(scratchBytes);
  workspaceSize = bytes;
}

void LRNExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kLrnCpuUnit, mvr_lrn_forward(context, object, &kOne, bottomDesc, bottomData, &kZero, topDesc, topData,
                                             scratch, workspace));
}

Executor* LRNX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<LRNExecutorX86_ARM>(existing);
  e->capture(*this, static_cast<LRNParameterBase*>(param)->object);
  // Taken anew on each call, since reserve in check may have moved the storage. scratch must exist
  // by now, as it is dereferenced without a test.
  e->scratch = scratch->data();
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
