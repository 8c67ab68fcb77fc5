#include "extension_video_sink.h"

namespace vorna {
namespace rtc {
namespace extension {

bool ExtensionVideoSink::onFrame(const VideoFrame& frame) {
  auto* delegate = GetDelegate();
  if (delegate == nullptr) return false;
  // The delegate takes a writable record; the host's stays as it was.
  VideoFrame copy = frame;
  return delegate->ProcessFrame(copy);
}

int ExtensionVideoSink::setProperty(const char* key, const void* buf, size_t buf_size) {
  return ForwardSetProperty(key, buf, buf_size);
}

int ExtensionVideoSink::getProperty(const char* key, void* buf, size_t buf_size) {
  return ForwardGetProperty(key, buf, buf_size);
}

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
