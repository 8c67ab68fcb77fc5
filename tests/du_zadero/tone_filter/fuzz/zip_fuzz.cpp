// Zip style packages into the GL filter's loader (no GL call is made while
// loading).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tone_filter/tone_filter.h"
#include "tone_kit.h"
#include "utils/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dovoradad::Logger::instance().set_threshold(5);  // failures are expected, keep quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    dovoradad::ar::ToneFilter filter;
    filter.loadStyleBuffer(data, size);
  }
  // The bytes as the description of a zip style with a model and a table.
  // Members are stored as they are for seven inputs in eight: writing them
  // deflated (a compressor set up per member) cost most of an input's time.
  static const std::string model = tone_kit::Style1d(0, true);
  const bool store = size == 0 || (data[0] & 7) != 0;
  const std::string zip = tone_kit::ZipStyle(
      std::string(reinterpret_cast<const char*>(data), size),
      {{"m.model", model}, {"t.png", std::string(reinterpret_cast<const char*>(data), size)}},
      store);
  dovoradad::ar::ToneFilter filter;
  filter.loadStyleBuffer(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  return 0;
}
