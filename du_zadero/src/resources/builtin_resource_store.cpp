/*
 * Serves named built-in records, raw or deciphered, out of a map that is created and filled on
 * first use. A getter first obtains the map through EnsureRegistry and then hands it to
 * LookupBuiltinRecord or Deciphered, which take the mutex themselves. Deciphering runs outside the
 * lock, and its result is kept in the map entry for later callers to share. The free functions at
 * the end forward to the one library-wide store.
 */
#include "resources/builtin_resource_store.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "resources/builtin_record_codec.h"
#include "utils/log.h"

namespace dovoradad {
namespace {

// The library's store exists before any call: it is constant-initialised.
GXBuiltinResourceStore g_library_store(&kBuiltinRecordTable, true);

}  // namespace

void RegisterBuiltinResources(BuiltinRegistry& registry, const BuiltinRecordTable& table) {
  // The table is indexed by name first; emplace keeps the first record when the table holds a name
  // twice.
  std::unordered_map<std::string, BuiltinRecordEntry> built;
  for (size_t i = 0; i < table.count; ++i) {
    const BuiltinRecordSource* s = table.entries[i];
    if (s && s->name) built.emplace(s->name, BuiltinRecordEntry{s->record, s->length});
  }
  // The order list also acts as a filter: a table record whose name is not in it is never
  // registered. A name listed twice just writes the same entry again.
  for (size_t i = 0; i < kBuiltinResourceOrderCount; ++i) {
    const auto it = built.find(kBuiltinResourceOrder[i]);
    if (it != built.end()) registry[it->first] = it->second;
  }
}

// A process-wide store leaves its map allocated at exit. Other stores own theirs, and deleting
// null is harmless if no getter ever ran.
GXBuiltinResourceStore::~GXBuiltinResourceStore() {
  if (!process_wide_) delete registry_.load();
}

GXBuiltinResourceStore& GXBuiltinResourceStore::Instance() { return g_library_store; }

BuiltinRegistry* GXBuiltinResourceStore::EnsureRegistry() {
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the constructed map. The returned map may still be empty.
  BuiltinRegistry* registry = registry_.load(std::memory_order_acquire);
  if (registry) return registry;
  std::lock_guard<std::mutex> lock(mutex_);
  // Another thread may have created the map while this one waited for the lock. Relaxed order is
  // enough because the mutex already orders the two.
  registry = registry_.load(std::memory_order_relaxed);
  if (!registry) {
    registry = new BuiltinRegistry();
    registry_.store(registry, std::memory_order_release);
  }
  return registry;
}

// Locks mutex_, which is not recursive, so callers must not hold it.
const unsigned char* GXBuiltinResourceStore::LookupBuiltinRecord(BuiltinRegistry* registry,
                                                                 const char* name,
                                                                 uint32_t* length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!name || !length) return nullptr;
  *length = 0;
  // Filling depends on emptiness, not on a flag: if no name matched, the next lookup tries again.
  if (registry->empty() && table_) RegisterBuiltinResources(*registry, *table_);
  const auto it = registry->find(name);
  if (it == registry->end()) {
    DZ_LOGE("can not find this script %s\n", name);
    return nullptr;
  }
  *length = it->second.length;
  // This is the table's own pointer, not a copy, so the caller must not free it.
  return it->second.record;
}

const unsigned char* GXBuiltinResourceStore::GetBuiltinRecord(const char* name, uint32_t* length) {
  BuiltinRegistry* registry = EnsureRegistry();
  return LookupBuiltinRecord(registry, name, length);
}

// The name must not be null, since find builds a std::string from it; both the public getters and
// GetDeciphered check that first.
std::shared_ptr<const std::string> GXBuiltinResourceStore::Deciphered(BuiltinRegistry* registry,
                                                                      const char* name) {
  {
    // This lock ends with the block because LookupBuiltinRecord takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = registry->find(name);
    if (it != registry->end() && it->second.plain) return it->second.plain;
  }
  // Deciphered outside the lock; a failure is not kept, so it is logged on
  // every call.
  uint32_t length = 0;
  const unsigned char* record = LookupBuiltinRecord(registry, name, &length);
  char* plain = nullptr;
  const int size = DecodeBuiltinRecord(record, record ? record + length : nullptr, &plain, false);
  if (size < 0) return nullptr;
  // The decoder's buffer is released with free even if making the string throws.
  std::unique_ptr<char, void (*)(void*)> owned(plain, std::free);
  auto text = std::make_shared<const std::string>(plain, static_cast<size_t>(size));
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = registry->find(name);
  if (it == registry->end()) return text;
  // Two threads may decipher the same record at once; the first result stored wins and both return
  // that one.
  if (!it->second.plain) it->second.plain = std::move(text);
  return it->second.plain;
}

std::shared_ptr<const std::string> GXBuiltinResourceStore::GetDeciphered(const char* name) {
  BuiltinRegistry* registry = EnsureRegistry();
  return name ? Deciphered(registry, name) : nullptr;
}

// The caller frees *text with free. An empty record counts as success here and gives a one-byte
// buffer holding just the terminator.
int GXBuiltinResourceStore::GetBuiltinScript(const char* name, char** text) {
  BuiltinRegistry* registry = EnsureRegistry();
  if (!name || !text) return 0;
  const std::shared_ptr<const std::string> plain = Deciphered(registry, name);
  char* copy = plain ? static_cast<char*>(std::malloc(plain->size() + 1)) : nullptr;
  if (!copy) {
    DZ_LOGE("get shader failed %s", name);
    return 0;
  }
  std::memcpy(copy, plain->data(), plain->size());
  copy[plain->size()] = '\0';
  *text = copy;
  return 1;
}

std::string GXBuiltinResourceStore::GetBuiltinScriptString(const char* name) {
  BuiltinRegistry* registry = EnsureRegistry();
  if (!name) return std::string();
  const std::shared_ptr<const std::string> plain = Deciphered(registry, name);
  // Unlike GetBuiltinScript, an empty record is logged as a failure here.
  if (!plain || plain->empty()) {
    DZ_LOGE("get shader failed %s", name);
    return std::string();
  }
  return *plain;
}

std::vector<std::string> GXBuiltinResourceStore::Names() {
  BuiltinRegistry* registry = EnsureRegistry();
  // The names are copied under the lock, so the result stays valid whatever happens to the map
  // later.
  std::lock_guard<std::mutex> lock(mutex_);
  if (registry->empty() && table_) RegisterBuiltinResources(*registry, *table_);
  std::vector<std::string> names;
  names.reserve(registry->size());
  for (const auto& entry : *registry) names.push_back(entry.first);
  return names;
}

const unsigned char* GetBuiltinRecord(const char* name, uint32_t* length) {
  return GXBuiltinResourceStore::Instance().GetBuiltinRecord(name, length);
}

int GetBuiltinScript(const char* name, char** text) {
  return GXBuiltinResourceStore::Instance().GetBuiltinScript(name, text);
}

std::string GetBuiltinScriptString(const char* name) {
  return GXBuiltinResourceStore::Instance().GetBuiltinScriptString(name);
}

}  // namespace dovoradad
