/*
 * Supplies the neutral behaviour for layers and executors that define none of their own. Requests
 * to take over another layer's work are refused with false, and queries for tensors return null,
 * so a caller must handle both answers. The remaining functions give a layer a usable shape,
 * executor and memory source.
 */
#include "mvrwrapper/layer.h"

#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/netmodel_impl.h"

namespace hpc {
namespace mvrwrapper {

Executor::~Executor() = default;

void Executor::forward() {}

bool Executor::settling() const { return false; }

void Executor::settled(double) {}

Layer::~Layer() = default;

void Layer::bindData() {}

bool Layer::takeRectifier(const Tensor*) { return false; }

bool Layer::plainRectifier() const { return false; }

bool Layer::takeRectifier6() { return false; }

bool Layer::rectifier6() const { return false; }

const Tensor* Layer::channelSlopes() const { return nullptr; }

void Layer::foldIntoBottom() {}

bool Layer::takeChannelScale(const Tensor*, const Tensor*) { return false; }

const Tensor* Layer::channelScale(const Tensor**) const { return nullptr; }

Tensor* Layer::channelPadOf() const { return nullptr; }

bool Layer::takePaddedOperand(size_t, Tensor*) { return false; }

void Layer::leaveUnwritten() {}

bool Layer::writeOver(size_t) { return false; }
bool Layer::takeSum(Layer*, size_t) { return false; }

bool Layer::affineMap(float*, float*) const { return false; }

bool Layer::takeClippedGate(size_t, Tensor*, const float*) { return false; }

void Layer::reshape() {
  // An in-place layer shares one tensor between input and output, so there is no shape to copy.
  if (bottoms.empty() || tops.empty() || tops[0] == bottoms[0]) return;
  tops[0]->copyShapeFrom(*bottoms[0]);
}

void Layer::check() {}

Executor* Layer::createExecutor(Executor* existing) {
  // An executor passed in is handed back as it is; only a null one leads to an allocation.
  return existing != nullptr ? existing : new Executor();
}

Memory* Layer::createMemory(int kind) {
  // Without a model there is nothing to create memory from, and the caller gets null.
  if (param == nullptr || param->model == nullptr) return nullptr;
  return param->model->createMemory(kind);
}

}  // namespace mvrwrapper
}  // namespace hpc
