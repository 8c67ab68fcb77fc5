/* The public effect and sticker headers compile as C and keep their layouts. */
#include <stddef.h>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"

_Static_assert(sizeof(gx_effect_3d_beauty_part_t) == 272, "part record size");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, part_index) == 256, "part index");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, strength) == 260, "strength");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, strength_min) == 264, "minimum");
_Static_assert(offsetof(gx_effect_3d_beauty_part_t, strength_max) == 268, "maximum");
_Static_assert(sizeof(du_zadero_input_params) == 24, "input record size");
_Static_assert(offsetof(du_zadero_input_params, camera_flag) == 16, "flag byte");
_Static_assert(offsetof(du_zadero_input_params, custom_event) == 20, "event");
_Static_assert(sizeof(TryOnRegionParam) == 24, "try-on region record size");
_Static_assert(offsetof(TryOnParam, lipstickFinish) == 32, "finish after the four floats");
_Static_assert(offsetof(TryOnParam, regions) == 40, "regions after the region count");
_Static_assert(sizeof(TryOnParam) == 40 + 24 * TRYON_MAX_REGION_COUNT, "try-on record size");
_Static_assert(EFFECT_BEAUTY_BASE_WHITTEN == 101 && EFFECT_BEAUTY_FILTER == 501, "numbering");

int dz_public_records_check_c(void) { return (int)sizeof(du_zadero_input_params); }
