// The host-facing half of a provider: enumeration, the extension contexts
// and the creation of the three adapter kinds. A plug-in's provider says
// which extensions it offers and attaches delegates to what is created.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "extension_audio_filter.h"
#include "extension_context.h"
#include "extension_video_filter.h"
#include "extension_video_sink.h"
#include "host_sdk/vorna_extension_sdk.h"

namespace vorna {
namespace rtc {
namespace extension {

class ExtensionProvider : public IExtensionProvider {
 public:
  void setExtensionControl(IExtensionControl* control) override;
  void enumerateExtensions(ExtensionMetaInfo* infos, int& count) override;
  vorna_refptr<IAudioFilter> createAudioFilter(const char* name) override;
  vorna_refptr<IExtensionVideoFilter> createVideoFilter(const char* name) override;
  vorna_refptr<IVideoSinkBase> createVideoSink(const char* name) override;
  // Provider-level properties are not used.
  int setProperty(const char* key, const char* value) override;

  virtual void OnPreRegisterExtensions(std::vector<ExtensionMetaInfo>& extensions) = 0;
  virtual std::string GetProviderName() = 0;
  virtual void OnRegisterExtension(ExtensionVideoFilter* filter) = 0;
  virtual void OnRegisterExtension(ExtensionAudioFilter* filter) = 0;
  virtual void OnRegisterExtension(ExtensionVideoSink* sink) = 0;

  // The context of an extension name, made with the defaults when absent.
  ExtensionContext* ContextFor(const std::string& name) { return &contexts_[name]; }

 protected:
  ~ExtensionProvider() override = default;

 private:
  template <class Adapter, class Result>
  vorna_refptr<Result> Create(const char* name);

  std::map<std::string, ExtensionContext> contexts_;
  IExtensionControl* control_ = nullptr;
};

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
