/*
 * Binds a kernel with five inputs and one output to the layer framework. The parameter owns a
 * kernel object that carries the depth, filled from either the message or the text form. Shape
 * inference and reshape share one helper, check compares the input sizes before any work, and
 * createExecutor gathers the pointers that forward hands to the kernel.
 */
#include "mvrwrapper/layers/absa.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_absa.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kAbsaParamUnit = "mvrwrapper/x86_arm/parameters/absa_x86_arm_param";
constexpr const char* kAbsaCpuUnit = "mvrwrapper/x86_arm/layers/absa_x86_arm";

void absaShape(const char* unit, const mvr_absa_param* object, const std::vector<Tensor*>& bottoms,
               const std::vector<Tensor*>& tops) {
  // Exactly five inputs and one output are accepted, which makes the fixed indices below valid.
  // The fifth input, bottoms[4], determines the output shape, and the output may not be that same
  // tensor.
  MVR_REQUIRE_COUNTS(unit, bottoms, 5, 5, tops, 1, 1);
  MVR_REQUIRE(unit, tops[0] != bottoms[4], MVR_INVALID_ARGUMENTS);
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_absa_output_shape(object, &bottoms[4]->desc, &ndims, dims));
  reshapeTo(*tops[0], dims);
  // Has to follow the reshape, as it examines the new output descriptor.
  MVR_CHECK_STATUS(unit, mvr_absa_check(object, &bottoms[4]->desc, &tops[0]->desc));
}

}  // namespace

ABSAParameterX86_ARM::ABSAParameterX86_ARM() { MVR_CHECK_STATUS(kAbsaParamUnit, mvr_absa_param_create(&object)); }

// The kernel object lives as long as this parameter, and layers and executors only borrow the
// pointer.
ABSAParameterX86_ARM::~ABSAParameterX86_ARM() { mvr_absa_param_destroy(object); }

void ABSAParameterX86_ARM::readFromMessage(const caffe::LayerParameter& layer) {
  MVR_CHECK_STATUS(kAbsaParamUnit, mvr_absa_param_init(object, layer.slicing_param().depth_d()));
}

// The text form keeps the depth in a "slicing_param" block, as the message
// does.
void ABSAParameterX86_ARM::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("slicing_param", p);
  // Starts at 1 so that the depth is defined even if getInt leaves it alone.
  int depth = 1;
  p.getInt("depth_d", depth);
  MVR_CHECK_STATUS(kAbsaParamUnit, mvr_absa_param_init(object, depth));
}

void ABSAParameterX86_ARM::inferShapes() {
  requireOutOfPlace(*this, kAbsaParamUnit, __LINE__);
  absaShape(kAbsaParamUnit, object, asTensors(bottoms), asTensors(tops));
}

void ABSAX86_ARM::reshape() { absaShape(kAbsaCpuUnit, static_cast<ABSAParameterX86_ARM*>(param)->object, bottoms, tops); }

void ABSAX86_ARM::check() {
  const mvr_absa_param* object = static_cast<ABSAParameterX86_ARM*>(param)->object;
  MVR_REQUIRE(kAbsaCpuUnit, object->depth_d >= 1, MVR_INVALID_ARGUMENTS);
  // The slice reads (C + 1) C D coefficients per grid cell, one guide value
  // per pixel and one mean and deviation per cell of every batch item.
  const Tensor &grid = *bottoms[0], &image = *bottoms[4];
  // Dimensions 0 and 1 are spatial, 2 is channels and 3 is the batch. With c = 3 and a depth of 8,
  // the grid needs (3 + 1) * 3 * 8 = 96 channels.
  const size_t n = image.dim(3), c = image.dim(2), cells = grid.dim(0) * grid.dim(1);
  MVR_REQUIRE(kAbsaCpuUnit,
              grid.dim(3) == n && grid.dim(2) == (c + 1) * c * static_cast<size_t>(object->depth_d) &&
                  bottoms[1]->elementCount() == n * image.dim(0) * image.dim(1) &&
                  bottoms[2]->elementCount() == n * cells && bottoms[3]->elementCount() == n * cells,
              MVR_MISMATCHED_DIMENSIONS);
  // Inputs 1 to 3 are tested here because the kernel check below receives only the descriptors of
  // inputs 0 and 4.
  for (int i = 1; i < 4; ++i) MVR_REQUIRE(kAbsaCpuUnit, bottoms[i]->dataType() == FLOAT32, MVR_NOT_SUPPORTED);
  MVR_CHECK_STATUS(kAbsaCpuUnit, mvr_absa_forward_check(param->context, object, &bottoms[0]->desc, &bottoms[4]->desc,
                                                    &tops[0]->desc));
}

void ABSAExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kAbsaCpuUnit, mvr_absa_forward(context, object, gridDesc, imageDesc, data[0], data[1], data[2], data[3],
                                              data[4], topDesc, topData));
}

Executor* ABSAX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<ABSAExecutorX86_ARM>(existing);
  // Every field is assigned again, so a reused executor keeps nothing from an earlier layer. They
  // are borrowed pointers: the tensors and the parameter must outlive the executor, and it has to
  // be refreshed if their data moves.
  e->context = param->context;
  e->object = static_cast<ABSAParameterX86_ARM*>(param)->object;
  e->gridDesc = &bottoms[0]->desc;
  e->imageDesc = &bottoms[4]->desc;
  for (int i = 0; i < 5; ++i) e->data[i] = floatData(bottoms[i]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
