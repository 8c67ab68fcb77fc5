// The provider the plug-in registers with the host: one extension, the video
// filter "Effect", whose every instance gets its own effect delegate.
#pragma once

#include <string>
#include <vector>

#include "extension_provider.h"

namespace glimmerix {

constexpr const char* kProviderName = "Glimmerix";
constexpr const char* kEffectExtensionName = "Effect";

class GlimmerixExtensionProvider : public vorna::rtc::extension::ExtensionProvider {
 public:
  void OnPreRegisterExtensions(std::vector<ExtensionMetaInfo>& extensions) override;
  std::string GetProviderName() override { return kProviderName; }
  void OnRegisterExtension(vorna::rtc::extension::ExtensionVideoFilter* filter) override;
  void OnRegisterExtension(vorna::rtc::extension::ExtensionAudioFilter* filter) override;
  void OnRegisterExtension(vorna::rtc::extension::ExtensionVideoSink* sink) override;

 protected:
  ~GlimmerixExtensionProvider() override = default;
};

}  // namespace glimmerix

// The function the host calls once to take the provider: declares the
// provider's version and, when the host has an extension control, registers
// a new provider with it.
extern "C" __attribute__((visibility("default"))) void register_Glimmerix_to_vorna();
