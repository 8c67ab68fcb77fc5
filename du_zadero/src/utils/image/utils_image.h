// Image helpers of the exported-interface layer: records, conversions into
// exported formats, rotation, mirroring and plane packing.
#pragma once

#include "CImageRef.h"
#include "cv_common_image_utilities.h"
#include "du_zadero_image.h"

namespace dovoradad {

// A record with the leading fields of gx_image_t (data, format, width,
// height, stride); callers with their own record types pass them here.
struct utils_image_header_t {
  unsigned char* data;
  int pixel_format;
  int width;
  int height;
  int stride;
};

// Both records present and both formats below 8 (broken precondition
// otherwise); then du_zadero_image_resize on gx_image_t copies of them.
int utils_image_resize(const utils_image_header_t* src, utils_image_header_t* dst,
                       int interpolation);

// Rotates clockwise by rotate_type x 90 degrees into dst (packed rows; dst may
// be src). The out pointers that are not null receive the new width, height
// and stride on success. 0, -1, -3 or -4.
int rotate_image(const unsigned char* src, int width, int height, int stride, int pixel_format,
                 int rotate_type, unsigned char* dst, int* out_width, int* out_height,
                 int* out_stride);
// rotate_image on the record's own buffer; the record takes the new size.
int utils_rotate_image_in_place(gx_image_t* image, int rotate_type);
// Both records present (broken precondition otherwise); cv_common_rotate.
int utils_rotate(const cv_image_t* src, cv_image_t* dst, int rotate_type);
// Both records present (broken precondition otherwise); cv_common_color_convert.
int utils_color_convert(const cv_image_t* src, cv_image_t* dst);

// 1, or 0 when the source or its data is null.
int gx_image_to_cv_image(const gx_image_t* src, cv_image_t* dst);
int cv_image_to_gx_image(const cv_image_t* src, gx_image_t* dst);
// The cv_pixel_format of an exported format below 8 (broken precondition
// otherwise). The float format has its own partner: see gx_image_to_cv_image.
int utils_pixel_format_to_cv(const gx_pixel_format* format);

// Packed RGBA or BGR input into a packed image of pixel_format: 1 on success,
// 0 otherwise (including formats with no conversion).
int utils_rgba_to_format(const unsigned char* rgba, int width, int height, unsigned char* dst,
                         int pixel_format);
int utils_bgr_to_format(const unsigned char* bgr, int width, int height, unsigned char* dst,
                        int pixel_format);

// A BGR view of an image: wraps BGR input, else owns a converted copy (the
// caller frees it with view.Free()). 0; -1 for an unsupported format; -4 when
// the conversion fails.
int utils_image_to_bgr_view(const unsigned char* pixels, int pixel_format, int width, int height,
                            int stride, imgbase::CRGBImageRef<imgbase::Pixel_BGR_888>& view);

struct utils_rect_t {
  int left;
  int top;
  int right;
  int bottom;
};
// Mirrors pixel-inclusive left and right in an image of the given width.
void flip_rect_horizontal(int width, utils_rect_t* rect);
// Mirrors each row of a grey or float image in place. True when the image
// now holds its mirror (one of under two columns or no rows is its own);
// false, the image untouched, for null pixels, a stride short of a row, rows
// past the frame limit at the stride, or another format (which has no flip).
bool flip_image_horizontal(gx_image_t* image);

// Bytes of a packed image of the exported format (64-bit: frame sizes times
// four bytes can pass 2^31).
int64_t utils_image_buffer_size(int width, int height, int pixel_format);

// Gathers the planes of a grey, 4:2:0 or packed colour image into one packed
// buffer of utils_image_buffer_size bytes.
void utils_copy_planes_to_buffer(const unsigned char* const planes[3], const int strides[3],
                                 int pixel_format, int width, int height, unsigned char* dst);

// I420 holds limited-range luma (16 to 235) where NV12, NV21 and the grey of
// colour frames are full range: the rows of an I420 luma plane written to
// `dst` stretched to full range, so that one picture in any format gives the
// networks and trackers the same grey.
void StretchLimitedLuma(const unsigned char* src, int64_t src_stride, unsigned char* dst,
                        int64_t dst_stride, int width, int height);
// One I420 luma value at full range, as StretchLimitedLuma writes it.
unsigned char FullRangeLuma(unsigned char limited);

// 0 when ConvertImageToGray takes the image as described (pixels, sizes,
// stride, format), -1 when it refuses it; no pixel is read.
int CheckImageForGray(const unsigned char* pixels, int format, int width, int height, int stride);

// A grey image of a caller image for the trackers: grey, NV12 and NV21 input
// hand out their first plane (at the caller's stride), I420's limited-range
// luma is stretched to full range and colour input converted, each into a
// new[] buffer; scale < 1 shrinks first. The record's
// pixels are the caller's own or a new[] buffer for the caller to release.
// 0, -1 for bad input, or the failing step's code.
int ConvertImageToGray(const unsigned char* pixels, int format, int width, int height, int stride,
                       gx_image_t* out, float scale);

}  // namespace dovoradad
