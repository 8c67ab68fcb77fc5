// Layer types for engine tests, registered under names outside the CPU
// table ("Test." prefix): per-channel scale and bias with weights, a
// two-input add, a Flatten-like view of its bottom, a copy that records the
// run order, and a parameter set with a counted weight list. A test backend
// on device 0x20 adds a fake "RpnProposal" and convolution-like parameter
// sets for the algorithm string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/netmodel_impl.h"
#include "mvrwrapper/x86_arm/algorithm_settings.h"

namespace mvr_test {

constexpr unsigned kTestDevice = 0x20;

// Registers the test types and the test backend once per process.
void registerTestLayers();

// Names of the layers that ran, in order ("Test.Record" and the fake
// proposal layer append their parameter's name).
std::vector<std::string>& runLog();
// Names of the layers whose executors were made or refreshed, in order (the
// same two types).
std::vector<std::string>& executorLog();

// Rows the fake proposal layer reports on its next run (it writes at most
// its bound of kProposalBound rows of 5 values: batch, x1, y1, x2, y2).
constexpr size_t kProposalBound = 8;
extern size_t gProposalRows;

// Weights as set: floats for FLOAT32, half bits for FLOAT16.
class WeightedParameter : public hpc::mvrwrapper::LayerParameter {
 public:
  size_t weightByteSize() override { return count; }
  void setWeights(const void* data) override;
  size_t count = 0;
  int setWeightsCalls = 0;
  std::vector<float> floats;
  std::vector<uint16_t> halves;
};

// "Convolution" (and "ReflectionPadConvolution") parameter sets of the test
// backend: they record the settings the model pushes.
class TestConvolutionParameter : public hpc::mvrwrapper::LayerParameter,
                                 public hpc::mvrwrapper::ConvolutionAlgorithmSetting {
 public:
  void setAlgorithmMode(int m) override { mode = m; }
  void setAlgorithm(int a) override { chosen = a; }
  int algorithm() const override { return chosen; }
  void setReleaseLoadedWeights(int r) override { release = r; }
  int mode = 0, chosen = 0, release = 0;
};

class TestInnerProductParameter : public hpc::mvrwrapper::LayerParameter,
                                  public hpc::mvrwrapper::WeightReleaseSetting {
 public:
  void setReleaseLoadedWeights(int r) override { release = r; }
  int release = 0;
};

}  // namespace mvr_test
