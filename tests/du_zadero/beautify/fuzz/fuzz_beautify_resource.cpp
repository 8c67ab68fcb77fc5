// Bytes -> a beautify resource package (zip, description, table images) ->
// the tables installed on a GL context: no crash, hang or out-of-bounds
// access, whatever the archive holds.
#include <cstddef>
#include <cstdint>

#include "beautify/beautify_handle.h"
#include "gl/eagl_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dovoradad::EaglContext context(3);
  static const bool current = context.valid() && context.makeCurrent();
  if (!current || size > (size_t{1} << 24)) return 0;
  _GX_NEW_BEAUTIFY_T handle;
  handle.init();
  handle.loadResourceFromBuffer(reinterpret_cast<const char*>(data), static_cast<int>(size));
  return 0;
}
