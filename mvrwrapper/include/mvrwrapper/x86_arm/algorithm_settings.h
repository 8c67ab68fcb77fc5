// Model-wide convolution settings the CPU model pushes into parameter sets
// before they are prepared, and the per-convolution algorithm string.
#pragma once

namespace hpc {
namespace mvrwrapper {

// Implemented by parameter sets whose loaded weights may be freed once
// converted ("Convolution", "InnerProduct").
class WeightReleaseSetting {
 public:
  virtual ~WeightReleaseSetting() = default;
  virtual void setReleaseLoadedWeights(int release) = 0;
};

// Implemented by the "Convolution" parameter set. An algorithm of -1 means
// "choose at preparation".
class ConvolutionAlgorithmSetting : public WeightReleaseSetting {
 public:
  virtual void setAlgorithmMode(int mode) = 0;
  virtual void setAlgorithm(int algorithm) = 0;
  virtual int algorithm() const = 0;
};

// Leading bytes of an algorithm string: format 7.9, a free byte, the magic.
constexpr unsigned char kAlgorithmStringVersion0 = 7;
constexpr unsigned char kAlgorithmStringVersion1 = 9;
constexpr unsigned char kAlgorithmStringMagic = 0x10;

}  // namespace mvrwrapper
}  // namespace hpc
