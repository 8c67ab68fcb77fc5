// Style bytes into both style readers: as a whole package, and as the
// "Lookuptable" file, a slice and the mask of a well-formed package.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tone_filter/tone_map.h"
#include "tone_filter/tone_style.h"
#include "tone_kit.h"
#include "utils/log.h"

namespace {

void ReadBoth(const std::string& bytes) {
  dovoradad::ar::dynamic_ToneStyle style;
  style.loadFromPackageBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  dovoradad::ToneMapStyle* record = nullptr;
  dovoradad::tone_map_create_from_buffer(&record, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size());
  dovoradad::tone_map_destroy(&record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dovoradad::Logger::instance().set_threshold(5);  // failures are expected, keep quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadBoth(bytes);
  ReadBoth(tone_kit::StylePackage({{"Lookuptable", {bytes}}, {"Lookuptable0", {bytes}},
                                   {"LookuptablePNG", {bytes}}, {"Mask", {bytes}},
                                   {"AlphaLookuptable", {bytes}}, {"Alpha", {bytes}}},
                                  size > 0 ? data[0] % 4 : 1));
  return 0;
}
