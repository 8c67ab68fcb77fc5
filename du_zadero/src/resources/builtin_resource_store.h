// The process-wide registry of named built-in records and its three getters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "resources/builtin_record_table.h"

namespace dovoradad {

struct BuiltinRecordEntry {
  const unsigned char* record;
  uint32_t length;
  // The deciphered bytes, filled on first use (never a failure).
  std::shared_ptr<const std::string> plain = nullptr;
};

// Ordered by plain byte-wise comparison of the names.
using BuiltinRegistry = std::map<std::string, BuiltinRecordEntry>;

// The names the registry is filled with, in fill order ("pose_model" comes
// twice); a name whose record the table lacks is left out.
extern const char* const kBuiltinResourceOrder[];
extern const size_t kBuiltinResourceOrderCount;

void RegisterBuiltinResources(BuiltinRegistry& registry, const BuiltinRecordTable& table);

class GXBuiltinResourceStore {
 public:
  // process_wide: the registry outlives the store (records may be asked for
  // from other objects' destructors at exit).
  constexpr explicit GXBuiltinResourceStore(const BuiltinRecordTable* table,
                                            bool process_wide = false)
      : table_(table), process_wide_(process_wide) {}
  ~GXBuiltinResourceStore();

  GXBuiltinResourceStore(const GXBuiltinResourceStore&) = delete;
  GXBuiltinResourceStore& operator=(const GXBuiltinResourceStore&) = delete;

  // The library's store.
  static GXBuiltinResourceStore& Instance();

  // The stored record and its stored length, or null (length 0). Null
  // arguments give null and leave *length alone.
  const unsigned char* GetBuiltinRecord(const char* name, uint32_t* length);
  // The deciphered getters decipher a record once per store and keep the
  // bytes: engines and effects fetch the same records per instance, and the
  // cipher cost more than everything else they do when created.
  // 1 with *text a malloc'd, zero-terminated deciphered copy; 0 otherwise.
  int GetBuiltinScript(const char* name, char** text);
  // The deciphered record; empty on any failure.
  std::string GetBuiltinScriptString(const char* name);
  // The kept deciphered bytes, shared; null when the name is missing or the
  // record does not decipher (no line of its own is logged for that).
  std::shared_ptr<const std::string> GetDeciphered(const char* name);

  // The registered names in registry order (fills the registry if needed).
  std::vector<std::string> Names();

 private:
  BuiltinRegistry* EnsureRegistry();
  const unsigned char* LookupBuiltinRecord(BuiltinRegistry* registry, const char* name,
                                           uint32_t* length);
  std::shared_ptr<const std::string> Deciphered(BuiltinRegistry* registry, const char* name);

  const BuiltinRecordTable* table_;
  bool process_wide_;
  std::mutex mutex_;
  std::atomic<BuiltinRegistry*> registry_{nullptr};
};

// The getters of the library's store.
const unsigned char* GetBuiltinRecord(const char* name, uint32_t* length);
int GetBuiltinScript(const char* name, char** text);
std::string GetBuiltinScriptString(const char* name);

}  // namespace dovoradad
