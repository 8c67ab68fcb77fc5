/*
 * Turns status, device and element-type codes into text and writes the engine's log lines. Both
 * throw helpers go through logLine first, so the status or byte count is on stderr before the
 * exception leaves.
 */
#include "mvrwrapper/frame.h"

#include <cstdarg>
#include <string>

namespace hpc {
namespace mvrwrapper {

const char* getStatusName(int status) { return mvr_status_string(status); }

const char* getDeviceName(unsigned device) {
  switch (device) {
    case X86_ARM: return "X86_ARM";
    case OPENCL: return "OpenCL";
    case CUDA: return "CUDA";
    case DSP: return "DSP";
    case QUAN_SIMULATOR: return "QUAN-SIMULATOR";
    default: return "unknown-DEVICE";
  }
}

const char* getElemTypeName(int type) {
  switch (type) {
    case UINT8: return "UINT8";
    case FLOAT16: return "FLOAT16";
    case FLOAT32: return "FLOAT32";
    default: return "invalid-ElemType";
  }
}

const char* getWrapperVersion() { return "7.9.0;Sep 18 2021.14:23:28;dspsim.arm."; }

void logLine(FILE* stream, const char* unit, int line, const char* format, ...) {
  char stack[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second formatting pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(stack, sizeof stack, format, args);
  va_end(args);
  // A negative count is a formatting error: the line is dropped and nothing is thrown.
  if (n < 0) {
    va_end(again);
    return;
  }
  std::string longer;
  const char* text = stack;
  // n leaves out the terminator: 511 characters still fit in stack, while 512 would lose the last
  // one and take the second pass into n + 1 bytes.
  if (static_cast<size_t>(n) >= sizeof stack) {
    longer.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&longer[0], longer.size(), format, again);
    text = longer.c_str();
  }
  va_end(again);
  // One line per call: texts end in no newline, one or two of their own.
  int length = n;
  while (length > 0 && text[length - 1] == '\n') --length;
  // The precision cuts the text without modifying it: "ab\n\n" has n = 4 and prints 2 characters,
  // then the format's own newline.
  std::fprintf(stream, "[MVRWrapper %s][%s:%d]%.*s\n", getWrapperVersion(), unit, line, length,
               text);
}

void throwCheckError(const char* unit, int line, int status) {
  logLine(stderr, unit, line, "mvr check failed, %d\n", status);
  throw check_error(status);
}

void throwInsufficientMemory(const char* unit, int line, size_t bytes) {
  logLine(stderr, unit, line, "Allocate memory failed %zu.\n", bytes);
  throw insufficient_memory(bytes);
}

}  // namespace mvrwrapper
}  // namespace hpc
