/* Tensor descriptor of the kernel library: up to six dims stored innermost
 * first (a 4-D planar tensor is (W, H, C, N)), their element strides, the
 * data type, the data order and the 8-bit quantisation parameters. */
#ifndef MVR_TENSOR_DESC_H
#define MVR_TENSOR_DESC_H

#include <stdint.h>

#include "mvr_data_type.h"
#include "mvr_status.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MVR_MAX_DIMS 6

/* Data order: planar, or channels taken in groups of four stored together
 * for every pixel. */
enum { MVR_ORDER_PLANAR = 0, MVR_ORDER_BLOCK4 = 1 };

/* A code q in 0..255 stands for min + scale * q; zero_point is the code for 0
 * and the fill value of padding channels. */
typedef struct mvr_quant_params {
  float scale;
  float min;
  float max;
  uint8_t zero_point;
} mvr_quant_params;

typedef struct mvr_tensor_desc {
  uint64_t dims[MVR_MAX_DIMS];    /* dims beyond ndims are 1 */
  uint64_t strides[MVR_MAX_DIMS]; /* beyond ndims: the last given stride */
  uint64_t bytes;                 /* dims[ndims-1] * strides[ndims-1] * element size */
  uint64_t count;                 /* product of all dims */
  uint64_t ndims;                 /* 1..6 */
  uint32_t data_type;
  uint32_t format;                /* 2 after every initialiser */
  uint32_t order;                 /* MVR_ORDER_* */
  mvr_quant_params quant;
  uint64_t padded_bytes;          /* padded_count * element size */
  uint64_t padded_count;          /* count with dims[2] rounded up to 4 */
} mvr_tensor_desc;

/* 6 for a null out; 11 without memory; else 0 with a zeroed descriptor. */
mvr_status mvr_tensor_desc_create(mvr_tensor_desc** out);
mvr_status mvr_tensor_desc_destroy(mvr_tensor_desc* desc);
/* 6 for a null pointer, 9 for ndims outside 1..6, 7 when a stride overlaps
 * the previous dimension (strides[i+1] < strides[i] * dims[i]); the
 * descriptor is unchanged then. Keeps the data order and quantisation. */
mvr_status mvr_tensor_desc_init(uint32_t data_type, uint64_t ndims, const uint64_t* dims,
                                const uint64_t* strides, mvr_tensor_desc* desc);
/* Packed strides: stride[0] = 1, stride[i] = stride[i-1] * dims[i-1]. */
mvr_status mvr_tensor_desc_init_packed(uint32_t data_type, uint64_t ndims, const uint64_t* dims,
                                       mvr_tensor_desc* desc);
mvr_status mvr_tensor_desc_init_1d(uint32_t data_type, uint64_t n, mvr_tensor_desc* desc);
mvr_status mvr_tensor_desc_init_2d(uint32_t data_type, uint64_t d0, uint64_t d1,
                                   mvr_tensor_desc* desc);
mvr_status mvr_tensor_desc_init_3d(uint32_t data_type, uint64_t d0, uint64_t d1, uint64_t d2,
                                   mvr_tensor_desc* desc);
mvr_status mvr_tensor_desc_init_4d(uint32_t data_type, uint64_t d0, uint64_t d1, uint64_t d2,
                                   uint64_t d3, mvr_tensor_desc* desc);
/* 1 when format, data type, ndims, counts and the given dims and strides
 * agree; data order and quantisation are not compared. 0 otherwise or for a
 * null argument. */
int mvr_tensor_desc_equal(const mvr_tensor_desc* a, const mvr_tensor_desc* b);
mvr_status mvr_tensor_desc_set_order(mvr_tensor_desc* desc, int order);

#ifdef __cplusplus
}
#endif

#endif
