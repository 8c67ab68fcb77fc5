// Arbitrary text through both JSON settings readers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "json_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<cv_common_model_class_t> table;
  std::istringstream a(text);
  if (protector::ReadClassTable(a, &table)) {
    for (const auto& record : table) {
      // The reader must leave each name terminated with at most 255 characters, however long the
      // string in the text is; a longer one stops the process, which the fuzzer reports as a
      // crash.
      if (std::strlen(record.name) > 255) __builtin_trap();
    }
  }
  float value = 0;
  std::istringstream b(text);
  protector::ReadCustomNumber(b, "key", &value);
  return 0;
}
