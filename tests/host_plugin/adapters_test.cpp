// The host adapters over a recording delegate and the counting host fakes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "extension_provider.h"
#include "fake_host_objects.h"
#include "ref_counted_object.h"

namespace {

using namespace vorna::rtc;
using namespace vorna::rtc::extension;

template <class T>
class RecordingDelegate : public ExtensionDelegate<T> {
 public:
  explicit RecordingDelegate(int mode = 0, bool process = true, int* destroyed = nullptr)
      : mode_(mode), process_(process), destroyed_(destroyed) {}
  ~RecordingDelegate() override {
    if (destroyed_) ++*destroyed_;
  }
  void OnDestroy() override {}
  void OnStart() override { ++starts; }
  void OnStop() override { ++stops; }
  void SetEnabled(bool e) override { enabled = e; }
  bool IsEnabled() override { return enabled; }
  int SetProperty(const char*, const void*, size_t) override { return 7; }
  int GetProperty(const char*, void*, size_t) override { return 8; }
  bool ProcessFrame(T& frame) override {
    ++frames;
    last = frame;
    return process_;
  }
  void GetExtensionConfig(ExtensionConfig& config) override {
    config.processMode = mode_;
    config.processFlag = true;
    config.preferredSampleRate = 48000;
    config.pixelFormat = RawPixelBuffer::kI420;
  }
  ExtensionContext* context() const { return this->context_; }
  int starts = 0, stops = 0, frames = 0;
  bool enabled = true;
  T last{};

