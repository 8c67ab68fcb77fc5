/* F(6x6,3x3) tile convolution (algorithm 8): tile stages, block strategies,
 * drivers and pool tasks. Shared with the thread-pool and reflection-padded
 * drivers.
 *
 * Tiles: tile (i, j) of a block reads rows 6i..6i+7 and columns 6j..6j+7 and
 * yields block outputs 6i..6i+5 x 6j..6j+5; blocks of up to 74 x 74 inputs
 * give 72 x 72 outputs and overlap by 2. Point p = 8a + b, a vertical; 64
 * points per tile. Layouts and arithmetic as F(4x4,3x3) (mvr_winograd_f4k3.h)
 * with the eight-point tables; the output rows of At are (1 1 1 1 1 1 1 0)
 * and (0 1 -1 2^j -2^j 2^-j -2^-j 0) for j = 1..4, and
 * (0 1 -1 32 -32 1/32 -1/32 1), both passes starting from +0 and the bias
 * respectively. */
#ifndef MVR_WINOGRAD_F6K3_H
#define MVR_WINOGRAD_F6K3_H

#include "mvr_winograd_tile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Scratch per worker: area A (256 floats) then B (5184, the any-block output
 * strip of 6 rows x 6 N floats). */
#define MVR_F6K3_SCRATCH_FLOATS 5440

MVR_WINOGRAD_TILE8_STAGES_API(f6k3)
MVR_WINOGRAD_TILE_DRIVER_API(f6k3)

#ifdef __cplusplus
}
#endif

#endif
