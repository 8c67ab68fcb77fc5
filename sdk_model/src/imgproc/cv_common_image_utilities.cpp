// The C image record: allocation, release, image addresses and the IMat
// conversions.
#include "cv_common_image_utilities.h"

#include <climits>
#include <cstring>
#include <new>

#include "cv_common_exception.h"
#include "dz/assert.h"

using sdk_cv::IMat;
using sdk_cv::PixelFormat;

namespace {

// One row of the format table: what allocation, step arithmetic and the IMat conversions need to
// know about a cv_pixel_format. The last two fields are handed on as IMatSteps; they differ where
// a pixel holds several elements, so BGR24 has pixel step 3 and element step 1, while GRAY16 has 2
// and 2.
struct CvFormat {
  int bytes_per_pixel;  // stride = width x this (1 for the 4:2:0 formats)
  PixelFormat imat;     // PIX_FMT_NONE: no partner
  int pixel_step;
  int element_step;
};

// Indexed directly by cv_pixel_format, so rows must stay in the enum's order and the count must
// grow with it. Row 11 keeps its 8 bytes per pixel although it has no IMat partner, so such images
// can be allocated but not wrapped.
constexpr int kCvFormatCount = 15;
constexpr CvFormat kCvFormats[kCvFormatCount] = {
    {1, sdk_cv::PIX_FMT_GRAY8, 1, 1},    {1, sdk_cv::PIX_FMT_YUV420P, 1, 1},
    {1, sdk_cv::PIX_FMT_NV12, 1, 1},     {1, sdk_cv::PIX_FMT_NV21, 1, 1},
    {4, sdk_cv::PIX_FMT_BGRA, 4, 1},     {3, sdk_cv::PIX_FMT_BGR24, 3, 1},
    {4, sdk_cv::PIX_FMT_RGBA, 4, 1},     {3, sdk_cv::PIX_FMT_RGB24, 3, 1},
    {2, sdk_cv::PIX_FMT_GRAY16, 2, 2},   {2, sdk_cv::PIX_FMT_PACKED16, 2, 2},
    {4, sdk_cv::PIX_FMT_ABGR, 4, 1},     {8, sdk_cv::PIX_FMT_NONE, 0, 0},
    {4, sdk_cv::PIX_FMT_GRAYF32, 4, 4},  {2, sdk_cv::PIX_FMT_YUYV, 2, 2},
    {2, sdk_cv::PIX_FMT_UYVY, 2, 2},
};

// The formats that store a full-size plane plus half as many chroma bytes, which is why sizes
// below are multiplied by 3/2 and odd sides are refused at allocation.
bool IsCvYuv420(int format) {
  return format == CV_PIX_FMT_YUV420P || format == CV_PIX_FMT_NV12 ||
         format == CV_PIX_FMT_NV21;
}

}  // namespace

