// "ROIPooling" on the CPU: the kernel library's max pooling, with the bin
// maxima in the shared workspace and the winning positions in the layer's
// own index buffer.
#include "mvr_op3_roi.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/x86_arm/layers/roi_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRoipoolingX86ArmUnit[] = "mvrwrapper/x86_arm/layers/roipooling_x86_arm";

}  // namespace

ROIPoolingX86_ARM::~ROIPoolingX86_ARM() { delete indexMemory; }

void ROIPoolingX86_ARM::bindData() {
  if (indexMemory == nullptr) indexMemory = createMemory(0);
}

void ROIPoolingX86_ARM::check() {
  size_t indexBytes = 0, valueBytes = 0;
  MVR_CHECK_STATUS(kRoipoolingX86ArmUnit, mvr_roi_pooling_workspace_size(
                              param->context, static_cast<ROIPoolingParameterBase*>(param)->kernelParam,
                              &bottoms[0]->desc, &regionsView.desc, &tops[0]->desc, &indexBytes, &valueBytes));
  workspaceSize = valueBytes;
  if (indexMemory == nullptr) bindData();
  if (indexMemory != nullptr) indexMemory->reserve(indexBytes);
}

Executor* ROIPoolingX86_ARM::createExecutor(Executor* existing) {
  auto* e = existing != nullptr ? static_cast<ROIPoolingExecutorX86_ARM*>(existing) : new ROIPoolingExecutorX86_ARM();
  e->context = param->context;
  e->kernelParam = static_cast<ROIPoolingParameterBase*>(param)->kernelParam;
  e->features = bottoms[0];
  e->featureData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->regionsView = &regionsView;
  e->regionData = static_cast<const float*>(bottoms[1]->getDataPtr());
  e->top = tops[0];
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  e->workspace = static_cast<float*>(workspace);
  e->indices = indexMemory != nullptr ? static_cast<int32_t*>(indexMemory->data()) : nullptr;
  return e;
}

void ROIPoolingExecutorX86_ARM::forward() {
  const float alpha = 1.0f, beta = 0.0f;
  MVR_CHECK_STATUS(kRoipoolingX86ArmUnit, mvr_roi_pooling_forward(context, kernelParam, &alpha, &features->desc, featureData,
                                                  &regionsView->desc, regionData, &beta, &top->desc, topData,
                                                  workspace, indices));
}

}  // namespace mvrwrapper
}  // namespace hpc
