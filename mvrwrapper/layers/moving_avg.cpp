/*
 * The moving average layer is described by a parameter object that owns the kernel state, a layer
 * that shapes its top, and a CPU executor that runs the kernel. Decay is read from a message or
 * from text into the state, which shape inference, reshape and executor creation then share, so
 * reading has to come first. The executor adds a first-run flag that tells the kernel whether the
 * top already holds an average.
 */
#include "mvrwrapper/layers/moving_avg.h"

#include "caffe/proto/caffe.pb.h"
#include "mvr_op_softmax.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kMovingAvgParamUnit = "mvrwrapper/parameters/moving_avg_base_param";
constexpr const char* kMovingAvgLayerUnit = "mvrwrapper/layers/moving_avg_base";
constexpr const char* kMovingAvgCpuUnit = "mvrwrapper/x86_arm/layers/moving_avg_x86_arm";

void averageShape(const char* unit, const mvr_moving_avg_param* state, const std::vector<Tensor*>& bottoms,
                  const std::vector<Tensor*>& tops) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 1, 1, tops, 1, 1);
  // The top keeps the average between runs, so it cannot be the bottom.
  MVR_REQUIRE(unit, tops[0] != bottoms[0], MVR_INVALID_ARGUMENTS);
  // Preset to ones, so an axis that the shape query leaves unwritten has extent 1.
  size_t ndims = 4, dims[4] = {1, 1, 1, 1};
  MVR_CHECK_STATUS(unit, mvr_moving_avg_output_shape(state, &bottoms[0]->desc, &ndims, dims));
  reshapeTo(*tops[0], dims);
  // Comes after the reshape because it compares against the top's descriptor, which is stale until
  // then.
  MVR_CHECK_STATUS(unit, mvr_moving_avg_check(state, &bottoms[0]->desc, &tops[0]->desc));
}

}  // namespace

MovingAvgParameterBase::MovingAvgParameterBase() { MVR_CHECK_STATUS(kMovingAvgParamUnit, mvr_moving_avg_param_create(&state)); }

MovingAvgParameterBase::~MovingAvgParameterBase() { mvr_moving_avg_param_destroy(state); }

void MovingAvgParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::MovingAvgParameter& p = layer.movingavg_param();
  MVR_CHECK_STATUS(kMovingAvgParamUnit, mvr_moving_avg_param_init(state, p.has_decay() ? p.decay() : 1.0f));
}

void MovingAvgParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  layer.getChild("movingavg_param", p);
  // Stands when the text has no decay, matching the fallback for messages.
  float decay = 1.0f;
  p.getFloat("decay", decay);
  MVR_CHECK_STATUS(kMovingAvgParamUnit, mvr_moving_avg_param_init(state, decay));
}

void MovingAvgParameterBase::inferShapes() { averageShape(kMovingAvgParamUnit, state, asTensors(bottoms), asTensors(tops)); }

void MovingAvgBase::reshape() {
  averageShape(kMovingAvgLayerUnit, static_cast<MovingAvgParameterBase*>(param)->state, bottoms, tops);
}

void MovingAvgExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kMovingAvgCpuUnit, mvr_moving_avg_forward(context, bottomDesc, bottomData, &object->decay, firstRun, topDesc,
                                                    topData));
  // Cleared after the kernel call, so the first run sees 1 and later runs see 0.
  firstRun = 0;
}

Executor* MovingAvgX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<MovingAvgExecutorX86_ARM>(existing);
  e->capture(*this, static_cast<MovingAvgParameterBase*>(param)->state);
  // Set on a reused executor too: after a rebuild the top's old content does not count as an
  // average.
  e->firstRun = 1;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