extern "C" {

int cv_image_allocate_ex(int number, int width, int height, int throw_flag, int pixel_format,
                         int device, cv_image_t** out) {
  // Runs before the range check, so a 4:2:0 request with width -1 yields -8 and one with width 0
  // yields -1.
  if (IsCvYuv420(pixel_format) && (width % 2 != 0 || height % 2 != 0)) return CV_E_ODD_SIZE;
  if (height < 1 || width < 1 || out == nullptr) return CV_E_INVALIDARG;
  // Value-initialised, so the time stamps start at 0 and data is null until the buffer exists.
  cv_image_t* image = new (std::nothrow) cv_image_t{};
  if (image == nullptr) return CV_E_OUTOFMEMORY;
  image->number = number;
  image->pixel_format = pixel_format;
  image->width = width;
  image->height = height;
  // The unsigned cast turns a negative format into a huge value, so one comparison rejects both
  // ends of the range. It has to come before the table is indexed. throw_flag affects this failure
  // alone, and the record is deleted before the throw so that it does not leak.
  if (static_cast<unsigned>(pixel_format) >= static_cast<unsigned>(kCvFormatCount)) {
    delete image;
    if (throw_flag) throw CV_Common_DEV_Exception("cv_image_allocate_ex allocate error", -1);
    return CV_E_INVALID_PIXEL_FORMAT;
  }
  if (number < 0 || device != CV_DEVICE_CPU) {
    delete image;
    return CV_E_INVALIDARG;
  }
  // 64-bit size: a 32-bit product can wrap into an undersized buffer. Every
  // reader takes number 0 as one image, so one image is allocated for it.
  const CvFormat& format = kCvFormats[pixel_format];
  // Each step is bounded before the next multiplies, so no product of two
  // sides, the count and the pixel size can overflow 64 bits either.
  int64_t pixels = static_cast<int64_t>(width) * height;
  if (pixels <= INT_MAX) pixels *= number == 0 ? 1 : number;
  // A count already past INT_MAX is passed through unscaled, just to fail the next test. Otherwise
  // a 4 x 2 NV12 image gives 8 / 2 x 3 = 12 bytes and a 640 x 480 RGBA image 307200 x 4 = 1228800.
  const int64_t bytes = pixels > INT_MAX            ? pixels
                        : IsCvYuv420(pixel_format) ? pixels / 2 * 3
                                                   : pixels * format.bytes_per_pixel;
  if (bytes > INT_MAX) {
    delete image;
    return CV_E_OUTOFMEMORY;
  }
  // Cannot overflow int: a row is no longer than the whole buffer, which was just bounded by
  // INT_MAX.
  image->stride = width * format.bytes_per_pixel;
  image->device = device;
  image->plane_list = 0;
  image->data = new (std::nothrow) unsigned char[static_cast<size_t>(bytes)];
  if (image->data == nullptr) {
    delete image;
    return CV_E_OUTOFMEMORY;
  }
  std::memset(image->data, 0, static_cast<size_t>(bytes));
  *out = image;
  return CV_OK;
}

// One CPU image with throw_flag off, so an unknown format comes back as -6 and not as an
// exception.
int cv_image_allocate(int width, int height, int pixel_format, cv_image_t** out) {
  return cv_image_allocate_ex(1, width, height, 0, pixel_format, CV_DEVICE_CPU, out);
}

// Callers must take the row step from the record's stride field, which is the packed width and not
// the value they passed.
int cv_image_allocate_with_stride(int width, int height, int /*stride*/, int pixel_format,
                                  cv_image_t** out) {
  return cv_image_allocate(width, height, pixel_format, out);
}

// Frees the pixels as well as the record, so it suits records from the allocators above. Records
// from imat_to_cv_image borrow their pixels and must not be passed here.
void cv_image_release(cv_image_t* image) {
  if (image == nullptr) return;
  if (image->device != CV_DEVICE_CPU) DZ_ASSERT(!"unknown cv_device_t");
  delete[] image->data;
  delete image;
}

unsigned char* cv_image_data_at(const cv_image_t* image, int index) {
  if (image == nullptr || image->data == nullptr) return nullptr;
  // With a plane list, data is really an array of pointers, so the index selects an entry and no
  // step is applied.
  if (image->plane_list) return reinterpret_cast<unsigned char**>(image->data)[index];
  // In a packed 4 x 2 NV12 batch the image step is 12, so image 2 starts at byte 24. The widened
  // index keeps the offset from overflowing int.
  return image->data + static_cast<ptrdiff_t>(index) * cv_image_step(image);
}

}  // extern "C"

int64_t cv_image_row_step(const cv_image_t* image) {
  // An unknown format falls back to the stored stride, even if it is 0, so the table is never read
  // out of range.
  if (image->stride != 0 || image->pixel_format < 0 || image->pixel_format >= kCvFormatCount) {
    return image->stride;
  }
  return static_cast<int64_t>(image->width) * kCvFormats[image->pixel_format].bytes_per_pixel;
}

int64_t cv_image_step(const cv_image_t* image) {
  const int64_t bytes = static_cast<int64_t>(image->height) * cv_image_row_step(image);
  // Padding counts for the chroma rows too: height 4 at a row step of 8 gives 32 / 2 x 3 = 48
  // bytes.
  return IsCvYuv420(image->pixel_format) ? bytes / 2 * 3 : bytes;
}

PixelFormat cv_pixel_format_to_imat(int pixel_format) {
  if (pixel_format < 0 || pixel_format >= kCvFormatCount ||
      kCvFormats[pixel_format].imat == sdk_cv::PIX_FMT_NONE) {
    DZ_ASSERT(!"unknown cv_pixel_format");
  }
  return kCvFormats[pixel_format].imat;
}

