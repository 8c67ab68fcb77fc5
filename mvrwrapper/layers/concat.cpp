#include "mvrwrapper/layers/concat.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kConcatParamUnit = "mvrwrapper/parameters/concat_base_param";
constexpr const char* kConcatLayerUnit = "mvrwrapper/layers/concat_base";
constexpr const char* kConcatCpuUnit = "mvrwrapper/x86_arm/layers/concat_x86_arm";

void concatShapes(const char* unit, int32_t dimIndex, const std::vector<Tensor*>& bottoms,
                  const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, kAnyCount, tops, 1, 1);
  // The top is written while the bottoms are read, and is larger than each:
  // it cannot be one of them.
  for (const Tensor* b : bottoms) MVR_REQUIRE(unit, tops[0] != b, MVR_INVALID_ARGUMENTS);
  std::vector<const mvr_tensor_desc*> descs;
  for (const Tensor* b : bottoms) descs.push_back(&b->desc);
  // A bad index reaches the kernel as a value it refuses.
  const size_t index = dimIndex < 0 ? MVR_MAX_DIMS : static_cast<size_t>(dimIndex);
  size_t ndims = 4, dims[MVR_MAX_DIMS] = {1, 1, 1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_concat_output_shape(index, descs.size(), descs.data(), &ndims, dims));
  reshapeTo(*tops[0], dims);
  MVR_CHECK_STATUS(unit, mvr_concat_check(index, descs.size(), descs.data(), &tops[0]->desc));
}

// An axis counts from the outermost dim, a negative one (not concat_dim)
// from the innermost. The log line names the value as the description
// wrote it.
void setConcatAxis(ConcatParameterBase& p, int given, bool fromEnd) {
  const int axis = fromEnd && given < 0 ? given + 4 : given;
  p.dimIndex = dimIndexOfAxis(axis);
  if (axis < 0 || axis > 3)
    MVR_LOG(kConcatParamUnit, "Concat: Invalid concat dim %d. Layer info: %s %s\n", given, p.type.c_str(),
            p.name.c_str());
}

}  // namespace

void ConcatParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::ConcatParameter& p = layer.concat_param();
  if (p.has_concat_dim())
    setConcatAxis(*this, static_cast<int>(p.concat_dim()), false);
  else
    setConcatAxis(*this, p.has_axis() ? p.axis() : 1, true);
}

void ConcatParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("concat_param", p);
  int concatDim = 1;
  int axis = 1;
  if (p.getInt("concat_dim", concatDim)) {
    setConcatAxis(*this, concatDim, false);
  } else {
    p.getInt("axis", axis);
    setConcatAxis(*this, axis, true);
  }
}

void ConcatParameterBase::inferShapes() { concatShapes(kConcatParamUnit, dimIndex, asTensors(bottoms), asTensors(tops)); }

void ConcatBase::reshape() {
  concatShapes(kConcatLayerUnit, static_cast<ConcatParameterBase*>(param)->dimIndex, bottoms, tops);
}

void ConcatExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kConcatCpuUnit, mvr_concat_forward(context, static_cast<size_t>(dimIndex), &kOne, bottomDescs.size(),
                                                bottomDescs.data(), bottomData.data(), &kZero, topDesc, topData));
}

Executor* ConcatX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ConcatExecutorX86_ARM*>(existing) : new ConcatExecutorX86_ARM();
  e->context = param->context;
  e->dimIndex = static_cast<ConcatParameterBase*>(param)->dimIndex;
  e->bottomDescs.resize(bottoms.size());
  e->bottomData.resize(bottoms.size());
  for (size_t i = 0; i < bottoms.size(); ++i) {
    e->bottomDescs[i] = &bottoms[i]->desc;
    e->bottomData[i] = floatData(bottoms[i]);
  }
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
