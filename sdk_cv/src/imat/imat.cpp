// IMat construction: format table, dims, steps, buffers and sync objects.
#include "imat/imat.h"

#include <climits>
#include <cstdint>
#include <stdexcept>

#include "DeviceContext/AbstractDeviceContext.h"
#include "DeviceContext/Context.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

namespace {

// One row of the format table, from which InitDims takes the channels, dimension order and element
// type.
struct FormatInfo {
  int channels;
  bool planar;  // dims [n, 3, rows, cols] instead of [n, rows, cols, channels]
  ElementType element;
};

// Indexed directly by the PixelFormat value, so the rows must follow the enum's order. A forgotten
// last row would still compile and be zero-filled.
constexpr FormatInfo kFormats[kPixelFormatCount] = {
    {0, false, ELEM_NONE},  // PIX_FMT_NONE: given by the caller
    {1, false, ELEM_U8},    {1, false, ELEM_U16}, {1, false, ELEM_F32}, {3, false, ELEM_U8},
    {3, false, ELEM_U8},    {4, false, ELEM_U8},  {4, false, ELEM_U8},  {4, false, ELEM_U8},
    {4, false, ELEM_U8},    {1, false, ELEM_U16}, {3, false, ELEM_F32}, {3, false, ELEM_F32},
    {3, true, ELEM_U8},     {3, true, ELEM_U8},   {3, true, ELEM_F32},  {3, true, ELEM_F32},
    {1, false, ELEM_U8},    {1, false, ELEM_U8},  {1, false, ELEM_U8},  {1, false, ELEM_U16},
    {1, false, ELEM_U16},
};

// PIX_FMT_NONE is refused too, which is why the lookups below give 0 channels or ELEM_NONE for it.
bool ValidImageFormat(int format) { return format > PIX_FMT_NONE && format < kPixelFormatCount; }

// Memory the image core must never free.
std::shared_ptr<void> NonOwning(void* data) { return std::shared_ptr<void>(data, [](void*) {}); }

}  // namespace

int FormatChannels(PixelFormat format) {
  return ValidImageFormat(format) ? kFormats[format].channels : 0;
}
ElementType FormatElementType(PixelFormat format) {
  return ValidImageFormat(format) ? kFormats[format].element : ELEM_NONE;
}
bool IsYuv420Format(int format) {
  return format == PIX_FMT_YUV420P || format == PIX_FMT_NV12 || format == PIX_FMT_NV21;
}
bool IsPlanarFormat(int format) { return ValidImageFormat(format) && kFormats[format].planar; }

// The -1 in the first of four slots is a marker, not a step: UpdateSteps looks for exactly this
// shape and computes the steps itself.
const IMatSteps& AutoSteps() {
  static const IMatSteps steps{-1, 0, 0, 0};
  return steps;
}

// Powers of two, first for columns and second for rows. An exponent of 0 means alignment to 1, so
// these values add no padding.
const std::pair<int, int>& AlignmentExponents() {
  static const std::pair<int, int> exponents{0, 0};
  return exponents;
}

// Sets up no dimensions, buffers or sync object, so this image must be assigned before its pixels
// or access calls are used.
IMat::IMat() : rep_(std::make_shared<Rep>()) {}

// The order matters: the allocation size comes from the outermost step, and the sync object needs
// both the buffers and the device that AllocateBuffers picks for DEV_DEFAULT.
IMat::IMat(IMatDevice device, int number, int rows, int cols, PixelFormat format,
           const IMatSteps& steps, bool per_image_buffers)
    : rep_(std::make_shared<Rep>()) {
  rep_->device_ = device;
  InitImage(number, rows, cols, format, steps);
  AllocateBuffers(per_image_buffers);
  AttachSyncObject();
}

