// cv_image_t: the C image record the perception libraries pass between their
// C-style entry points, its allocation, the address of each image and the
// conversions to and from IMat (neither copies pixels).
#pragma once

#include <stdint.h>

#include "imat/imat.h"

typedef enum cv_pixel_format {
  CV_PIX_FMT_GRAY8 = 0,
  CV_PIX_FMT_YUV420P = 1,
  CV_PIX_FMT_NV12 = 2,
  CV_PIX_FMT_NV21 = 3,
  CV_PIX_FMT_BGRA8888 = 4,
  CV_PIX_FMT_BGR888 = 5,
  CV_PIX_FMT_RGBA8888 = 6,
  CV_PIX_FMT_RGB888 = 7,
  CV_PIX_FMT_GRAY16 = 8,
  CV_PIX_FMT_PACKED16 = 9,
  CV_PIX_FMT_ABGR8888 = 10,
  CV_PIX_FMT_RGBA16161616 = 11,  // eight bytes per pixel; no IMat partner
  CV_PIX_FMT_GRAYF32 = 12,
  CV_PIX_FMT_YUYV = 13,
  CV_PIX_FMT_UYVY = 14,
} cv_pixel_format;

typedef enum cv_device_t {
  CV_DEVICE_CPU = 0,
  CV_DEVICE_CUDA = 1,  // only as partners of device memory when wrapping
  CV_DEVICE_OCL = 2,
} cv_device_t;

#ifndef CV_OK
#define CV_OK 0
#endif
#ifndef CV_E_INVALIDARG
#define CV_E_INVALIDARG (-1)
#endif
#ifndef CV_E_OUTOFMEMORY
#define CV_E_OUTOFMEMORY (-3)
#endif
#ifndef CV_E_INVALID_PIXEL_FORMAT
#define CV_E_INVALID_PIXEL_FORMAT (-6)
#endif
// Odd width or height for a 4:2:0 format.
#ifndef CV_E_ODD_SIZE
#define CV_E_ODD_SIZE (-8)
#endif

typedef struct cv_image_t {
  // Pixels of the first image, the others following at the image step; with
  // plane_list set, an array of `number` per-image pointers instead.
  unsigned char* data;
  int pixel_format;  // cv_pixel_format
  int width;
  int height;
  int stride;  // bytes from one row to the next
  // Time stamp of the frame (seconds, then microseconds); copies of a frame
  // carry it over.
  int64_t timestamp_sec;
  int64_t timestamp_usec;
  int device;      // cv_device_t
  int number;      // images; 0 reads as 1
  int plane_list;  // non-zero: data is a list of per-image pointers
} cv_image_t;

extern "C" {

// Allocates a zeroed record with its own zeroed pixel buffer. Checks in this
// order: -8 odd size of a 4:2:0 format, -1 bad size or null out, -6 unknown
// format (with throw_flag: CV_Common_DEV_Exception), -3 a size past 2^31 - 1
// bytes or no memory. Nothing is stored through out on failure.
int cv_image_allocate_ex(int number, int width, int height, int throw_flag, int pixel_format,
                         int device, cv_image_t** out);
int cv_image_allocate(int width, int height, int pixel_format, cv_image_t** out);
// The stride argument is ignored: rows are packed.
int cv_image_allocate_with_stride(int width, int height, int stride, int pixel_format,
                                  cv_image_t** out);
void cv_image_release(cv_image_t* image);
// Address of image `index`; null for a null record or data. No bound check.
unsigned char* cv_image_data_at(const cv_image_t* image, int index);

}  // extern "C"

// Bytes from one row to the next: the stride, or for a stride of 0 the packed
// row of the format.
int64_t cv_image_row_step(const cv_image_t* image);
// Bytes between consecutive images of one buffer: height x row step, or for
// the 4:2:0 formats (height x row step) / 2 x 3.
int64_t cv_image_step(const cv_image_t* image);

sdk_cv::PixelFormat cv_pixel_format_to_imat(int pixel_format);
int imat_pixel_format_to_cv(sdk_cv::PixelFormat format);
// Wraps the record's pixels; the memory stays the caller's.
sdk_cv::IMat cv_image_to_imat(const cv_image_t* image);
// Describes images first to end - 1; all zero when that range is not one
// block of memory.
cv_image_t imat_to_cv_image(const sdk_cv::IMat& imat, int first, int end);
