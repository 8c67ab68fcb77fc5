// The host video SDK's extension interface as the plug-in sees it: the
// reference-counting base and pointer, the extension control, the provider,
// the video filter with its control and frame pool, the audio filter, the
// video sink, the frame records and the three registration functions. Only
// what the plug-in calls or implements is declared; the host owns the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vorna {
namespace rtc {

class RefCountInterface {
 public:
  virtual void AddRef() const = 0;
  // 0 when this call dropped the last reference (the object is gone), else 1.
  virtual int Release() const = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  virtual ~RefCountInterface() = default;
};

// Holds one reference to a host object.
template <class T>
class vorna_refptr {
 public:
  vorna_refptr() = default;
  vorna_refptr(std::nullptr_t) {}  // NOLINT: converts like a pointer
  vorna_refptr(T* p) : ptr_(p) {   // NOLINT
    if (ptr_) ptr_->AddRef();
  }
  template <class U>
  vorna_refptr(const vorna_refptr<U>& other) : vorna_refptr(other.get()) {}  // NOLINT
  vorna_refptr(const vorna_refptr& other) : vorna_refptr(other.ptr_) {}
  vorna_refptr(vorna_refptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  ~vorna_refptr() {
    if (ptr_) ptr_->Release();
  }
  vorna_refptr& operator=(vorna_refptr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

enum LOG_LEVEL {
  LOG_LEVEL_NONE = 0,
  LOG_LEVEL_INFO = 1,
  LOG_LEVEL_WARN = 2,
  LOG_LEVEL_ERROR = 4,
  LOG_LEVEL_FATAL = 8,
};

// One frame buffer: contiguous pixel bytes and their number.
struct RawPixelBuffer {
  enum Format {
    kUnknown = 0,
    kI420 = 1,
    kI422 = 2,
    kNV21 = 3,
    kNV12 = 4,
    kRGBA = 5,
    kBGRA = 6,
  };
  uint8_t* data = nullptr;
  size_t size = 0;
};

struct ColorSpace {
  int32_t primaries = 0;
  int32_t transfer = 0;
  int32_t matrix = 0;
  int32_t range = 0;
};

struct VideoFrameData {
  enum Type {
    kRawPixels = 0,
    kTexture = 1,
  };
  Type type = kRawPixels;
  RawPixelBuffer pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotation = 0;  // degrees
  ColorSpace color_space;
  int64_t timestamp_ms = 0;
};

class IVideoFrame : public RefCountInterface {
 public:
  // Fills the caller's record; 0 on success.
  virtual int getVideoFrameData(VideoFrameData& data) const = 0;
};

class IVideoFrameMemoryPool : public RefCountInterface {
 public:
  // A new frame over the record's pixels; null on failure.
  virtual vorna_refptr<IVideoFrame> createVideoFrame(const VideoFrameData& data,
                                                     const uint8_t* metadata,
                                                     size_t metadata_size) = 0;
};

// A decoded frame as handed to video sinks (planar YUV).
struct VideoFrame {
  int32_t width = 0;
  int32_t height = 0;
  int32_t y_stride = 0;
  int32_t u_stride = 0;
  int32_t v_stride = 0;
  uint8_t* y_buffer = nullptr;
  uint8_t* u_buffer = nullptr;
  uint8_t* v_buffer = nullptr;
  int32_t rotation = 0;
  int64_t render_time_ms = 0;
};

struct AudioPcmFrame {
  enum : size_t { kMaxDataSizeSamples = 3840 };
  uint32_t capture_timestamp = 0;
  uint64_t samples_per_channel = 0;
  int32_t sample_rate_hz = 0;
  uint64_t num_channels = 0;
  int32_t bytes_per_sample = 2;
  int16_t data[kMaxDataSizeSamples] = {};
};

class IVideoFilterBase : public RefCountInterface {};

class IVideoFilter : public IVideoFilterBase {
 public:
  virtual void setEnabled(bool enable) { (void)enable; }
  virtual bool isEnabled() { return true; }
  virtual int setProperty(const char* key, const void* buf, size_t buf_size) {
    (void)key, (void)buf, (void)buf_size;
    return -1;
  }
  virtual int getProperty(const char* key, void* buf, size_t buf_size) {
    (void)key, (void)buf, (void)buf_size;
    return -1;
  }
  virtual bool onDataStreamWillStart() { return true; }
  virtual void onDataStreamWillStop() {}
};

class IExtensionVideoFilter : public IVideoFilter {
 public:
  enum ProcessMode {
    kSync = 0,   // adaptVideoFrame
    kAsync = 1,  // pendVideoFrame
  };
  // What the host gives a started filter.
  class Control : public RefCountInterface {
   public:
    virtual int deliverVideoFrame(vorna_refptr<IVideoFrame> frame) = 0;
    virtual vorna_refptr<IVideoFrameMemoryPool> getMemoryPool() = 0;
  };
  virtual void getProcessMode(ProcessMode& mode, bool& independent_thread) = 0;
  virtual int start(vorna_refptr<Control> control) = 0;
  virtual int stop() = 0;
  virtual void getVideoFormatWanted(VideoFrameData::Type& type, RawPixelBuffer::Format& format) = 0;
  // 0 with the processed frame in out; anything else keeps the host's frame.
  virtual int adaptVideoFrame(const vorna_refptr<IVideoFrame>& in, vorna_refptr<IVideoFrame>& out) = 0;
  virtual int pendVideoFrame(vorna_refptr<IVideoFrame> frame) = 0;
  virtual bool getRotationApplied() { return false; }
};

class IAudioFilterBase : public RefCountInterface {
 public:
  virtual bool adaptAudioFrame(const AudioPcmFrame& in, AudioPcmFrame& out) = 0;
};

class IAudioFilter : public IAudioFilterBase {
 public:
  virtual void setEnabled(bool enable) { (void)enable; }
  virtual bool isEnabled() { return true; }
  virtual int setProperty(const char* key, const void* buf, size_t buf_size) {
    (void)key, (void)buf, (void)buf_size;
    return -1;
  }
  virtual int getProperty(const char* key, void* buf, size_t buf_size) {
    (void)key, (void)buf, (void)buf_size;
    return -1;
  }
  virtual const char* getName() const = 0;
  virtual int getPreferredSampleRate() { return 0; }
};

class IVideoSinkBase : public RefCountInterface {
 public:
  virtual int setProperty(const char* key, const void* buf, size_t buf_size) {
    (void)key, (void)buf, (void)buf_size;
    return -1;
  }
  virtual int getProperty(const char* key, void* buf, size_t buf_size) {
    (void)key, (void)buf, (void)buf_size;
    return -1;
  }
  virtual bool onDataStreamWillStart() { return true; }
  virtual void onDataStreamWillStop() {}
  virtual bool onFrame(const VideoFrame& frame) = 0;
};

class IExtensionControl;

class IExtensionProvider : public RefCountInterface {
 public:
  enum EXTENSION_TYPE {
    AUDIO_FILTER = 0,
    VIDEO_PRE_PROCESSING_FILTER = 1,
    VIDEO_POST_PROCESSING_FILTER = 2,
    AUDIO_SINK = 3,
    VIDEO_SINK = 4,
    UNKNOWN = 5,
  };
  struct ExtensionMetaInfo {
    EXTENSION_TYPE type;
    const char* extension_name;  // a string literal of the library: valid while it stays loaded
  };
  virtual void setExtensionControl(IExtensionControl* control) = 0;
  // count: in, the capacity of infos (null infos: a size query); out, the
  // number of extensions offered.
  virtual void enumerateExtensions(ExtensionMetaInfo* infos, int& count) = 0;
  virtual vorna_refptr<IAudioFilter> createAudioFilter(const char* name) = 0;
  virtual vorna_refptr<IExtensionVideoFilter> createVideoFilter(const char* name) = 0;
  virtual vorna_refptr<IVideoSinkBase> createVideoSink(const char* name) = 0;
  virtual int setProperty(const char* key, const char* value) = 0;
};

class IExtensionControl {
 public:
  virtual int log(LOG_LEVEL level, const char* message) = 0;
  virtual int registerProvider(const char* provider, vorna_refptr<IExtensionProvider>* instance) = 0;

 protected:
  virtual ~IExtensionControl() = default;
};

struct ProviderVersion {
  int32_t major;
  int32_t minor;
  int32_t micro;
};

}  // namespace rtc
}  // namespace vorna

// Functions of the host, looked up when the plug-in is loaded.
extern "C" {
void registerProviderEntry(const char* provider_name, void (*entry)());
vorna::rtc::IExtensionControl* getVornaExtensionControl();
void declareProviderVersion(const char* provider_name, const vorna::rtc::ProviderVersion* version);
}
