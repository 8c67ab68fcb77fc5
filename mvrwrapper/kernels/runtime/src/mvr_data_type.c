/*
 * Maps numeric type codes to element sizes in bytes and tests codes against nested sets, where a
 * code added to the float set also joins the two wider ones.
 */
#include "mvr_data_type.h"

size_t mvr_data_type_size(uint32_t data_type) {
  switch (data_type) {
    case 0: case 1: case 11: case 51: return 1;
    case 21: case 61: case 91: return 2;
    case 31: case 71: case 101: case 121: return 4;
    case 4: case 8: case 111: case 141: return 8;
    case 151: return 16;
    /* An unlisted code gives 0, so check the result before dividing by it. */
    default: return 0;
  }
}

int mvr_data_type_in_float_set(uint32_t t) { return t == 91 || t == 101 || t == 111; }

int mvr_data_type_in_byte_or_float_set(uint32_t t) {
  return t == 51 || mvr_data_type_in_float_set(t);
}

int mvr_data_type_in_general_set(uint32_t t) {
  return t == 31 || t == 71 || mvr_data_type_in_byte_or_float_set(t);
}

/* Code 91 fails here, though it passes the float set. */
int mvr_data_type_is_f32_or_111(uint32_t t) { return t == 101 || t == 111; }
