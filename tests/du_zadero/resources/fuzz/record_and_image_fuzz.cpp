// Feeds arbitrary bytes to both record decoders and to the package image
// decoder. The decoders must agree with each other, a decoded record must
// encode back to a record that decodes the same, and a decoded image must be
// a well-formed RGBA record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "resources/builtin_record_codec.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dovoradad::Logger::instance().set_threshold(5);  // failures are expected, keep quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* plain = nullptr;
  const int n = dovoradad::DecodeBuiltinRecord(data, data + size, &plain, false);
  const std::string text = dovoradad::DecodeBuiltinRecordString(data, data + size);
  if (n < 0) {
    if (!text.empty() || plain) std::abort();
  } else {
    if (text.size() != static_cast<size_t>(n) || std::memcmp(text.data(), plain, text.size()) != 0)
      std::abort();
    if (plain[n] != 0) std::abort();
    unsigned char* record = nullptr;
    int32_t length = 0;
    const auto* begin = reinterpret_cast<const unsigned char*>(plain);
    if (!dovoradad::EncodeBuiltinRecord(begin, begin + n, &record, &length, false)) std::abort();
    if (dovoradad::DecodeBuiltinRecordString(record, record + length) != text) std::abort();
    std::free(record);
  }
  std::free(plain);

  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(const_cast<uint8_t*>(data), size,
                                                                nullptr);
  dovoradad::ar::GXImagePtr image;
  if (dovoradad::ar::DecodePackageImage(buffer, image)) {
    if (!image || !image->data || image->pixel_format != GX_PIX_FMT_RGBA8888) std::abort();
    if (image->width <= 0 || image->height <= 0 || image->stride != image->width * 4) std::abort();
    volatile unsigned char last = image->data[static_cast<size_t>(image->stride) * image->height - 1];
    (void)last;
  }
  return 0;
}
