/* Element data-type codes of the kernel library and the named sets of codes
 * that the shape checks accept. */
#ifndef MVR_DATA_TYPE_H
#define MVR_DATA_TYPE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The codes are stored in every tensor descriptor; only these three carry a
 * name, the others are known by their size alone. */
enum {
  MVR_UINT8 = 51,
  MVR_FLOAT16 = 91,
  MVR_FLOAT32 = 101
};

/* Element size in bytes of a data-type code; 0 for an unknown code. */
size_t mvr_data_type_size(uint32_t data_type);

/* Named sets of accepted codes (1 when the code belongs to the set). */
int mvr_data_type_in_float_set(uint32_t data_type);        /* 91, 101, 111 */
int mvr_data_type_in_byte_or_float_set(uint32_t data_type); /* 51, 91, 101, 111 */
int mvr_data_type_in_general_set(uint32_t data_type);      /* 31, 51, 71, 91, 101, 111 */
int mvr_data_type_is_f32_or_111(uint32_t data_type);       /* 101, 111 */

#ifdef __cplusplus
}
#endif

#endif
