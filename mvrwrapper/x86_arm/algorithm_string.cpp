// The per-convolution algorithm string: built from the model's convolutions
// and applied to them before they are prepared.
#include <vector>

#include "mvrwrapper/x86_arm/algorithm_settings.h"
#include "mvrwrapper/x86_arm/cpumodel.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kAlgorithmStringUnit = "mvrwrapper/x86_arm/cpumodel";

// "Convolution" parameter sets in model order; other convolution-like types
// ("ReflectionPadConvolution") are not numbered.
std::vector<ConvolutionAlgorithmSetting*> convolutions(const std::vector<LayerParameter*>& layers) {
  std::vector<ConvolutionAlgorithmSetting*> found;
  for (LayerParameter* parameter : layers) {
    if (parameter->type != "Convolution") continue;
    auto* setting = dynamic_cast<ConvolutionAlgorithmSetting*>(parameter);
    if (setting != nullptr) found.push_back(setting);
  }
  return found;
}

}  // namespace

std::string X86ARMModel::getAlgorithmString() {
  const std::vector<ConvolutionAlgorithmSetting*> list = convolutions(layers);
  std::string text;
  text.reserve(8 + list.size());
  text.push_back(static_cast<char>(kAlgorithmStringVersion0));
  text.push_back(static_cast<char>(kAlgorithmStringVersion1));
  text.push_back('\0');
  text.push_back(static_cast<char>(kAlgorithmStringMagic));
  for (const ConvolutionAlgorithmSetting* c : list) text.push_back(static_cast<char>(c->algorithm() & 0xFF));
  return text;
}

void X86ARMModel::applyAlgorithmSettings() {
  const std::vector<ConvolutionAlgorithmSetting*> list = convolutions(layers);
  for (ConvolutionAlgorithmSetting* c : list) {
    c->setAlgorithmMode(algorithmMode);
    c->setAlgorithm(presetAlgorithm);
    c->setReleaseLoadedWeights(releaseLoadedWeights);
  }
  for (LayerParameter* parameter : layers) {
    if (parameter->type != "InnerProduct") continue;
    auto* setting = dynamic_cast<WeightReleaseSetting*>(parameter);
    if (setting != nullptr) setting->setReleaseLoadedWeights(releaseLoadedWeights);
  }
  const std::string& text = algorithmString;
  if (text.size() <= 3) return;
  const auto byte = [&](size_t i) { return static_cast<signed char>(text[i]); };
  if (byte(0) != kAlgorithmStringVersion0 || byte(1) != kAlgorithmStringVersion1) {
    MVR_LOG(kAlgorithmStringUnit, "Invalid version: %d, %d <> %d, %d\n", byte(0), byte(1), kAlgorithmStringVersion0,
            kAlgorithmStringVersion1);
    return;
  }
  if (static_cast<unsigned char>(text[3]) != kAlgorithmStringMagic) {
    MVR_LOG(kAlgorithmStringUnit, "Invalid magic number of algorithm string: 0x%x vs 0x10\n",
            static_cast<unsigned>(static_cast<int>(byte(3))));
    return;
  }
  if (text.size() != 4 + list.size()) {
    MVR_LOG(kAlgorithmStringUnit, "Invalid length of algorithm string: %zu, the number of convolutions: %zu\n",
            text.size(), list.size());
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) list[i]->setAlgorithm(byte(4 + i));
}

}  // namespace mvrwrapper
}  // namespace hpc