// Builds a tensor from bare dimensions; rows, columns and format are not set here, so there is no
// format to derive an alignment from.
IMat::IMat(IMatDevice device, const IMatDims& dims, ElementType type, const IMatSteps& steps,
           bool per_image_buffers)
    : rep_(std::make_shared<Rep>()) {
  rep_->device_ = device;
  DZ_CHECK(dims.size() > 1);
  rep_->dims_ = dims;
  rep_->element_type_ = type;
  SetSteps(steps);
  UpdateSteps();
  AllocateBuffers(per_image_buffers);
  AttachSyncObject();
}

// Wraps memory the caller owns. It is never freed from here, so it must stay valid as long as an
// image uses it.
IMat::IMat(IMatDevice device, int number, int rows, int cols, PixelFormat format, void* data,
           const IMatSteps& steps)
    : rep_(std::make_shared<Rep>()) {
  rep_->device_ = device;
  DZ_CHECK(device != DEV_NONE && device != DEV_DEFAULT);
  DZ_CHECK(data);
  DZ_CHECK(device == DEV_CPU || device == DEV_CUDA || device == DEV_OCL);
  InitImage(number, rows, cols, format, steps);
  // A device buffer handle is held only by the owner; there is no host pointer.
  rep_->buffers_.emplace_back(device == DEV_OCL ? nullptr : data, NonOwning(data));
  AttachSyncObject();
}

// The tensor form of wrapping: the caller keeps ownership here as well, and the dimensions and
// element type are taken as given.
IMat::IMat(IMatDevice device, const IMatDims& dims, ElementType type, void* data,
           const IMatSteps& steps)
    : rep_(std::make_shared<Rep>()) {
  rep_->device_ = device;
  DZ_CHECK(dims.size() > 1);
  DZ_CHECK(data);
  DZ_CHECK(device != DEV_NONE && device != DEV_DEFAULT);
  rep_->dims_ = dims;
  rep_->element_type_ = type;
  SetSteps(steps);
  UpdateSteps();
  rep_->buffers_.emplace_back(device == DEV_OCL ? nullptr : data, NonOwning(data));
  AttachSyncObject();
}

// Takes one pointer per image, so the image count is planes.size(), and an empty list is refused
// by UpdateSteps because dims[0] would be 0. Owners, when given, match the planes by index and
// keep that memory alive; without them the caller must.
IMat::IMat(IMatDevice device, int rows, int cols, PixelFormat format,
           const std::vector<void*>& planes, const std::vector<std::shared_ptr<void>>& owners,
           const IMatSteps& steps)
    : rep_(std::make_shared<Rep>()) {
  rep_->device_ = device;
  DZ_CHECK(device != DEV_NONE && device != DEV_DEFAULT);
  DZ_CHECK(owners.empty() || owners.size() == planes.size());
  InitImage(static_cast<int>(planes.size()), rows, cols, format, steps);
  for (size_t i = 0; i < planes.size(); ++i) {
    std::shared_ptr<void> owner = owners.empty() ? NonOwning(planes[i]) : owners[i];
    rep_->buffers_.emplace_back(device == DEV_OCL ? nullptr : planes[i], std::move(owner));
  }
  AttachSyncObject();
}

void IMat::SetSteps(const IMatSteps& steps) { rep_->steps_ = steps; }

// Dimensions must be set before UpdateSteps, which computes the packed steps from them.
void IMat::InitImage(int number, int rows, int cols, PixelFormat format, const IMatSteps& steps) {
  rep_->rows_ = rows;
  rep_->cols_ = cols;
  rep_->format_ = format;
  InitDims(number);
  SetSteps(steps);
  UpdateSteps();
}