int imat_pixel_format_to_cv(PixelFormat format) {
  // The row number is the cv_pixel_format value. PIX_FMT_NONE is excluded because it would
  // otherwise match the row without a partner.
  for (int i = 0; i < kCvFormatCount; ++i) {
    if (kCvFormats[i].imat == format && format != sdk_cv::PIX_FMT_NONE) return i;
  }
  DZ_ASSERT(!"unknown sdk_cv::PixelFormat");
  return -1;
}

IMat cv_image_to_imat(const cv_image_t* image) {
  DZ_CHECK(image != nullptr);
  const PixelFormat format = cv_pixel_format_to_imat(image->pixel_format);
  sdk_cv::IMatDevice device = sdk_cv::DEV_CPU;
  switch (image->device) {
    case CV_DEVICE_CPU: device = sdk_cv::DEV_CPU; break;
    case CV_DEVICE_CUDA: device = sdk_cv::DEV_CUDA; break;
    case CV_DEVICE_OCL: device = sdk_cv::DEV_OCL; break;
    default: DZ_ASSERT(!"unknown cv_device_t");
  }
  const CvFormat& info = kCvFormats[image->pixel_format];
  // Rows shorter than their pixels would let an operation write past the
  // caller's buffer.
  const int64_t row_step = cv_image_row_step(image);
  DZ_CHECK(row_step >= static_cast<int64_t>(image->width) * info.bytes_per_pixel);
  const int64_t image_step = cv_image_step(image);
  // IMatSteps holds ints, so the step must fit one before it is narrowed. The lower bound also
  // refuses a height of 0 and a 1 x 1 4:2:0 record with stride 1, whose step comes to 1 / 2 x 3 =
  // 0.
  DZ_CHECK(image_step > 0 && image_step <= INT_MAX);
  const sdk_cv::IMatSteps steps = {static_cast<int>(image_step), static_cast<int>(row_step),
                                   info.pixel_step, info.element_step};
  const int number = image->number == 0 ? 1 : image->number;
  if (!image->plane_list) {
    return IMat(device, number, image->height, image->width, format, image->data, steps);
  }
  // The vector is built from `number` entries of the list, so a null list or a negative count must
  // be stopped first. Pointers are copied, pixels are not.
  DZ_CHECK(image->data != nullptr && number > 0);
  void* const* list = reinterpret_cast<void* const*>(image->data);
  std::vector<void*> planes(list, list + number);
  return IMat(device, image->height, image->width, format, planes, {}, steps);
}

// The result borrows the IMat's memory and is valid only while that memory lives. A refused range
// returns a record with null data, which callers can test for.
cv_image_t imat_to_cv_image(const IMat& imat, int first, int end) {
  DZ_ASSERT(imat.IsImage());
  cv_image_t image{};
  // Several images must lie in one block at one image step; images held in
  // separate buffers cannot be described by one data pointer.
  if (first < 0 || end > imat.Number() || end - first < 1 ||
      (end - first > 1 && (!imat.Contiguous() || imat.PerImageBuffers()))) {
    return image;
  }
  image.width = imat.Cols();
  image.height = imat.Rows();
  image.stride = imat.Steps()[1];
  image.number = end - first;
  image.plane_list = 0;
  const sdk_cv::IMatBufferList& buffers = imat.Buffers();
  const bool per_image = imat.PerImageBuffers();
  switch (imat.Device()) {
    case sdk_cv::DEV_CPU:
    case sdk_cv::DEV_CUDA:
      image.device = imat.Device() == sdk_cv::DEV_CPU ? CV_DEVICE_CPU : CV_DEVICE_CUDA;
      // Separate buffers are picked by index. In a shared buffer the first image is reached by its
      // offset: first = 2 at an image step of 12 adds 24 bytes.
      image.data = per_image ? static_cast<unsigned char*>(buffers[first].first)
                             : static_cast<unsigned char*>(buffers[0].first) +
                                   static_cast<ptrdiff_t>(first) * imat.Steps()[0];
      break;
    case sdk_cv::DEV_OCL:
      // A device buffer handle lives only in the buffer's owner.
      image.device = CV_DEVICE_OCL;
      image.data = static_cast<unsigned char*>(buffers[per_image ? first : 0].second.get());
      break;
    default:
      DZ_ASSERT(!"unknown sdk_cv::IMatDevice");
  }
  image.pixel_format = imat_pixel_format_to_cv(imat.Format());
  return image;
}
