// Records shared by the host adapters and the delegates: the context an
// extension's delegate logs through, and the configuration a delegate
// answers to the adapter's format and mode questions.
#pragma once

#include <cstdint>
#include <string>

#include "host_sdk/vorna_extension_sdk.h"

namespace vorna {
namespace rtc {
namespace extension {

struct ExtensionContext {
  std::string provider_name;
  int32_t extension_type = IExtensionProvider::UNKNOWN;
  std::string extension_name;
  IExtensionControl* control = nullptr;  // not reference-counted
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
