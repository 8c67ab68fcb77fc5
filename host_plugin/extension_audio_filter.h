// The audio filter adapter: copies the host's frame into the output record
// and forwards it to the delegate.
#pragma once

#include "host_sdk/vorna_extension_sdk.h"
#include "iextension.h"

namespace vorna {
namespace rtc {
namespace extension {

class ExtensionAudioFilter : public IExtension<AudioPcmFrame>, public IAudioFilter {
 public:
  explicit ExtensionAudioFilter(const char* name) : IExtension<AudioPcmFrame>(name) {}

  bool adaptAudioFrame(const AudioPcmFrame& in, AudioPcmFrame& out) override;
  void setEnabled(bool enable) override;
  bool isEnabled() override;
  int setProperty(const char* key, const void* buf, size_t buf_size) override;
  int getProperty(const char* key, void* buf, size_t buf_size) override;
  const char* getName() const override { return IExtension<AudioPcmFrame>::getName(); }
  int getPreferredSampleRate() override;

 protected:
  ~ExtensionAudioFilter() override = default;
};

// Samples in use: the product of the two counts, saturating, at most the
// record's capacity.
size_t AudioSamplesInUse(const AudioPcmFrame& frame);

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
