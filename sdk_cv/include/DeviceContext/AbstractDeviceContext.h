// Device abstraction behind IMat memory: allocation, copies, synchronisation
// and synchronisation objects, one context per device.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "imat/imat.h"

namespace sdk_cv {

class AbstractDeviceContext;

// Guards one IMat's memory. Derived classes know how the device signals that
// a write has finished; the base keeps IMats alive that an unfinished
// asynchronous write may still read.
class SyncObject {
 public:
  virtual ~SyncObject() = default;
  virtual void EndWrite(const AbstractDeviceContext& ctx, bool write_from_deviceside,
                        bool write_asyncly) = 0;
  virtual void BeginAccess(const AbstractDeviceContext& ctx, bool access_from_deviceside) = 0;
  virtual bool WaitReady(const AbstractDeviceContext& ctx);

  std::vector<IMat>& KeepAliveList() { return keep_alive_; }

 private:
  std::vector<IMat> keep_alive_;
};

class AbstractDeviceContext {
 public:
  virtual ~AbstractDeviceContext() = default;
  virtual void Allocate(IMatBuffer& out, size_t bytes) const = 0;
  virtual void Synchronize() const = 0;
  virtual std::shared_ptr<SyncObject> CreateSyncObject(const IMatBufferList& buffers) const = 0;
  // Copies between two IMats of equal dims and element type; clears *async
  // when the copy has finished on return.
  virtual void Copy(const IMat& src, IMat& dst, bool copy_padding, int* async = nullptr) const = 0;
};

// Name used in the device factory's messages; "DEV_UNKNOW" for values without
// a device.
const char* DeviceName(int device);

}  // namespace sdk_cv
