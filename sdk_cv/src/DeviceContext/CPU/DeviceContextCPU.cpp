// The CPU device context and its synchronisation object.
#include "DeviceContext/CPU/DeviceContextCPU.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dz/assert.h"

namespace sdk_cv {

// Backs CPU images with malloc memory and copies between their layouts. Work is finished when a
// call returns, so the synchronisation object only rejects device-side or asynchronous use and has
// nothing to wait for. StridedCopy moves whole images where both layouts allow it, else runs that
// are dense on both sides.
bool SyncObject::WaitReady(const AbstractDeviceContext&) { return true; }

void SyncObjectCPU::EndWrite(const AbstractDeviceContext&, bool write_from_deviceside,
                             bool write_asyncly) {
  DZ_CHECK(!write_from_deviceside);
  DZ_CHECK(!write_asyncly);
}

void SyncObjectCPU::BeginAccess(const AbstractDeviceContext&, bool access_from_deviceside) {
  DZ_CHECK(!access_from_deviceside);
}

bool SyncObjectCPU::WaitReady(const AbstractDeviceContext&) { return true; }

void DeviceContextCPU::Allocate(IMatBuffer& out, size_t bytes) const {
  void* data = std::malloc(bytes);
  // malloc(0) may return null, so null is a failure only when bytes were requested.
  if (data == nullptr && bytes != 0) throw std::bad_alloc();
  out.first = data;
  out.second = std::shared_ptr<void>(data, [](void* p) { std::free(p); });
}

std::shared_ptr<SyncObject> DeviceContextCPU::CreateSyncObject(const IMatBufferList&) const {
  return std::make_shared<SyncObjectCPU>();
}

void DeviceContextCPU::Copy(const IMat& src, IMat& dst, bool copy_padding, int* async) const {
  StridedCopy(src, dst, copy_padding);
  if (async != nullptr) *async = 0;
}

void StridedCopy(const IMat& src, IMat& dst, bool copy_padding) {
  const IMat::Rep& s = *src.GetRep();
  const IMat::Rep& d = *dst.GetRep();
  // A view's padding belongs to its parent: copying it would read past the
  // window and overwrite the parent's pixels outside the destination window.
  if (s.is_view_ || d.is_view_) copy_padding = false;

  const int number = src.Number();
  if ((s.contiguous_ && d.contiguous_) || (copy_padding && s.steps_ == d.steps_)) {
    const size_t image_bytes = static_cast<size_t>(s.steps_[0]);
    if (s.buffers_.size() <= 1 && d.buffers_.size() < 2) {
      std::memcpy(dst.Data(0), src.Data(0), image_bytes * number);
    } else {
      // Images in separate buffers need not be adjacent, so each gets its own memcpy.
      for (int i = 0; i < number; ++i) std::memcpy(dst.Data(i), src.Data(i), image_bytes);
    }
    return;
  }

  const IMatSteps copy_steps = copy_padding ? s.steps_ : src.PackedSteps();
  const int n = copy_steps.size();
  int max_diff_index = -1;
  // Finds the innermost dimension whose step differs; what lies inside it is laid out alike on
  // both sides. With byte dims {2, 4, 5}, packed steps {20, 5, 1} and source steps {32, 8, 1}, k
  // is 1 and eight runs of 5 bytes are copied.
  for (int k = n - 1; k >= 0; --k) {
    if (copy_steps[k] != s.steps_[k] || copy_steps[k] != d.steps_[k]) {
      max_diff_index = k;
      break;
    }
  }
  DZ_CHECK(max_diff_index != -1 && max_diff_index != static_cast<int>(copy_steps.size()) - 1);

  const int k = max_diff_index;
  const size_t run = static_cast<size_t>(s.dims_[k + 1]) * copy_steps[k + 1];
  // Row-major walk over the index tuple (i0 ... ik), last index fastest.
  int index[8] = {0};
  for (;;) {
    const uint8_t* from = src.Data(index[0]);
    uint8_t* to = dst.Data(index[0]);
    // Starts at 1 because Data already applied index[0], which also covers batches with one buffer
    // per image.
    for (int j = 1; j <= k; ++j) {
      from += static_cast<ptrdiff_t>(s.steps_[j]) * index[j];
      to += static_cast<ptrdiff_t>(d.steps_[j]) * index[j];
    }
    std::memcpy(to, from, run);
    int j = k;
    while (j >= 0 && ++index[j] == s.dims_[j]) index[j--] = 0;
    // The carry ran past index 0, so the walk is complete.
    if (j < 0) break;
  }
}

}  // namespace sdk_cv
