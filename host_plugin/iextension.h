// What the three extension adapters share: the name the host created them
// under and the delegate they forward to, owned through a shared pointer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "extension_delegate.h"
#include "host_sdk/vorna_extension_sdk.h"

namespace vorna {
namespace rtc {
namespace extension {

template <class T>
class IExtension {
 public:
  explicit IExtension(const char* name) : name_(name ? name : "") {}
  virtual ~IExtension() = default;

  const char* getName() const { return name_.c_str(); }
  // Takes ownership; the previous delegate goes with its last owner. When
  // taking ownership fails the new delegate is destroyed (and the failure
  // propagates).
  void SetDelegate(ExtensionDelegate<T>* delegate) {
    delegate_owner_ = std::shared_ptr<ExtensionDelegate<T>>(delegate);
    delegate_ = delegate;
  }
  ExtensionDelegate<T>* GetDelegate() const { return delegate_; }
  // The delegate logs through a context its provider owns, and the host may
  // release the provider first: the extension holds it until it goes.
  void KeepProvider(IExtensionProvider* provider) { provider_ = provider; }

 protected:
  // The host calls every adapter forwards alike; without a delegate they do
  // nothing and answer 0 or false.
  void ForwardSetEnabled(bool enabled) {
    if (delegate_) delegate_->SetEnabled(enabled);
  }
  bool ForwardIsEnabled() { return delegate_ != nullptr && delegate_->IsEnabled(); }
  int ForwardSetProperty(const char* key, const void* buf, size_t buf_size) {
    return delegate_ ? delegate_->SetProperty(key, buf, buf_size) : 0;
  }
  int ForwardGetProperty(const char* key, void* buf, size_t buf_size) {
    return delegate_ ? delegate_->GetProperty(key, buf, buf_size) : 0;
  }

 private:
  // Declared first: released after the delegate, which may still log.
  vorna_refptr<IExtensionProvider> provider_;
  std::string name_;
  ExtensionDelegate<T>* delegate_ = nullptr;
  std::shared_ptr<ExtensionDelegate<T>> delegate_owner_;
};

}  // namespace extension
}  // namespace rtc
}  // namespace vorna
