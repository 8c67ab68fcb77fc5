// Counting fakes of the host's objects: frames, the frame pool, the filter
// control and the extension control. Every fake counts its live instances,
// so a test can require them all gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host_sdk/vorna_extension_sdk.h"

namespace host_fake {

using namespace vorna::rtc;

// A local static in an inline function gives one counter for the whole program, whichever source
// file includes this header.
inline std::atomic<int>& LiveObjects() {
  static std::atomic<int> live{0};
  return live;
}

// Reference counting as the host's own objects do it.
template <class Interface>
class Counted : public Interface {
 public:
  Counted() { ++LiveObjects(); }
  void AddRef() const override { ++refs_; }
  int Release() const override {
    // The decrement and the test are one atomic step, so of two threads releasing the last two
    // references only one sees 0 and deletes.
    if (--refs_ == 0) {
      delete this;
      return 0;
    }
    // Says only that references remain, not how many: a drop from 3 to 2 also returns 1.
    return 1;
  }
  bool HasOneRef() const override { return refs_ == 1; }
  int refs() const { return refs_; }

 protected:
  // Runs after the derived members are gone, so a FilterControl has already let go of its
  // delivered frames and its pool here.
  ~Counted() override { --LiveObjects(); }

 private:
  mutable std::atomic<int> refs_{0};
};

class Frame : public Counted<IVideoFrame> {
 public:
  explicit Frame(const VideoFrameData& data) : data_(data) {}
  int getVideoFrameData(VideoFrameData& data) const override {
    seen = data;  // what the adapter prepared
    data.type = data_.type;
    data.pixels = data_.pixels;
    data.width = data_.width;
    data.height = data_.height;
    data.rotation = data_.rotation;
    data.timestamp_ms = data_.timestamp_ms;
    // The fields above are filled in even when the answer is not 0, so a caller has to go by the
    // return value.
    return answer;
  }
  const VideoFrameData& data() const { return data_; }
  mutable VideoFrameData seen;
  int answer = 0;  // what getVideoFrameData returns: not 0 for a frame that cannot be read

 private:
  VideoFrameData data_;
};

class Pool : public Counted<IVideoFrameMemoryPool> {
 public:
  vorna_refptr<IVideoFrame> createVideoFrame(const VideoFrameData& data, const uint8_t* metadata,
                                             size_t metadata_size) override {
    // Counted before the fail check, so a refused request shows in made as well.
    ++made;
    extra_arguments_zero = metadata == nullptr && metadata_size == 0;
    if (fail) return nullptr;
    return vorna_refptr<IVideoFrame>(new Frame(data));
  }
  int made = 0;
  bool fail = false;
  bool extra_arguments_zero = false;
};

class FilterControl : public Counted<IExtensionVideoFilter::Control> {
 public:
  FilterControl() : pool_(new Pool()) {}
  int deliverVideoFrame(vorna_refptr<IVideoFrame> frame) override {
    // Holds a reference to the frame, which therefore stays in LiveObjects until delivered is
    // cleared or this control goes.
    delivered.push_back(frame);
    return 0;
  }
  vorna_refptr<IVideoFrameMemoryPool> getMemoryPool() override {
    return no_pool ? nullptr : vorna_refptr<IVideoFrameMemoryPool>(pool_);
  }
  // The cast holds because the constructor puts a Pool there and nothing replaces it.
  Pool& pool() { return *static_cast<Pool*>(pool_.get()); }
  std::vector<vorna_refptr<IVideoFrame>> delivered;
  bool no_pool = false;

 private:
  vorna_refptr<IVideoFrameMemoryPool> pool_;
};

class ExtensionControl : public IExtensionControl {
 public:
  int log(LOG_LEVEL level, const char* message) override {
    lines.emplace_back(level, message);
    return 0;
  }
  int registerProvider(const char* provider, vorna_refptr<IExtensionProvider>* instance) override {
    // Recorded before the throw: a refused registration adds to names but not to providers.
    names.push_back(provider);
    if (throw_on_register) throw std::runtime_error("host refuses");
    providers.push_back(*instance);
    return 0;
  }
  std::vector<std::pair<int, std::string>> lines;
  std::vector<std::string> names;
  std::vector<vorna_refptr<IExtensionProvider>> providers;
  bool throw_on_register = false;
  ~ExtensionControl() override = default;
};

}  // namespace host_fake