// Turns rows, columns and format into dimensions. A YUV420 image is stored as one channel with its
// chroma below the luma, so 480 x 640 NV12 gives [n, 720, 640, 1], while rows_ stays 480.
void IMat::InitDims(int number) {
  const int format = rep_->format_;
  if (!ValidImageFormat(format)) throw std::invalid_argument("invalid format");
  if (IsYuv420Format(format) && rep_->rows_ % 2 != 0) {
    throw std::invalid_argument("420P/NV12/NV21 format rows should be even");
  }
  const FormatInfo& info = kFormats[format];
  const int rows = IsYuv420Format(format) ? rep_->rows_ / 2 * 3 : rep_->rows_;
  rep_->channels_ = info.channels;
  rep_->element_type_ = info.element;
  if (info.planar) {
    rep_->dims_ = {number, 3, rows, rep_->cols_};
  } else {
    rep_->dims_ = {number, rows, rep_->cols_, info.channels};
  }
}

namespace {

// Steps from the innermost dimension outward; a step past 32 bits becomes 0,
// which UpdateSteps refuses, so an overflowing shape never gets an undersized
// buffer.
IMatSteps ComputeSteps(const IMatDims& dims, int element_type, const IMatSteps* exponents) {
  IMatSteps steps;
  steps.resize(dims.size());
  int64_t step = static_cast<int64_t>(ElementSize(element_type));
  // For U8 dimensions [2, 480, 640, 3] the steps come out, innermost first, as 1, 3, 1920 and
  // 921600. The outermost is the size of one image in bytes.
  for (int i = dims.size() - 1; i >= 0; --i) {
    steps[i] = step > INT_MAX ? 0 : static_cast<int>(step);
    int64_t extent = dims[i];
    if (exponents != nullptr && i < exponents->size()) {
      // Rounds the extent up to a multiple of 2^exponent: with exponent 4, 100 columns count as
      // 112, which widens the next outer step.
      const int64_t align = int64_t{1} << (*exponents)[i];
      extent = (extent + align - 1) / align * align;
    }
    // Once past INT_MAX the step is frozen, so the product cannot overflow 64 bits and the steps
    // further out become 0 too.
    step = step > INT_MAX ? step : step * extent;
  }
  return steps;
}

}  // namespace

IMatSteps IMat::PackedSteps() const {
  return ComputeSteps(rep_->dims_, rep_->element_type_, nullptr);
}

IMatSteps IMat::AlignedSteps(const IMatSteps& exponents) const {
  return ComputeSteps(rep_->dims_, rep_->element_type_, &exponents);
}

// Settles the steps from one of three states: the AutoSteps marker, an empty list meaning packed,
// or explicit steps from the caller. It also decides contiguous_.
void IMat::UpdateSteps() {
  Rep& r = *rep_;
  DZ_CHECK(rep_->dims_.size() > 1);
  DZ_CHECK(rep_->dims_[0] != 0);
  for (int d : r.dims_) DZ_CHECK(d >= 0);

  if (r.steps_.size() == 4 && r.steps_[0] == -1) {
    if (GetDefaultContext().alignment && r.format_ != PIX_FMT_NONE) {
      const std::pair<int, int>& exp = AlignmentExponents();
      IMatSteps exponents = r.steps_;
      // Clears the copied -1 marker, which would otherwise be used as a shift count in
      // ComputeSteps.
      exponents[0] = 0;
      // Rows and columns sit at indexes 2 and 3 in planar dimensions, but at 1 and 2 in
      // interleaved ones.
      if (IsPlanarFormat(r.format_)) {
        exponents[2] = exp.second;
        exponents[3] = exp.first;
      } else {
        exponents[1] = exp.second;
        exponents[2] = exp.first;
      }
      exponents.resize(r.dims_.size(), 0);
      r.steps_ = AlignedSteps(exponents);
    } else {
      r.steps_.clear();
    }
  }

  const IMatSteps auto_steps = PackedSteps();
  // Zero means that an inner extent is 0 or that one image exceeds INT_MAX bytes, as 50000 x 50000
  // pixels of four U8 channels would.
  DZ_CHECK(auto_steps[0] != 0);
  if (r.steps_.empty()) {
    r.steps_ = auto_steps;
    r.contiguous_ = true;
  } else {
    DZ_CHECK(rep_->steps_.size() == rep_->dims_.size());
    // Only the outermost step decides: a view keeps its parent's image step.
    r.contiguous_ = r.steps_[0] == auto_steps[0];
  }
}

