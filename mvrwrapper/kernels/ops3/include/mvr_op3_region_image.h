/* The image a region record names: its batch index truncated, or -1 when
 * that is not one of the feature map's images. Shared by the region kernels
 * and the region layers so that both read a record's index alike. */
#ifndef MVR_OP3_REGION_IMAGE_H
#define MVR_OP3_REGION_IMAGE_H

#include <stdint.h>

/* Indices in (-1, 0) truncate to image 0, which a map of no images lacks;
 * NaN and indices at or past the image count select none. */
static inline int64_t mvr_region_image(float index, uint64_t images) {
  if (!(index > -1.0f) || !(index < (float)images) || images == 0) return -1;
  return (int64_t)index;
}

#endif
