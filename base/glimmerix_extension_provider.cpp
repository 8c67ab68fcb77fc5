/*
 * Appends one video pre-processing entry to the host's list and attaches a new delegate to a video
 * filter; the audio and sink overloads do nothing, as neither kind is announced.
 */
#include "glimmerix_extension_provider.h"

#include "glimmerix_extension_delegate.h"

namespace glimmerix {

void GlimmerixExtensionProvider::OnPreRegisterExtensions(
    std::vector<ExtensionMetaInfo>& extensions) {
  extensions.push_back(ExtensionMetaInfo{VIDEO_PRE_PROCESSING_FILTER, kEffectExtensionName});
}

void GlimmerixExtensionProvider::OnRegisterExtension(
    vorna::rtc::extension::ExtensionVideoFilter* filter) {
  // The filter receives the raw pointer; nothing here keeps or deletes it.
  filter->SetDelegate(new GlimmerixExtensionDelegate());
}

void GlimmerixExtensionProvider::OnRegisterExtension(
    vorna::rtc::extension::ExtensionAudioFilter* filter) {
  (void)filter;
}

void GlimmerixExtensionProvider::OnRegisterExtension(
    vorna::rtc::extension::ExtensionVideoSink* sink) {
  (void)sink;
}

}  // namespace glimmerix
