// Views, slices, clones and copies of an IMat.
#include <cstdint>

#include "DeviceContext/AbstractDeviceContext.h"
#include "DeviceContext/Context.h"
#include "dz/assert.h"
#include "imat/imat.h"

namespace sdk_cv {

// The view gets its own Rep with the requested dims but points into the source's memory: indices
// is the first element along each dimension, dims the extent, and both must have the source's
// rank. An empty extent is refused.
IMat IMat::ROI(const IMatDims& indices, const IMatDims& dims) const {
  DZ_CHECK(indices.size() == GetRep()->dims_.size() && dims.size() == GetRep()->dims_.size());
  for (int i = 0; i < indices.size(); ++i) {
    DZ_CHECK(indices[i] >= 0 && dims[i] > 0 && indices[i] + dims[i] <= GetRep()->dims_[i]);
  }
  auto rep = std::make_shared<Rep>(*rep_);
  rep->dims_ = dims;
  rep->is_view_ = true;

  // The offset within one outermost entry; dimension 0 is left out because it either adds a step
  // or picks a buffer below. With indices {2, 10} and steps_[1] of 300 it is 3000 bytes.
  ptrdiff_t inner_offset = 0;
  for (int j = 1; j < indices.size(); ++j) {
    inner_offset += static_cast<ptrdiff_t>(rep_->steps_[j]) * indices[j];
  }
  rep->buffers_.clear();
  if (rep_->buffers_.size() < 2) {
    if (!rep_->buffers_.empty()) {
      const IMatBuffer& buffer = rep_->buffers_[0];
      uint8_t* base = static_cast<uint8_t*>(buffer.first);
      rep->buffers_.emplace_back(
          base == nullptr ? nullptr
                          : base + static_cast<ptrdiff_t>(rep_->steps_[0]) * indices[0] +
                                inner_offset,
          buffer.second);
    }
  } else {
    // With a buffer per outermost entry, dimension 0 selects buffers: indices[0] of 2 and dims[0]
    // of 3 take buffers 2, 3 and 4, which become 0, 1 and 2 of the view.
    for (int k = indices[0]; k < indices[0] + dims[0]; ++k) {
      const IMatBuffer& buffer = rep_->buffers_[k];
      uint8_t* base = static_cast<uint8_t*>(buffer.first);
      rep->buffers_.emplace_back(base == nullptr ? nullptr : base + inner_offset, buffer.second);
    }
  }
  IMat view(rep, sync_);
  view.UpdateSteps();
  return view;
}

// Keeps the rank, with dimension 0 cut to 1, and leaves the source's steps and is_view_ flag as
// they were.
IMat IMat::Slice(int index) const {
  DZ_CHECK(index >= 0 && index < GetRep()->dims_[0]);
  auto rep = std::make_shared<Rep>(*rep_);
  if (rep_->buffers_.size() < 2) {
    if (!rep->buffers_.empty() && rep->buffers_[0].first != nullptr) {
      rep->buffers_[0].first =
          static_cast<uint8_t*>(rep->buffers_[0].first) +
          static_cast<ptrdiff_t>(rep_->steps_[0]) * index;
    }
  } else {
    rep->buffers_ = {rep_->buffers_[index]};
  }
  rep->dims_[0] = 1;
  return IMat(rep, sync_);
}

// Gives new buffers of the same shape without copying elements. DEV_NONE keeps the source's
// device, a steps_mode other than 0 or 1 keeps its steps, and a buffer_mode other than 0 or 1
// follows its buffer arrangement.
IMat IMat::CloneLayout(IMatDevice device, int steps_mode, int buffer_mode) const {
  auto rep = std::make_shared<Rep>(*rep_);
  rep->buffers_.clear();
  // The clone owns its memory, so its steps are its own even when it copies a
  // view's steps.
  rep->is_view_ = false;
  if (device != DEV_NONE) rep->device_ = device;
  IMat clone(rep, nullptr);
  if (steps_mode == 1) {
    rep->steps_ = AutoSteps();
    clone.UpdateSteps();
  } else if (steps_mode == 0) {
    rep->steps_.clear();
    clone.UpdateSteps();
  }
  bool per_image;
  if (buffer_mode == 0) {
    per_image = false;
  } else if (buffer_mode == 1) {
    per_image = true;
  } else {
    per_image = rep_->buffers_.size() >= 2;
  }
  clone.AllocateBuffers(per_image);
  clone.AttachSyncObject();
  return clone;
}

IMat IMat::To(IMatDevice device, int steps_mode, int buffer_mode, int* async) const {
  IMat result = CloneLayout(device, steps_mode, buffer_mode);
  // The bytes past a view's rows can be the parent's elements, so padding is copied only from a
  // non-view.
  CopyTo(result, !rep_->is_view_, async);
  return result;
}

void IMat::CopyTo(IMat& m, bool copy_padding, int* async) const {
  if (this == &m || rep_ == m.rep_) {
    if (async != nullptr) *async = 0;
    return;
  }
  DZ_CHECK(GetRep()->element_type_ == m.rep_->element_type_);
  DZ_CHECK(GetRep()->dims_ == m.rep_->dims_);
  const Context& ctx = GetDefaultContext();
  // A CPU source leaves the copy to the destination's context, which covers uploads; otherwise the
  // source's context does it, and the destination must be on the CPU or that same device.
  if (rep_->device_ == DEV_CPU) {
    ctx.DeviceContext(m.rep_->device_).Copy(*this, m, copy_padding, async);
    return;
  }
  const int dev = rep_->device_;
  if (m.rep_->device_ != DEV_CPU) DZ_CHECK(dev == m.rep_->device_);
  ctx.DeviceContext(dev).Copy(*this, m, copy_padding, async);
}

}  // namespace sdk_cv
