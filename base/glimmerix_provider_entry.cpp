// Registration with the host. The host's three functions are weak imports:
// the library also loads into processes without a host (applications, tests),
// where they stay null and the load-time step does nothing.
#include <exception>

#include "glimmerix_extension_provider.h"
#include "ref_counted_object.h"
#include "utils/log.h"

extern "C" {
__attribute__((weak)) void registerProviderEntry(const char* provider_name, void (*entry)());
__attribute__((weak)) vorna::rtc::IExtensionControl* getVornaExtensionControl();
__attribute__((weak)) void declareProviderVersion(const char* provider_name,
                                                  const vorna::rtc::ProviderVersion* version);
}

extern "C" void register_Glimmerix_to_vorna() {
  // Reached through a function pointer from the host: nothing may escape.
  try {
    vorna::rtc::IExtensionControl* control =
        getVornaExtensionControl != nullptr ? getVornaExtensionControl() : nullptr;
    const vorna::rtc::ProviderVersion version{1, 0, 0};
    if (declareProviderVersion != nullptr) declareProviderVersion(glimmerix::kProviderName, &version);
    if (control == nullptr) return;
    vorna::rtc::vorna_refptr<vorna::rtc::IExtensionProvider> provider(
        new vorna::rtc::extension::RefCountedObject<glimmerix::GlimmerixExtensionProvider>());
    control->registerProvider(glimmerix::kProviderName, &provider);
  } catch (const std::exception& error) {
    DZ_LOGE("provider registration failed: %s", error.what());
  } catch (...) {
    DZ_LOGE("provider registration failed");
  }
}

namespace {

// First among the library's load-time steps (101 is the earliest priority
// open to programs); it only hands the host the entry function.
__attribute__((constructor(101))) void _Glimmerix_provider_entry() {
  if (registerProviderEntry != nullptr)
    registerProviderEntry(glimmerix::kProviderName, register_Glimmerix_to_vorna);
}

}  // namespace
