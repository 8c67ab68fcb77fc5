// Loading the library into the test host, the registration entry, and the
// provider and its extensions as the host sees them.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_host.h"

namespace {

using namespace host_fake;

TEST(HostRegistration, LoadingHandsOverOneEntryAndNothingElse) {
  const LoadRecord& load = LoadPlugin();
  ASSERT_TRUE(load.loaded) << load.error;
  EXPECT_EQ(load.entry_names, std::vector<std::string>{"Glimmerix"});
  EXPECT_EQ(load.versions, 0u);
  EXPECT_EQ(load.control_queries, 0);
  // The entry it handed over is the one the library exports.
  ASSERT_FALSE(Host().entries.empty());
  EXPECT_EQ(load.exported_entry, Host().entries.front().second);
}

TEST(HostRegistration, EntryDeclaresTheVersionAndRegistersOnlyWithAControl) {
  HostRecord& host = Host();
  struct Case {
    bool control, host_throws;
    bool registered;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    const size_t versions = host.versions.size(), names = host.control.names.size();
    host.control.throw_on_register = c.host_throws;
    // A throwing host is caught inside the entry; the provider it was
    // offered is released there.
    vorna_refptr<IExtensionProvider> provider = RunEntry(c.control);
    host.control.throw_on_register = false;
    ASSERT_EQ(host.versions.size(), versions + 1);
    EXPECT_EQ(host.versions.back().first, "Glimmerix");
    const ProviderVersion& v = host.versions.back().second;
    EXPECT_EQ(v.major * 100 + v.minor * 10 + v.micro, 100);
    EXPECT_EQ(host.control.names.size(), names + (c.control ? 1 : 0));
    EXPECT_EQ(bool(provider), c.registered);
    // Only the host's reference is left.
    if (provider) {
      EXPECT_TRUE(provider->HasOneRef());
    }
  }
}

TEST(HostRegistration, ProviderOffersOneEffectFilterWithItsOwnDelegates) {
  vorna_refptr<IExtensionProvider> provider = RunEntry(true);
  ASSERT_TRUE(provider);
  ExtensionControl& control = Host().control;
  provider->setExtensionControl(&control);
  int count = 0;
  provider->enumerateExtensions(nullptr, count);
  EXPECT_EQ(count, 1);
  IExtensionProvider::ExtensionMetaInfo infos[2] = {{IExtensionProvider::UNKNOWN, "x"},
                                                   {IExtensionProvider::UNKNOWN, "x"}};
  count = 2;
  provider->enumerateExtensions(infos, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(infos[0].type, IExtensionProvider::VIDEO_PRE_PROCESSING_FILTER);
  EXPECT_STREQ(infos[0].extension_name, "Effect");
  EXPECT_STREQ(infos[1].extension_name, "x");

  vorna_refptr<IExtensionVideoFilter> first = provider->createVideoFilter("Effect");
  vorna_refptr<IExtensionVideoFilter> second = provider->createVideoFilter("Effect");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->isEnabled() && second->isEnabled());
  first->setEnabled(false);
  EXPECT_FALSE(first->isEnabled());
  EXPECT_TRUE(second->isEnabled());
  IExtensionVideoFilter::ProcessMode mode = IExtensionVideoFilter::kAsync;
  bool flag = false;
  second->getProcessMode(mode, flag);
  EXPECT_EQ(mode, IExtensionVideoFilter::kSync);
  EXPECT_TRUE(flag);
  VideoFrameData::Type type = VideoFrameData::kTexture;
  RawPixelBuffer::Format format = RawPixelBuffer::kUnknown;
  second->getVideoFormatWanted(type, format);
  EXPECT_EQ(type, VideoFrameData::kRawPixels);
  EXPECT_EQ(format, RawPixelBuffer::kI420);

  // The delegate logs through the enumerated context's control; a handle
  // left at destruction goes with the delegate.
  control.lines.clear();
  EXPECT_EQ(second->setProperty("du_zadero_effect_create_handle", "{}", 3), 0);
  ASSERT_EQ(control.lines.size(), 1u);
  EXPECT_EQ(control.lines[0].second, "du_zadero_effect_create_handle ret: 0");
  EXPECT_EQ(second->setProperty("unknown", "{}", 3), -20);

  // A name never enumerated: a context without control, so nothing is logged.
  vorna_refptr<IExtensionVideoFilter> stray = provider->createVideoFilter("Stray");
  EXPECT_EQ(stray->setProperty("du_zadero_effect_create_handle", "{}", 3), 0);
  EXPECT_EQ(control.lines.size(), 1u);

  vorna_refptr<IAudioFilter> audio = provider->createAudioFilter("Effect");
  auto pcm = std::make_unique<AudioPcmFrame>();
  EXPECT_FALSE(audio->adaptAudioFrame(*pcm, *pcm));
  vorna_refptr<IVideoSinkBase> sink = provider->createVideoSink("Effect");
  EXPECT_FALSE(sink->onFrame(VideoFrame{}));
  audio = nullptr;
  sink = nullptr;
  first = stray = nullptr;
  // The host may let go of the provider first: the filter it made still
  // logs through the provider's context.
  provider = nullptr;
  control.lines.clear();
  EXPECT_EQ(second->setProperty("du_zadero_effect_create_handle", "{}", 3), 0);
  ASSERT_EQ(control.lines.size(), 1u);
  EXPECT_EQ(control.lines[0].second, "du_zadero_effect_create_handle ret: 0");
  second = nullptr;
  EXPECT_EQ(LiveObjects().load(), 0);
}

}  // namespace
