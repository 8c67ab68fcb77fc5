/* Status codes shared by the kernel library and the fast image library. */
#ifndef MVR_STATUS_H
#define MVR_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int mvr_status;

enum {
  MVR_SUCCESS = 0,
  MVR_NOT_SUPPORTED = 1,
  MVR_NOT_IMPLEMENTED = 2,
  MVR_UNEXPECTED_NULL = 3,
  MVR_UNEXPECTED_OPERATION = 4,
  MVR_INVALID_DEVICES = 5,
  MVR_NULL_POINTER = 6,
  MVR_INVALID_ARGUMENTS = 7,
  MVR_INDEX_OUT_OF_BOUND = 8,
  MVR_MISMATCHED_DIMENSIONS = 9,
  MVR_OPERATION_NOT_PERMITTED = 10,
  MVR_FAILED_ALLOCATION = 11,
  MVR_FAILED_EXECUTION = 12,
  MVR_FILE_IO_ERROR = 13,
  MVR_NOT_INITIALIZED = 14,
  MVR_ALREADY_INITIALIZED = 15,
  MVR_KEY_NOT_FOUND = 16,
  MVR_DUPLICATED_KEY = 17,
  MVR_PARSE_ERROR = 18,
  MVR_ILL_DEFINED = 19,
  MVR_UNKNOWN_ERROR = 255
};

/* The text of a status code; "" for a code without one. */
const char* mvr_status_string(mvr_status status);

#ifdef __cplusplus
}
#endif

#endif
