/* F(4x4,5x5) tile convolution (algorithm 7 with a 5x5 kernel): tile stages,
 * block strategies, drivers and pool tasks. Shared with the thread-pool
 * driver.
 *
 * Tiles: tile (i, j) of a block reads rows 4i..4i+7 and columns 4j..4j+7 and
 * yields block outputs 4i..4i+3 x 4j..4j+3; blocks of up to 52 x 52 inputs
 * give 48 x 48 outputs and overlap by 4. Point p = 8a + b, a vertical; 64
 * points per tile. Layouts and arithmetic as F(4x4,3x3) (mvr_winograd_f4k3.h)
 * with the eight-point tables: Bt rows for the points 0, 1, -1, 2, -2, 1/2,
 * -1/2, infinity, At rows (1 1 1 1 1 8 8 0), (0 1 -1 2 -2 4 -4 0),
 * (0 1 1 4 4 2 2 0), (0 1 -1 8 -8 1 -1 1), the output passes starting from
 * +0 and from the bias respectively. */
#ifndef MVR_WINOGRAD_F4K5_H
#define MVR_WINOGRAD_F4K5_H

#include "mvr_winograd_tile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Scratch per worker: area A (256 floats) then B (2304); the workspace size
 * counts 5120 floats per worker. */
#define MVR_F4K5_SCRATCH_FLOATS 2560

MVR_WINOGRAD_TILE8_STAGES_API(f4k5)
MVR_WINOGRAD_TILE_DRIVER_API(f4k5)

#ifdef __cplusplus
}
#endif

#endif
