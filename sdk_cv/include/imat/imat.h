// IMat: a reference-counted batch of equally shaped images, or an
// n-dimensional tensor, with the memory that holds it, the device that memory
// lives on and the synchronisation object guarding it. Copying an IMat copies
// two shared pointers; only CopyTo, To and the image operations copy pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "imat/imat_types.h"
#include "imat/limited_array.h"

namespace sdk_cv {

class SyncObject;

using IMatDims = LimitedArray<int, 8>;
using IMatSteps = LimitedArray<int, 8>;
// One memory block: its first byte and the owner that keeps it alive. An owner
// that frees nothing marks caller memory.
using IMatBuffer = std::pair<void*, std::shared_ptr<void>>;
using IMatBufferList = std::vector<IMatBuffer>;

// {-1, 0, 0, 0}: passed as steps, asks the constructor to compute them.
const IMatSteps& AutoSteps();
// Power-of-two exponents {columns, rows} used by aligned auto steps.
const std::pair<int, int>& AlignmentExponents();

class IMat {
 public:
  struct Rep {
    int rows_ = 0;
    int cols_ = 0;
    int channels_ = 0;
    int format_ = PIX_FMT_NONE;
    int device_ = DEV_NONE;
    int element_type_ = ELEM_NONE;
    bool contiguous_ = true;
    bool is_view_ = false;
    IMatDims dims_;
    IMatSteps steps_;
    IMatBufferList buffers_;
  };

  // An empty handle: no dims, no buffers.
  IMat();

  // Allocates `number` images of the format.
  IMat(IMatDevice device, int number, int rows, int cols, PixelFormat format,
       const IMatSteps& steps = AutoSteps(), bool per_image_buffers = false);
  // Allocates a tensor (format PIX_FMT_NONE) of at least two dims.
  IMat(IMatDevice device, const IMatDims& dims, ElementType type,
       const IMatSteps& steps = AutoSteps(), bool per_image_buffers = false);
  // Wraps caller memory; the image core never frees it.
  IMat(IMatDevice device, int number, int rows, int cols, PixelFormat format, void* data,
       const IMatSteps& steps = AutoSteps());
  IMat(IMatDevice device, const IMatDims& dims, ElementType type, void* data,
       const IMatSteps& steps = AutoSteps());
  // One buffer per image; owner i keeps plane i alive (no owners: caller memory).
  IMat(IMatDevice device, int rows, int cols, PixelFormat format, const std::vector<void*>& planes,
       const std::vector<std::shared_ptr<void>>& owners, const IMatSteps& steps = AutoSteps());

  const std::shared_ptr<Rep>& GetRep() const { return rep_; }
  const std::shared_ptr<SyncObject>& GetSyncObject() const { return sync_; }

  int Rows() const { return rep_->rows_; }
  int Cols() const { return rep_->cols_; }
  int Channels() const { return rep_->channels_; }
  PixelFormat Format() const { return static_cast<PixelFormat>(rep_->format_); }
  ElementType ElemType() const { return static_cast<ElementType>(rep_->element_type_); }
  IMatDevice Device() const { return static_cast<IMatDevice>(rep_->device_); }
  const IMatDims& Dims() const { return rep_->dims_; }
  const IMatSteps& Steps() const { return rep_->steps_; }
  const IMatBufferList& Buffers() const { return rep_->buffers_; }
  int Number() const { return rep_->dims_.empty() ? 0 : rep_->dims_[0]; }
  bool Contiguous() const { return rep_->contiguous_; }
  bool IsView() const { return rep_->is_view_; }
  bool Empty() const { return rep_->buffers_.empty(); }
  bool IsImage() const { return rep_->format_ != PIX_FMT_NONE; }
  // True when every image has a buffer of its own.
  bool PerImageBuffers() const { return rep_->buffers_.size() > 1; }
  // Element size times the product of the dims; padding is not counted.
  size_t TotalBytes() const;

  // First byte of image i of the batch.
  uint8_t* Data(int i = 0) const;
  uint8_t* ImageData(int i) const { return Data(i); }

  IMatSteps PackedSteps() const;
  IMatSteps AlignedSteps(const IMatSteps& exponents) const;

  IMat ROI(const IMatDims& indices, const IMatDims& sizes) const;
  IMat Slice(int index) const;
  // steps_mode 1: auto steps, 0: packed, other: the source's steps.
  // buffer_mode 0: one buffer, 1: one per image, other: as the source.
  IMat CloneLayout(IMatDevice device, int steps_mode, int buffer_mode) const;
  IMat To(IMatDevice device, int steps_mode, int buffer_mode, int* async = nullptr) const;
  void CopyTo(IMat& dst, bool copy_padding, int* async = nullptr) const;

  void KeepAlive(const IMat& other) const;
  void KeepAlive(IMat&& other) const;
  void ReleaseKeepAlive() const;
  void BeginAccess(bool from_device_side) const;
  void EndWrite(bool from_device_side, bool asynchronous) const;
  bool WaitReady() const;

 private:
  explicit IMat(std::shared_ptr<Rep> rep, std::shared_ptr<SyncObject> sync)
      : rep_(std::move(rep)), sync_(std::move(sync)) {}

  void InitDims(int number);
  void UpdateSteps();
  void AllocateBuffers(bool per_image);
  void AttachSyncObject();
  void SetSteps(const IMatSteps& steps);
  void InitImage(int number, int rows, int cols, PixelFormat format, const IMatSteps& steps);

  std::shared_ptr<Rep> rep_;
  std::shared_ptr<SyncObject> sync_;
};

// Channels, layout and element type each pixel format implies.
int FormatChannels(PixelFormat format);
ElementType FormatElementType(PixelFormat format);
bool IsYuv420Format(int format);
bool IsPlanarFormat(int format);

}  // namespace sdk_cv
