/*
 * Small helpers shared by the layers: applying computed shapes, refusing bad layers, loading
 * consecutive weights and finding a settings block.
 */
#include "mvrwrapper/layers/layer_support.h"

#include <algorithm>

#include "mvrwrapper/frame.h"

namespace hpc {
namespace mvrwrapper {

// Bridges a rank known at run time to the overloads of Tensor::reshape. A rank of 0 or above 4
// throws.
void reshapeToDims(Tensor& t, size_t ndims, const size_t* dims, const char* unit) {
  switch (ndims) {
    case 1: t.reshape(dims[0]); return;
    case 2: t.reshape(dims[0], dims[1]); return;
    case 3: t.reshape(dims[0], dims[1], dims[2]); return;
    case 4: t.reshape(dims[0], dims[1], dims[2], dims[3]); return;
    default: throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

void refuseLayer(const char* unit, int line, const char* message) {
  logLine(stderr, unit, line, "%s", message);
  throwCheckError(unit, line, MVR_INVALID_ARGUMENTS);
}

// Compares tensor identity, not memory. read limits the test to the first bottoms: with read = 1 a
// top may still be the second bottom.
void requireOutOfPlace(const LayerParameter& layer, const char* unit, int line, size_t read) {
  const size_t bottoms = std::min(read, layer.bottoms.size());
  for (const ModelTensor* top : layer.tops)
    for (size_t i = 0; i < bottoms; ++i)
      if (top == layer.bottoms[i]) {
        logLine(stderr, unit, line, "%s (%s) cannot write its top %s in place of its bottom\n", layer.name.c_str(),
                layer.type.c_str(), top->name.c_str());
        throwCheckError(unit, line, MVR_INVALID_ARGUMENTS);
      }
}

// Returns the address just past this weight, so calls can be chained through one block. The weight
// needs its final shape first, as byteSize sets the step.
const void* loadWeightStretch(Tensor& weight, const void* data) {
  weight.setMemoryData(data);
  return static_cast<const unsigned char*>(data) + weight.byteSize();
}

PrototxtNode settingsBlock(PrototxtNode layer, const char* key) {
  PrototxtNode block;
  layer.getChild(key, block);
  return block;
}

}  // namespace mvrwrapper
}  // namespace hpc
