// Records shared by the host adapters and the delegates: the context an
// extension's delegate logs through, and the configuration a delegate
// answers to the adapter's format and mode questions.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "host_sdk/vorna_extension_sdk.h"

namespace vorna {
namespace rtc {
namespace extension {

struct ExtensionContext {
  ExtensionContext() = default;
  ExtensionContext(std::string provider, int32_t type, std::string name,
                   IExtensionControl* extension_control)
      : provider_name(std::move(provider)),
        extension_type(type),
        extension_name(std::move(name)),
        control(extension_control) {}
  ExtensionContext(const ExtensionContext& other)
      : provider_name(other.provider_name),
        extension_type(other.extension_type),
        extension_name(other.extension_name),
        control(other.control.load()) {}
  ExtensionContext& operator=(const ExtensionContext& other) {
    provider_name = other.provider_name;
    extension_type = other.extension_type;
    extension_name = other.extension_name;
    control.store(other.control.load());
    return *this;
  }

  std::string provider_name;
  int32_t extension_type = IExtensionProvider::UNKNOWN;
  std::string extension_name;
  // Not reference-counted. Atomic: the host may hand the provider its
  // control while a delegate logs through this one on a frame thread.
  std::atomic<IExtensionControl*> control{nullptr};
};

struct ExtensionConfig {
  int32_t preferredSampleRate = 0;
  int32_t processMode = 0;  // IExtensionVideoFilter::ProcessMode
  bool processFlag = false;
  int32_t frameType = 0;    // VideoFrameData::Type
  int32_t pixelFormat = 0;  // RawPixelBuffer::Format
};

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
