// Shared vocabulary of the inference engine: status, device and element-type
// names, the two exceptions every layer and backend throws, the version text
// and the engine's one log function.
#pragma once

#include <cstddef>
#include <cstdio>

#include "mvr_status.h"

namespace hpc {
namespace mvrwrapper {

// Device bits; a model's device also fills the low byte of planned tensors'
// flag words.
enum Device : unsigned {
  X86_ARM = 1,
  OPENCL = 2,
  CUDA = 4,
  DSP = 8,
  QUAN_SIMULATOR = 16,
};

// Element types are the kernel library's data-type codes.
enum ElemType : int {
  UINT8 = 51,
  FLOAT16 = 91,
  FLOAT32 = 101,
};

enum DataOrder : int {
  ORDER_PLANAR = 0,
  ORDER_BLOCK4 = 1,
};

// "" for a status without a name.
const char* getStatusName(int status);
// "unknown-DEVICE" for any value that is not exactly one known bit.
const char* getDeviceName(unsigned device);
// "invalid-ElemType" for any other code.
const char* getElemTypeName(int type);
const char* getWrapperVersion();

// A kernel status that made an operation fail. Deliberately not derived from
// std::exception: callers catch it by type.
class check_error {
 public:
  explicit check_error(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The byte count of a backend allocation that failed.
class insufficient_memory {
 public:
  explicit insufficient_memory(size_t bytes) : bytes_(bytes) {}
  size_t bytes() const { return bytes_; }

 private:
  size_t bytes_;
};

// One engine log line: "[MVRWrapper <version>][<unit>:<line>]" followed by the
// formatted text and one newline (the text's own newlines at its end dropped),
// written with a single fprintf so lines of two threads do not interleave.
void logLine(FILE* stream, const char* unit, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Logs "mvr check failed, <status>" and throws check_error(status).
[[noreturn]] void throwCheckError(const char* unit, int line, int status);
// Logs "Allocate memory failed <bytes>." and throws insufficient_memory(bytes).
[[noreturn]] void throwInsufficientMemory(const char* unit, int line, size_t bytes);

}  // namespace mvrwrapper
}  // namespace hpc

#define MVR_LOG(unit, ...) ::hpc::mvrwrapper::logLine(stderr, unit, __LINE__, __VA_ARGS__)

// Evaluates a kernel call; a non-zero status is logged and thrown.
#define MVR_CHECK_STATUS(unit, call)                                          \
  do {                                                                        \
    const int mvr_status_ = (call);                                           \
    if (mvr_status_ != 0) ::hpc::mvrwrapper::throwCheckError(unit, __LINE__, mvr_status_); \
  } while (0)