// Allocates by the outermost step, so row padding is included. Four images of 921600 bytes become
// four such buffers or one of 3686400.
void IMat::AllocateBuffers(bool per_image) {
  Context& ctx = GetDefaultContext();
  // The resolved device is stored back in the Rep, since AttachSyncObject and later accesses look
  // up their device context by it.
  if (rep_->device_ == DEV_DEFAULT) {
    DZ_CHECK(!ctx.engines.empty() && !ctx.engines[0]->SupportDevices().empty());
    rep_->device_ = ctx.engines[0]->SupportDevices()[0];
  }
  DZ_CHECK(rep_->device_ != DEV_NONE);
  const AbstractDeviceContext& device = ctx.DeviceContext(rep_->device_);
  rep_->buffers_.clear();
  DZ_CHECK(rep_->steps_[0] > 0);
  const size_t image_bytes = static_cast<size_t>(rep_->steps_[0]);
  const int number = Number();
  if (per_image) {
    rep_->buffers_.resize(number);
    for (IMatBuffer& buffer : rep_->buffers_) device.Allocate(buffer, image_bytes);
  } else {
    rep_->buffers_.resize(1);
    device.Allocate(rep_->buffers_[0], image_bytes * static_cast<size_t>(number));
  }
}

// Must run after the buffers are in place, because the sync object is created from that list.
void IMat::AttachSyncObject() {
  sync_ = GetDefaultContext().DeviceContext(rep_->device_).CreateSyncObject(rep_->buffers_);
}

// Counts elements by the dimensions and ignores padding in the steps, so it can be smaller than
// the allocation. Without dimensions the product would be one element's size, hence the explicit
// 0.
size_t IMat::TotalBytes() const {
  size_t total = ElementSize(rep_->element_type_);
  for (int d : rep_->dims_) total *= static_cast<size_t>(d);
  return rep_->dims_.empty() ? 0 : total;
}

// With a single buffer, image i starts i steps into it: image 2 at step 921600 lies at byte
// 1843200. That path does not check i, so the caller must keep it in range. With several buffers,
// i picks the buffer.
uint8_t* IMat::Data(int i) const {
  const IMatBufferList& buffers = rep_->buffers_;
  if (buffers.empty()) return nullptr;
  if (buffers.size() < 2) {
    return static_cast<uint8_t*>(buffers[0].first) +
           static_cast<ptrdiff_t>(i) * rep_->steps_[0];
  }
  DZ_ASSERT(i >= 0 && static_cast<size_t>(i) < buffers.size());
  return static_cast<uint8_t*>(buffers[i].first);
}

// RunImageFunc uses this to hold an input that an asynchronous engine may still be reading;
// ReleaseKeepAlive drops what was held.
void IMat::KeepAlive(const IMat& other) const { sync_->KeepAliveList().push_back(other); }
void IMat::KeepAlive(IMat&& other) const { sync_->KeepAliveList().push_back(std::move(other)); }
void IMat::ReleaseKeepAlive() const { sync_->KeepAliveList().clear(); }

// Comes before the pixels are touched, with EndWrite after a write. The flag tells the sync object
// whether the device side or the host side is accessing.
void IMat::BeginAccess(bool from_device_side) const {
  sync_->BeginAccess(GetDefaultContext().DeviceContext(rep_->device_), from_device_side);
}
void IMat::EndWrite(bool from_device_side, bool asynchronous) const {
  sync_->EndWrite(GetDefaultContext().DeviceContext(rep_->device_), from_device_side,
                  asynchronous);
}
bool IMat::WaitReady() const {
  return sync_->WaitReady(GetDefaultContext().DeviceContext(rep_->device_));
}

}  // namespace sdk_cv
