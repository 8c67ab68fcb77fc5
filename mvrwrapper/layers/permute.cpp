/*
 * Axes are reordered by a kernel that expects dim indices counted from the innermost axis, while
 * the settings name axes from the outermost. The parameter converts the list once when it is read,
 * and the shape code, the workspace query and the executor all use the converted order. The
 * workspace size is computed in the layer's check, and the executor receives the workspace pointer
 * when it is created.
 */
#include "mvrwrapper/layers/permute.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "mvr_kernels.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kPermuteParamUnit = "mvrwrapper/parameters/permute_base_param";
constexpr const char* kPermuteLayerUnit = "mvrwrapper/layers/permute_base";
constexpr const char* kPermuteCpuUnit = "mvrwrapper/x86_arm/layers/permute_x86_arm";

void permuteShape(const char* unit, const PermuteParameterBase& p, const Tensor& bottom, Tensor& top) {
  // Guards the four-entry order array; a longer list was counted but not stored.
  MVR_REQUIRE(unit, p.count <= 4, MVR_INVALID_ARGUMENTS);
  // Relies on size_t being as wide as the 64-bit entries of the order.
  const auto* order = reinterpret_cast<const size_t*>(p.order);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_permute_output_shape(p.count, order, &bottom.desc, &ndims, dims));
  reshapeTo(top, dims);
  MVR_CHECK_STATUS(unit, mvr_permute_check(p.count, order, &bottom.desc, &top.desc));
}

}  // namespace

// The values name axes outer-first; the order lists dim indices.
void PermuteParameterBase::setOrder(const int64_t* values, size_t n) {
  // Kept even when above 4, so that the shape code can reject the list instead of silently running
  // the identity order.
  count = n;
  for (size_t i = 0; i < 4; ++i) order[i] = i;
  if (n > 4) return;
  // Reverses both the list and the axis numbers. For values {0, 2, 3, 1}, order[0] is 3 - 1 = 2
  // and the result is {2, 0, 1, 3}. With fewer than four values the remaining entries keep the
  // identity.
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint64_t>(static_cast<int64_t>(n) - 1 - values[n - 1 - i]);
}

void PermuteParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  std::vector<int64_t> values(layer.permute_param().order().begin(), layer.permute_param().order().end());
  setOrder(values.data(), values.size());
}

void PermuteParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("permute_param", p);
  std::vector<int64_t> values;
  for (size_t i = 0, n = p.count("order"); i < n; ++i) {
    int64_t v = 0;
    p.getInt64("order", i, v);
    values.push_back(v);
  }
  setOrder(values.data(), values.size());
}

void PermuteParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kPermuteParamUnit, bottoms, 1, 1, tops, 1, 1);
  MVR_REQUIRE(kPermuteParamUnit, tops[0] != bottoms[0], MVR_INVALID_ARGUMENTS);
  permuteShape(kPermuteParamUnit, *this, *bottoms[0], *tops[0]);
}

// Tensor counts are not tested again here, so one bottom and one top have to be present already.
void PermuteBase::reshape() { permuteShape(kPermuteLayerUnit, *static_cast<PermuteParameterBase*>(param), *bottoms[0], *tops[0]); }

void PermuteX86_ARM::check() {
  auto* p = static_cast<PermuteParameterBase*>(param);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kPermuteCpuUnit, mvr_permute_workspace_size(param->context, static_cast<int32_t>(p->count), p->order,
                                                        &bottoms[0]->desc, &tops[0]->desc, &bytes));
  workspaceSize = bytes;
}

void PermuteExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kPermuteCpuUnit, mvr_permute_forward(context, static_cast<int32_t>(count), order, &kOne, bottomDesc,
                                                 bottomData, &kZero, topDesc, topData, workspace));
}

Executor* PermuteX86_ARM::createExecutor(Executor* existing) {
  // The cast is unchecked: an existing executor must be one that this layer made earlier.
  auto* e = existing != nullptr ? static_cast<PermuteExecutorX86_ARM*>(existing) : new PermuteExecutorX86_ARM();
  auto* p = static_cast<PermuteParameterBase*>(param);
  e->context = param->context;
  e->count = p->count;
  // Points at the parameter's own array, so the parameter has to outlive the executor. The
  // descriptors below are likewise borrowed from the tensors.
  e->order = p->order;
  e->bottomDesc = &bottoms[0]->desc;
  e->bottomData = floatData(bottoms[0]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
