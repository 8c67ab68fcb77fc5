// The records built into the library: one entry per file of the resources
// folder, generated at build time (see cmake/DzBuiltinRecords.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dovoradad {

struct BuiltinRecordSource {
  const char* name;
  const unsigned char* record;  // read-only data of static lifetime
  uint32_t length;              // stored bytes
};

// Constant-initialised, so it can be read before any static initialiser ran.
struct BuiltinRecordTable {
  const BuiltinRecordSource* const* entries;
  size_t count;
};

// The library's own records.
extern const BuiltinRecordTable kBuiltinRecordTable;

}  // namespace dovoradad