 private:
  int mode_;
  bool process_;
  int* destroyed_;
};

// A provider that offers two extensions and attaches recording delegates to
// video filters only.
class TwoExtensionProvider : public ExtensionProvider {
 public:
  void OnPreRegisterExtensions(std::vector<ExtensionMetaInfo>& extensions) override {
    extensions.push_back({VIDEO_PRE_PROCESSING_FILTER, "A"});
    extensions.push_back({AUDIO_FILTER, "B"});
  }
  std::string GetProviderName() override { return "P"; }
  void OnRegisterExtension(ExtensionVideoFilter* filter) override {
    filter->SetDelegate(new RecordingDelegate<VideoFrameData>(mode));
  }
  void OnRegisterExtension(ExtensionAudioFilter*) override {}
  void OnRegisterExtension(ExtensionVideoSink*) override {}
  int mode = 0;
};

template <class T>
RecordingDelegate<T>* DelegateOf(IExtension<T>* extension) {
  return static_cast<RecordingDelegate<T>*>(extension->GetDelegate());
}

TEST(HostAdapters, ReleaseDestroysAtTheLastReference) {
  int destroyed = 0;
  auto* filter = new RefCountedObject<ExtensionVideoFilter>("f");
  filter->SetDelegate(new RecordingDelegate<VideoFrameData>(0, true, &destroyed));
  filter->AddRef();
  filter->AddRef();
  EXPECT_FALSE(filter->HasOneRef());
  EXPECT_EQ(filter->Release(), 1);
  EXPECT_TRUE(filter->HasOneRef());
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(filter->Release(), 0);
  EXPECT_EQ(destroyed, 1);
  // A replaced delegate goes at once.
  auto* other = new RefCountedObject<ExtensionVideoFilter>("g");
  vorna_refptr<ExtensionVideoFilter> hold(other);
  other->SetDelegate(new RecordingDelegate<VideoFrameData>(0, true, &destroyed));
  other->SetDelegate(new RecordingDelegate<VideoFrameData>(0, true, &destroyed));
  EXPECT_EQ(destroyed, 2);
}

TEST(HostAdapters, VideoFrameModesAndFailures) {
  struct Case {
    const char* name;
    int delegate_mode;   // -1: no delegate
    bool process;        // the delegate's answer
    bool started;        // a control was handed over
    bool no_pool, pool_fails;
    bool pend;           // asynchronous call
    int result;
  };
  const Case cases[] = {
      {"sync", 0, true, true, false, false, false, 0},
      {"async", 1, true, true, false, false, true, 0},
      {"sync call, async delegate", 1, true, true, false, false, false, 1},
      {"async call, sync delegate", 0, true, true, false, false, true, 1},
      {"no delegate", -1, true, true, false, false, false, 1},
      {"delegate refuses", 0, false, true, false, false, false, 1},
      {"not started", 0, true, false, false, false, false, 1},
      {"not started, async", 1, true, false, false, false, true, 1},
      {"no pool", 0, true, true, true, false, false, 1},
      {"pool fails", 1, true, true, false, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      vorna_refptr<ExtensionVideoFilter> filter(new RefCountedObject<ExtensionVideoFilter>("f"));
      if (c.delegate_mode >= 0)
        filter->SetDelegate(new RecordingDelegate<VideoFrameData>(c.delegate_mode, c.process));
      vorna_refptr<host_fake::FilterControl> control(new host_fake::FilterControl());
      control->no_pool = c.no_pool;
      control->pool().fail = c.pool_fails;
      if (c.started) filter->start(control);
      uint8_t pixels[6] = {};
      VideoFrameData data;
      data.pixels = {pixels, sizeof(pixels)};
      data.width = 2;
      data.height = 2;
      data.rotation = 90;
      data.timestamp_ms = 123;
      vorna_refptr<host_fake::Frame> in_frame(new host_fake::Frame(data));
      vorna_refptr<IVideoFrame> in(in_frame), out;
      const int result = c.pend ? filter->pendVideoFrame(in) : filter->adaptVideoFrame(in, out);
      EXPECT_EQ(result, c.result);
      const bool made = c.result == 0;
      EXPECT_EQ(bool(out), made && !c.pend);
      EXPECT_EQ(control->delivered.size(), made && c.pend ? 1u : 0u);
      if (made) {
        // The adapter's prepared record reaches the frame; the new frame
        // carries the processed data, made with both extra arguments 0.
        EXPECT_EQ(in_frame->seen.color_space.primaries, 2);
        EXPECT_EQ(in_frame->seen.color_space.transfer, 2);
        EXPECT_EQ(in_frame->seen.color_space.matrix, 2);
        EXPECT_EQ(in_frame->seen.color_space.range, 0);
        EXPECT_TRUE(control->pool().extra_arguments_zero);
        VideoFrameData got;
        (c.pend ? control->delivered[0] : out)->getVideoFrameData(got);
        EXPECT_EQ(got.pixels.data, pixels);
        EXPECT_EQ(got.rotation, 90);
        EXPECT_EQ(got.timestamp_ms, 123);
        EXPECT_EQ(DelegateOf(filter.get())->last.width, 2);
      }
    }
    EXPECT_EQ(host_fake::LiveObjects().load(), 0);
  }
  // A frame whose data cannot be read never reaches the delegate.
  for (const bool pend : {false, true}) {
    vorna_refptr<ExtensionVideoFilter> filter(new RefCountedObject<ExtensionVideoFilter>("f"));
    filter->SetDelegate(new RecordingDelegate<VideoFrameData>(pend ? 1 : 0, true));
    vorna_refptr<host_fake::FilterControl> control(new host_fake::FilterControl());
    filter->start(control);
    vorna_refptr<host_fake::Frame> in_frame(new host_fake::Frame(VideoFrameData()));
    in_frame->answer = -1;
    vorna_refptr<IVideoFrame> in(in_frame), out;
    EXPECT_EQ(pend ? filter->pendVideoFrame(in) : filter->adaptVideoFrame(in, out), 1) << pend;
    EXPECT_EQ(DelegateOf(filter.get())->frames, 0) << pend;
    EXPECT_TRUE(control->delivered.empty());
  }
}

TEST(HostAdapters, StartKeepsOneReferenceToTheControl) {
  vorna_refptr<ExtensionVideoFilter> filter(new RefCountedObject<ExtensionVideoFilter>("f"));
  filter->SetDelegate(new RecordingDelegate<VideoFrameData>());
  vorna_refptr<host_fake::FilterControl> first(new host_fake::FilterControl());
  vorna_refptr<host_fake::FilterControl> second(new host_fake::FilterControl());
  EXPECT_EQ(filter->start(first), 0);
  EXPECT_EQ(filter->start(first), 0);
  EXPECT_EQ(first->refs(), 2);  // ours and the filter's
  EXPECT_EQ(filter->stop(), 0);
  EXPECT_EQ(first->refs(), 2);  // stop keeps it
  filter->start(second);
  EXPECT_EQ(first->refs(), 1);
  EXPECT_EQ(second->refs(), 2);
  auto* delegate = DelegateOf(filter.get());
  EXPECT_EQ(delegate->starts, 3);
  EXPECT_EQ(delegate->stops, 1);
  filter = nullptr;
  EXPECT_EQ(second->refs(), 1);
}

// The host may stop and start a filter with a new control on one thread
// while frames run on another. Each start drops the filter's reference to
// the old control and nothing else holds it, so a frame still using that
// control reads freed memory (AddressSanitizer), and the frame's read of the
// held control races the start's write (ThreadSanitizer).
TEST(HostAdapters, StartWithNewControlsWhileFramesRun) {
  for (const int mode : {IExtensionVideoFilter::kSync, IExtensionVideoFilter::kAsync}) {
    SCOPED_TRACE(mode);
    {
      vorna_refptr<ExtensionVideoFilter> filter(new RefCountedObject<ExtensionVideoFilter>("f"));
      filter->SetDelegate(new RecordingDelegate<VideoFrameData>(mode));
      filter->start(vorna_refptr<host_fake::FilterControl>(new host_fake::FilterControl()));
      uint8_t pixels[6] = {};
      VideoFrameData data;
      data.pixels = {pixels, sizeof(pixels)};
      data.width = 2;
      data.height = 2;
      const vorna_refptr<IVideoFrame> in(new host_fake::Frame(data));
      std::atomic<bool> done{false};
      std::atomic<int> frames{0}, made{0};
      std::thread frame_thread([&] {
        while (!done.load()) {
          vorna_refptr<IVideoFrame> out;
          const int result = mode == IExtensionVideoFilter::kSync ? filter->adaptVideoFrame(in, out)
                                                                  : filter->pendVideoFrame(in);
          made += result == 0;
          ++frames;
        }
      });
      for (int round = 0; round < 100; ++round) {
        filter->stop();
        filter->start(vorna_refptr<host_fake::FilterControl>(new host_fake::FilterControl()));
        // Each control serves at least one frame before it is replaced.
        const int seen = frames.load();
        while (frames.load() < seen + 2) std::this_thread::yield();
      }
      done = true;
      frame_thread.join();
      // Every frame had a started control with a pool.
      EXPECT_EQ(made.load(), frames.load());
    }
    EXPECT_EQ(host_fake::LiveObjects().load(), 0);
  }
}

// The provider's control reaches the contexts its delegates log through; the
// host may hand over its control while a delegate logs on a frame thread.
TEST(HostAdapters, ExtensionControlReplacedWhileADelegateLogs) {
  vorna_refptr<TwoExtensionProvider> provider(new RefCountedObject<TwoExtensionProvider>());
  int count = 0;
  provider->enumerateExtensions(nullptr, count);
  host_fake::ExtensionControl first, second;
  provider->setExtensionControl(&first);
  vorna_refptr<IExtensionVideoFilter> filter = provider->createVideoFilter("A");
  auto* delegate = DelegateOf(static_cast<ExtensionVideoFilter*>(filter.get()));
  std::atomic<bool> done{false};
  std::atomic<int> lines{0};
  std::thread frame_thread([&] {
    while (!done.load()) {
      delegate->Log(LOG_LEVEL_INFO, "frame %d", lines.load());
      ++lines;
    }
  });
  for (int round = 0; round < 100; ++round) {
    provider->setExtensionControl(round % 2 == 0 ? &second : &first);
    const int seen = lines.load();
    while (lines.load() < seen + 2) std::this_thread::yield();
  }
  done = true;
  frame_thread.join();
  // Every line reached one control or the other, none was lost.
  EXPECT_EQ(first.lines.size() + second.lines.size(), static_cast<size_t>(lines.load()));
  EXPECT_FALSE(second.lines.empty());
}

void LogThrough(const ExtensionContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogToContext(context, LOG_LEVEL_WARN, format, args);
  va_end(args);
}

// Lines reach the control formatted to their exact length; an empty result
// is an empty line, not the format text.
TEST(HostAdapters, LogLinesToTheContextsControl) {
  host_fake::ExtensionControl control;
  const ExtensionContext context{"P", 1, "A", &control};
  const std::string long_word(5000, 'w');
  LogThrough(&context, "%s", "");
  LogThrough(&context, "%d-%s", 12, long_word.c_str());
  LogThrough(&context, "plain");
  const std::vector<std::pair<int, std::string>> expected = {
      {LOG_LEVEL_WARN, ""}, {LOG_LEVEL_WARN, "12-" + long_word}, {LOG_LEVEL_WARN, "plain"}};
  EXPECT_EQ(control.lines, expected);
  // No context, no format: nothing is logged and nothing is read.
  LogThrough(nullptr, "x");
  LogThrough(&context, nullptr);
  EXPECT_EQ(control.lines.size(), 3u);
  // A delegate no provider has created has no context yet.
  RecordingDelegate<VideoFrameData> unattached;
  unattached.Log(LOG_LEVEL_INFO, "dropped");
  EXPECT_EQ(control.lines.size(), 3u);
}

TEST(HostAdapters, ForwardingWithAndWithoutDelegate) {
  vorna_refptr<ExtensionVideoFilter> filter(new RefCountedObject<ExtensionVideoFilter>("f"));
  IExtensionVideoFilter::ProcessMode mode = IExtensionVideoFilter::kAsync;
  bool flag = true;
  VideoFrameData::Type type = VideoFrameData::kTexture;
  RawPixelBuffer::Format format = RawPixelBuffer::kRGBA;
  // Without a delegate: zeroed configuration, nothing forwarded.
  filter->getProcessMode(mode, flag);
  filter->getVideoFormatWanted(type, format);
  EXPECT_EQ(mode, IExtensionVideoFilter::kSync);
  EXPECT_FALSE(flag);
  EXPECT_EQ(format, RawPixelBuffer::kUnknown);
  EXPECT_EQ(filter->setProperty("k", "v", 1), 0);
  EXPECT_FALSE(filter->isEnabled());
  EXPECT_TRUE(filter->getRotationApplied());
  EXPECT_TRUE(filter->onDataStreamWillStart());

  filter->SetDelegate(new RecordingDelegate<VideoFrameData>(1));
  filter->getProcessMode(mode, flag);
  filter->getVideoFormatWanted(type, format);
  EXPECT_EQ(mode, IExtensionVideoFilter::kAsync);
  EXPECT_TRUE(flag);  // the delegate asks for a thread of its own
  EXPECT_EQ(type, VideoFrameData::kRawPixels);
  EXPECT_EQ(format, RawPixelBuffer::kI420);
  EXPECT_EQ(filter->setProperty("k", "v", 1), 7);
  EXPECT_EQ(filter->getProperty("k", nullptr, 0), 8);
  filter->setEnabled(false);
  EXPECT_FALSE(filter->isEnabled());

  vorna_refptr<ExtensionVideoSink> sink(new RefCountedObject<ExtensionVideoSink>("s"));
  VideoFrame frame;
  frame.width = 5;
  EXPECT_FALSE(sink->onFrame(frame));
  sink->SetDelegate(new RecordingDelegate<VideoFrame>());
  EXPECT_TRUE(sink->onFrame(frame));
  EXPECT_EQ(DelegateOf(sink.get())->last.width, 5);
  EXPECT_EQ(sink->setProperty("k", "v", 1), 7);
}

TEST(HostAdapters, AudioCopiesAtMostTheRecordsCapacity) {
  vorna_refptr<ExtensionAudioFilter> filter(new RefCountedObject<ExtensionAudioFilter>("a"));
  EXPECT_STREQ(filter->getName(), "a");
  struct Case {
    uint64_t per_channel, channels;
    size_t copied;
  };
  const Case cases[] = {
      {480, 2, 960},
      {3840, 1, 3840},
      {3841, 1, 3840},
      {UINT64_MAX / 2 + 1, 2, 3840},  // the product wraps to 0 without saturation
      {UINT64_MAX, UINT64_MAX, 3840},
      {0, 7, 0},
  };
  auto in = std::make_unique<AudioPcmFrame>();
  for (size_t i = 0; i < AudioPcmFrame::kMaxDataSizeSamples; ++i) in->data[i] = int16_t(i + 1);
  for (const Case& c : cases) {
    in->samples_per_channel = c.per_channel;
    in->num_channels = c.channels;
    in->sample_rate_hz = 16000;
    in->bytes_per_sample = 4;
    in->capture_timestamp = 777;
    auto out = std::make_unique<AudioPcmFrame>();
    EXPECT_FALSE(filter->adaptAudioFrame(*in, *out));  // no delegate
    // Every header field reaches the output record, not only the samples.
    EXPECT_EQ(out->samples_per_channel, c.per_channel);
    EXPECT_EQ(out->num_channels, c.channels);
    EXPECT_EQ(out->sample_rate_hz, 16000);
    EXPECT_EQ(out->bytes_per_sample, 4);
    EXPECT_EQ(out->capture_timestamp, 777u);
    size_t copied = 0;
    while (copied < AudioPcmFrame::kMaxDataSizeSamples && out->data[copied] != 0) ++copied;
    EXPECT_EQ(copied, c.copied) << c.per_channel << " x " << c.channels;
  }
  filter->SetDelegate(new RecordingDelegate<AudioPcmFrame>());
  EXPECT_EQ(filter->getPreferredSampleRate(), 48000);
  // With a delegate the copied record is what it processes.
  in->samples_per_channel = 3;
  in->num_channels = 2;
  auto out = std::make_unique<AudioPcmFrame>();
  EXPECT_TRUE(filter->adaptAudioFrame(*in, *out));
  const AudioPcmFrame& seen = DelegateOf(filter.get())->last;
  EXPECT_EQ(seen.num_channels, 2u);
  EXPECT_EQ(seen.bytes_per_sample, 4);
  EXPECT_EQ(seen.data[5], 6);
  EXPECT_EQ(seen.data[6], 0);
  in->num_channels = 1;
  EXPECT_TRUE(filter->adaptAudioFrame(*in, *in));  // same record: only forwarded
  EXPECT_EQ(DelegateOf(filter.get())->frames, 2);
}

TEST(HostAdapters, EnumerationContextsAndCapacity) {
  vorna_refptr<TwoExtensionProvider> provider(new RefCountedObject<TwoExtensionProvider>());
  // Size query, then an array too small: the count says two, one written.
  int count = 0;
  provider->enumerateExtensions(nullptr, count);
  EXPECT_EQ(count, 2);
  // No array: a capacity given with it is not written to.
  count = 5;
  provider->enumerateExtensions(nullptr, count);
  EXPECT_EQ(count, 2);
  IExtensionProvider::ExtensionMetaInfo infos[3] = {{IExtensionProvider::UNKNOWN, "x"},
                                                   {IExtensionProvider::UNKNOWN, "x"},
                                                   {IExtensionProvider::UNKNOWN, "x"}};
  count = 1;
  provider->enumerateExtensions(infos, count);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(infos[0].extension_name, "A");
  EXPECT_STREQ(infos[1].extension_name, "x");
  // A negative capacity writes nothing.
  count = -1;
  provider->enumerateExtensions(infos, count);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(infos[1].extension_name, "x");
  count = 3;
  provider->enumerateExtensions(infos, count);
  EXPECT_STREQ(infos[1].extension_name, "B");
  EXPECT_EQ(infos[1].type, IExtensionProvider::AUDIO_FILTER);
  EXPECT_STREQ(infos[2].extension_name, "x");

  // Enumerated before the control: the context gets it later.
  vorna_refptr<IExtensionVideoFilter> a = provider->createVideoFilter("A");
  auto* delegate = DelegateOf(static_cast<ExtensionVideoFilter*>(a.get()));
  ExtensionContext* context = delegate->context();
  EXPECT_EQ(context->provider_name, "P");
  EXPECT_EQ(context->extension_type, 1);
  EXPECT_EQ(context->control, nullptr);
  host_fake::ExtensionControl control;
  provider->setExtensionControl(&control);
  EXPECT_EQ(context->control, &control);
  delegate->Log(LOG_LEVEL_INFO, "%s %d", "n", 5);
  ASSERT_EQ(control.lines.size(), 1u);
  EXPECT_EQ(control.lines[0], std::make_pair(1, std::string("n 5")));

  // Never enumerated: default context, no control, so no log.
  vorna_refptr<IExtensionVideoFilter> z = provider->createVideoFilter("Z");
  auto* lonely = DelegateOf(static_cast<ExtensionVideoFilter*>(z.get()));
  EXPECT_EQ(lonely->context()->extension_type, 5);
  EXPECT_EQ(lonely->context()->provider_name, "");
  lonely->Log(LOG_LEVEL_ERROR, "silent");
  EXPECT_EQ(control.lines.size(), 1u);
  // The control given before the enumeration: the contexts made then carry
  // it from the start.
  vorna_refptr<TwoExtensionProvider> early(new RefCountedObject<TwoExtensionProvider>());
  host_fake::ExtensionControl early_control;
  early->setExtensionControl(&early_control);
  early->enumerateExtensions(nullptr, count);
  vorna_refptr<IExtensionVideoFilter> early_a = early->createVideoFilter("A");
  auto* early_delegate = DelegateOf(static_cast<ExtensionVideoFilter*>(early_a.get()));
  EXPECT_EQ(early_delegate->context()->control, &early_control);
  early_delegate->Log(LOG_LEVEL_INFO, "first");
  EXPECT_EQ(early_control.lines.size(), 1u);
  // Audio filters and sinks stay without a delegate.
  vorna_refptr<IAudioFilter> audio = provider->createAudioFilter("B");
  EXPECT_FALSE(audio->isEnabled());
  EXPECT_TRUE(static_cast<ExtensionProvider*>(provider.get())->setProperty("k", "v") == 0);
}

// The host may release a provider before the extensions it made: their
// delegates log through the provider's contexts, so the provider stays until
// the last of them goes (ASan watches the context reads).
class AllKindsProvider : public TwoExtensionProvider {
 public:
  explicit AllKindsProvider(bool* gone) : gone_(gone) {}
  ~AllKindsProvider() override { *gone_ = true; }
  void OnRegisterExtension(ExtensionVideoFilter* filter) override {
    filter->SetDelegate(new RecordingDelegate<VideoFrameData>());
  }
  void OnRegisterExtension(ExtensionAudioFilter* filter) override {
    filter->SetDelegate(new RecordingDelegate<AudioPcmFrame>());
  }
  void OnRegisterExtension(ExtensionVideoSink* sink) override {
    sink->SetDelegate(new RecordingDelegate<VideoFrame>());
  }

