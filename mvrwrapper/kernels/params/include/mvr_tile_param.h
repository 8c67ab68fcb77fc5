/* Tile parameters, output shape and check. */
#ifndef MVR_TILE_PARAM_H
#define MVR_TILE_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "mvr_status.h"
#include "mvr_tensor_desc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mvr_tile_param {
  size_t axis;
  /* Number of repeats along the chosen axis. An extent of 5 with 2 tiles becomes 10, while the
     other extents stay as they are. */
  size_t tiles;
} mvr_tile_param;

/* The defaults describe a doubling along axis 2, so mvr_tile_param_init is needed for any other
   axis or repeat count. */
mvr_status mvr_tile_param_create(mvr_tile_param** out); /* axis 2, tiles 2 */
mvr_status mvr_tile_param_destroy(mvr_tile_param* param);
mvr_status mvr_tile_param_init(mvr_tile_param* param, size_t axis, size_t tiles);
mvr_status mvr_tile_param_copy(const mvr_tile_param* src, mvr_tile_param* dst);
mvr_status mvr_tile_output_shape(const mvr_tile_param* param, const mvr_tensor_desc* input, size_t* ndims,
                                 size_t* dims);
mvr_status mvr_tile_check(const mvr_tile_param* param, const mvr_tensor_desc* input, const mvr_tensor_desc* output);

#ifdef __cplusplus
}
#endif

#endif
