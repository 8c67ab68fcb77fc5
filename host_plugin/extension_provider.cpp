#include "extension_provider.h"

#include <cstddef>

#include "ref_counted_object.h"

namespace vorna {
namespace rtc {
namespace extension {

void ExtensionProvider::setExtensionControl(IExtensionControl* control) {
  control_ = control;
  for (auto& entry : contexts_) entry.second.control = control;
}

void ExtensionProvider::enumerateExtensions(ExtensionMetaInfo* infos, int& count) {
  std::vector<ExtensionMetaInfo> extensions;
  OnPreRegisterExtensions(extensions);
  const std::string provider = GetProviderName();
  // The incoming count is the capacity of the host's array: entries past it
  // are announced by the count but not written.
  const size_t capacity = infos != nullptr && count > 0 ? static_cast<size_t>(count) : 0;
  for (size_t i = 0; i < extensions.size(); ++i) {
    const ExtensionMetaInfo& info = extensions[i];
    if (i < capacity) infos[i] = info;
    const std::string name = info.extension_name ? info.extension_name : "";
    contexts_[name] = ExtensionContext{provider, info.type, name, control_};
  }
  count = static_cast<int>(extensions.size());
}

template <class Adapter, class Result>
vorna_refptr<Result> ExtensionProvider::Create(const char* name) {
  vorna_refptr<Adapter> adapter(new RefCountedObject<Adapter>(name));
  adapter->KeepProvider(this);
  OnRegisterExtension(adapter.get());
  if (auto* delegate = adapter->GetDelegate()) delegate->OnCreate(ContextFor(adapter->getName()));
  return vorna_refptr<Result>(adapter.get());
}

vorna_refptr<IAudioFilter> ExtensionProvider::createAudioFilter(const char* name) {
  return Create<ExtensionAudioFilter, IAudioFilter>(name);
}

vorna_refptr<IExtensionVideoFilter> ExtensionProvider::createVideoFilter(const char* name) {
  return Create<ExtensionVideoFilter, IExtensionVideoFilter>(name);
}

vorna_refptr<IVideoSinkBase> ExtensionProvider::createVideoSink(const char* name) {
  return Create<ExtensionVideoSink, IVideoSinkBase>(name);
}

int ExtensionProvider::setProperty(const char* key, const char* value) {
  (void)key;
  (void)value;
  return 0;
}

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
