/*
 * Runs the mvr softmax kernel along one axis of a four-axis tensor. The readers turn the
 * configured axis into a dim index counted from the innermost, and viewOf folds the dims below and
 * above it into one each, so the kernel sees the same layout whichever axis is chosen. The layer's
 * check builds both views and sizes the workspace from them; createExecutor then passes pointers
 * to those views, so check must come first and the layer must outlive its executor.
 */
#include "mvrwrapper/layers/softmax.h"
#include "mvrwrapper/layers/kernel_scalars.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_softmax.h"
#include "mvr_softmax_shape.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kSoftmaxParamUnit = "mvrwrapper/parameters/softmax_base_param";
constexpr const char* kSoftmaxLayerUnit = "mvrwrapper/layers/softmax_base";
constexpr const char* kSoftmaxCpuUnit = "mvrwrapper/x86_arm/layers/softmax_x86_arm";

// Axes 1..3 count from the outermost dim, -1..-4 from the innermost; the
// batch axis 0 and anything else name no dim the kernel can take.
int64_t dimIndexOfSoftmaxAxis(int a) {
  // Axis 1 gives dim 2 and axis 3 gives dim 0; from the other end, -1 gives dim 0 and -4 gives dim
  // 3.
  if (a >= 1 && a <= 3) return 3 - a;
  if (a >= -4 && a <= -1) return -1 - a;
  return -1;
}

// The (1, inner, axis, outer) view of a tensor along dim a.
void viewOf(const char* unit, const Tensor& t, int64_t a, Tensor& view) {
  // An axis the readers could not map arrives here as -1 and is refused before it can index a dim.
  MVR_REQUIRE(unit, a >= 0 && a <= 3, MVR_INVALID_ARGUMENTS);
  // For dims 5, 6, 10, 2 counted from the innermost and a = 2, inner is 30, the axis 10 and outer
  // 2; with a = 0 inner stays 1.
  size_t inner = 1, outer = 1;
  for (int64_t i = 0; i < a; ++i) inner *= t.dim(static_cast<int>(i));
  for (int64_t i = a + 1; i < 4; ++i) outer *= t.dim(static_cast<int>(i));
  view.setShape(t.dataType(), 1, inner, t.dim(static_cast<int>(a)), outer);
}

}  // namespace

void SoftmaxParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::SoftmaxParameter& p = layer.softmax_param();
  axis = p.has_axis() ? dimIndexOfSoftmaxAxis(p.axis()) : 2;
}

void SoftmaxParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("softmax_param", p);
  int a = 1;
  axis = p.getInt("axis", a) ? dimIndexOfSoftmaxAxis(a) : 2;
}

void SoftmaxParameterBase::inferShapes() {
  MVR_REQUIRE_COUNTS(kSoftmaxParamUnit, bottoms, 1, 1, tops, 1, 1);
  Tensor first, second;
  viewOf(kSoftmaxParamUnit, *bottoms[0], axis, first);
  // The top will have the bottom's shape, so its view is derived from the bottom too and the top
  // need not be shaped yet.
  viewOf(kSoftmaxParamUnit, *bottoms[0], axis, second);
  MVR_CHECK_STATUS(kSoftmaxParamUnit, mvr_softmax_check(variant, mode, &first.desc, &second.desc));
  if (tops[0] != bottoms[0]) tops[0]->copyShapeFrom(*bottoms[0]);
}

void SoftmaxBase::reshape() { sameShapeAsBottom(kSoftmaxLayerUnit, bottoms, tops); }

void SoftmaxBase::check() {
  const int64_t a = static_cast<SoftmaxParameterBase*>(param)->axis;
  viewOf(kSoftmaxLayerUnit, *bottoms[0], a, inputView);
  viewOf(kSoftmaxLayerUnit, *bottoms[0], a, outputView);
}

void SoftmaxX86_ARM::check() {
  SoftmaxBase::check();
  auto* p = static_cast<SoftmaxParameterBase*>(param);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kSoftmaxCpuUnit, mvr_softmax_workspace_size(param->context, p->variant, p->mode, &inputView.desc,
                                                        &outputView.desc, &bytes));
  workspaceSize = bytes;
}

void SoftmaxExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kSoftmaxCpuUnit, mvr_softmax_forward(context, variant, mode, &kOne, inputView, bottomData, &kZero,
                                                 outputView, topData, workspace));
}

Executor* SoftmaxX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<SoftmaxParameterBase*>(param);
  auto* e = reuseOrMake<SoftmaxExecutorX86_ARM>(existing);
  if (bottoms[0]->dataType() == UINT8) {
    // The views were built from type and extents alone, so the quantization values of the real
    // tensors are copied onto them here.
    const mvr_quant_params& in = bottoms[0]->desc.quant;
    const mvr_quant_params& out = tops[0]->desc.quant;
    inputView.setQuantParam(in.zero_point, in.scale, in.min, in.max);
    outputView.setQuantParam(out.zero_point, out.scale, out.min, out.max);
  }
  e->context = param->context;
  e->variant = p->variant;
  e->mode = p->mode;
  e->inputView = &inputView.desc;
  e->bottomData = floatData(bottoms[0]);
  e->outputView = &outputView.desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
