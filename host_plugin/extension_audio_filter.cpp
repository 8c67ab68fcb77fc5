#include "extension_audio_filter.h"

#include <cstring>

namespace vorna {
namespace rtc {
namespace extension {

size_t AudioSamplesInUse(const AudioPcmFrame& frame) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(frame.samples_per_channel, frame.num_channels, &product))
    product = UINT64_MAX;
  return product < AudioPcmFrame::kMaxDataSizeSamples ? static_cast<size_t>(product)
                                                      : AudioPcmFrame::kMaxDataSizeSamples;
}

bool ExtensionAudioFilter::adaptAudioFrame(const AudioPcmFrame& in, AudioPcmFrame& out) {
  if (&in != &out) {
    out.capture_timestamp = in.capture_timestamp;
    out.samples_per_channel = in.samples_per_channel;
    out.sample_rate_hz = in.sample_rate_hz;
    out.num_channels = in.num_channels;
    out.bytes_per_sample = in.bytes_per_sample;
    std::memcpy(out.data, in.data, AudioSamplesInUse(in) * sizeof(in.data[0]));
  }
  auto* delegate = GetDelegate();
  return delegate != nullptr && delegate->ProcessFrame(out);
}

void ExtensionAudioFilter::setEnabled(bool enable) { ForwardSetEnabled(enable); }

bool ExtensionAudioFilter::isEnabled() { return ForwardIsEnabled(); }

int ExtensionAudioFilter::setProperty(const char* key, const void* buf, size_t buf_size) {
  return ForwardSetProperty(key, buf, buf_size);
}

int ExtensionAudioFilter::getProperty(const char* key, void* buf, size_t buf_size) {
  return ForwardGetProperty(key, buf, buf_size);
}

int ExtensionAudioFilter::getPreferredSampleRate() {
  ExtensionConfig config{};
  if (auto* delegate = GetDelegate()) delegate->GetExtensionConfig(config);
  return config.preferredSampleRate;
}

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
