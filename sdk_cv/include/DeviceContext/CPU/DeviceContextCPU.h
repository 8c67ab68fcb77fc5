// The CPU device: malloc'ed memory, strided copies, nothing to synchronise.
#pragma once

#include "DeviceContext/AbstractDeviceContext.h"

namespace sdk_cv {

class SyncObjectCPU : public SyncObject {
 public:
  void EndWrite(const AbstractDeviceContext& ctx, bool write_from_deviceside,
                bool write_asyncly) override;
  void BeginAccess(const AbstractDeviceContext& ctx, bool access_from_deviceside) override;
  bool WaitReady(const AbstractDeviceContext& ctx) override;
};

class DeviceContextCPU : public AbstractDeviceContext {
 public:
  void Allocate(IMatBuffer& out, size_t bytes) const override;
  void Synchronize() const override {}
  std::shared_ptr<SyncObject> CreateSyncObject(const IMatBufferList& buffers) const override;
  void Copy(const IMat& src, IMat& dst, bool copy_padding, int* async = nullptr) const override;

 private:
  [[maybe_unused]] int device_ = DEV_CPU;
};

// The element copy between two CPU images of equal dims and element type:
// whole buffers when the layouts allow it, else the longest run that is
// contiguous in both.
void StridedCopy(const IMat& src, IMat& dst, bool copy_padding);

}  // namespace sdk_cv