 private:
  bool* gone_;
};

template <class T, class Make>
void LogsAfterTheProviderIsReleased(Make make) {
  bool gone = false;
  host_fake::ExtensionControl control;
  vorna_refptr<IExtensionProvider> provider(new RefCountedObject<AllKindsProvider>(&gone));
  int count = 0;
  provider->enumerateExtensions(nullptr, count);
  provider->setExtensionControl(&control);
  auto extension = make(provider.get());
  provider = nullptr;
  EXPECT_FALSE(gone);
  auto* delegate = DelegateOf<T>(extension.get());
  delegate->Log(LOG_LEVEL_WARN, "still %d", 1);
  ASSERT_EQ(control.lines.size(), 1u);
  EXPECT_EQ(control.lines[0].second, "still 1");
  extension = nullptr;
  EXPECT_TRUE(gone);
}

TEST(HostAdapters, ExtensionsKeepTheirProvider) {
  LogsAfterTheProviderIsReleased<VideoFrameData>([](IExtensionProvider* p) {
    vorna_refptr<ExtensionVideoFilter> made(
        static_cast<ExtensionVideoFilter*>(p->createVideoFilter("A").get()));
    return made;
  });
  LogsAfterTheProviderIsReleased<AudioPcmFrame>([](IExtensionProvider* p) {
    vorna_refptr<ExtensionAudioFilter> made(
        static_cast<ExtensionAudioFilter*>(p->createAudioFilter("B").get()));
    return made;
  });
  LogsAfterTheProviderIsReleased<VideoFrame>([](IExtensionProvider* p) {
    vorna_refptr<ExtensionVideoSink> made(
        static_cast<ExtensionVideoSink*>(p->createVideoSink("B").get()));
    return made;
  });
}

}  // namespace
