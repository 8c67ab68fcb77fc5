/* Resize and rotation of images of the exported interface. */
#ifndef DU_ZADERO_IMAGE_UTILS_H
#define DU_ZADERO_IMAGE_UTILS_H

#include "du_zadero_common.h"
#include "du_zadero_image.h"

/* Resizes src into dst's size; both share one pixel format and keep their rows
 * at their own stride; dst may be src or overlap it. interpolation non-zero:
 * bilinear, 0: nearest neighbour. Returns 0; -1 for a missing image, a size
 * below 1, a stride too short for a row, different formats, a format outside
 * gx_pixel_format or a frame past the frame limit; -6 for the float format; a positive
 * status of the fast image library otherwise (7: an odd width or height of a
 * 4:2:0 image); -4 for an internal failure. */
DU_ZADERO_API int du_zadero_image_resize(const gx_image_t* src, gx_image_t* dst,
                                         int interpolation);

/* Rotates a width x height image clockwise by rotate_type (gx_rotate_type)
 * into dst, whose rows are packed (stride = bytes per pixel x new width); dst
 * may be src or overlap it. The row padding of src (stride - width x bytes
 * per pixel) must be shorter than width bytes. Returns 0; -1 for bad arguments, an unknown
 * rotate type or a frame past the frame limit; -3 out of memory; -4 internal failure. */
DU_ZADERO_API int du_zadero_image_rotate(const unsigned char* src, unsigned char* dst, int width,
                                         int height, int stride, int pixel_format,
                                         int rotate_type);

#endif
