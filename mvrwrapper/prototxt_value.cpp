// Values and accessors of the text description tree.
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "dz/c_numbers.h"
#include "mvrwrapper/prototxt.h"

namespace hpc {
namespace mvrwrapper {
namespace {

char* copyText(const char* text) {
  char* copy = strdup(text);
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

// One C-library conversion; fails only when it consumes nothing.
template <class T, class Convert>
bool convert(const char* text, T& out, Convert fn) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const auto value = fn(text, &end);
  if (end == text) return false;
  out = static_cast<T>(value);
  return true;
}

}  // namespace

PrototxtValue::PrototxtValue(const PrototxtValue& other) : kind_(other.kind_) {
  if (other.isString()) payload_ = copyText(other.text());
  if (other.isMap()) payload_ = new PrototxtMap(*other.map());
}

PrototxtValue::PrototxtValue(PrototxtValue&& other) noexcept
    : kind_(other.kind_), payload_(other.payload_) {
  other.kind_ = EMPTY;
  other.payload_ = nullptr;
}

PrototxtValue& PrototxtValue::operator=(const PrototxtValue& other) {
  if (this != &other) {
    PrototxtValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PrototxtValue& PrototxtValue::operator=(PrototxtValue&& other) noexcept {
  if (this != &other) {
    reset();
    kind_ = other.kind_;
    payload_ = other.payload_;
    other.kind_ = EMPTY;
    other.payload_ = nullptr;
  }
  return *this;
}

PrototxtValue::~PrototxtValue() { reset(); }

void PrototxtValue::reset() {
  if (isString()) std::free(payload_);
  if (isMap()) delete static_cast<PrototxtMap*>(payload_);
  kind_ = EMPTY;
  payload_ = nullptr;
}

PrototxtValue PrototxtValue::fromString(const char* text, bool quoted) {
  PrototxtValue value;
  value.payload_ = copyText(text);
  value.kind_ = quoted ? QUOTED : STRING;
  return value;
}

PrototxtValue PrototxtValue::fromMap(PrototxtMap* map) {
  PrototxtValue value;
  value.payload_ = map;
  value.kind_ = MAP;
  return value;
}

bool PrototxtValue::toInt(int& out) const {
  return convert(text(), out, [](const char* s, char** e) { return std::strtol(s, e, 10); });
}
bool PrototxtValue::toLong(long& out) const {
  return convert(text(), out, [](const char* s, char** e) { return std::strtol(s, e, 10); });
}
bool PrototxtValue::toInt64(int64_t& out) const {
  return convert(text(), out, [](const char* s, char** e) { return std::strtoll(s, e, 10); });
}
bool PrototxtValue::toUInt(unsigned& out) const {
  return convert(text(), out, [](const char* s, char** e) { return std::strtoul(s, e, 10); });
}
bool PrototxtValue::toULong(unsigned long& out) const {
  return convert(text(), out, [](const char* s, char** e) { return std::strtoul(s, e, 10); });
}
bool PrototxtValue::toUInt64(uint64_t& out) const {
  return convert(text(), out, [](const char* s, char** e) { return std::strtoull(s, e, 10); });
}
bool PrototxtValue::toFloat(float& out) const {
  return convert(text(), out, [](const char* s, char** e) { return dz::StrtofC(s, e); });
}
bool PrototxtValue::toDouble(double& out) const {
  return convert(text(), out, [](const char* s, char** e) { return dz::StrtodC(s, e); });
}

bool PrototxtValue::toBool(bool& out) const {
  const char* s = text();
  if (s == nullptr) return false;
  if (std::strcmp(s, "true") == 0) {
    out = true;
    return true;
  }
  if (std::strcmp(s, "false") == 0) {
    out = false;
    return true;
  }
  return false;
}

bool PrototxtValue::toString(std::string& out) const {
  if (!isString()) return false;
  out = text();
  return true;
}

const PrototxtValue* PrototxtNode::valueAt(const std::string& key, size_t index) const {
  if (map_ == nullptr) return nullptr;
  const auto it = map_->find(key);
  if (it == map_->end() || index >= it->second.size()) return nullptr;
  return &it->second[index];
}

#define MVR_PROTOTXT_GETTER(Name, Type, Conversion)                                    \
  bool PrototxtNode::Name(const std::string& key, Type& out) const {                  \
    return Name(key, 0, out);                                                          \
  }                                                                                    \
  bool PrototxtNode::Name(const std::string& key, size_t index, Type& out) const {    \
    const PrototxtValue* value = valueAt(key, index);                                  \
    return value != nullptr && value->Conversion(out);                                 \
  }

MVR_PROTOTXT_GETTER(getInt, int, toInt)
MVR_PROTOTXT_GETTER(getLong, long, toLong)
MVR_PROTOTXT_GETTER(getInt64, int64_t, toInt64)
MVR_PROTOTXT_GETTER(getUInt, unsigned, toUInt)
MVR_PROTOTXT_GETTER(getULong, unsigned long, toULong)
MVR_PROTOTXT_GETTER(getUInt64, uint64_t, toUInt64)
MVR_PROTOTXT_GETTER(getFloat, float, toFloat)
MVR_PROTOTXT_GETTER(getDouble, double, toDouble)
MVR_PROTOTXT_GETTER(getBool, bool, toBool)
MVR_PROTOTXT_GETTER(getString, std::string, toString)
#undef MVR_PROTOTXT_GETTER

bool PrototxtNode::getChild(const std::string& key, PrototxtNode& out) const {
  return getChild(key, 0, out);
}

bool PrototxtNode::getChild(const std::string& key, size_t index, PrototxtNode& out) const {
  const PrototxtValue* value = valueAt(key, index);
  if (value == nullptr || !value->isMap()) return false;
  out = PrototxtNode(value->map());
  return true;
}

const char* PrototxtNode::getCString(const std::string& key) const {
  const PrototxtValue* value = valueAt(key, 0);
  return value != nullptr ? value->text() : nullptr;
}

const PrototxtMap* PrototxtNode::getChildMap(const std::string& key) const {
  const PrototxtValue* value = valueAt(key, 0);
  return value != nullptr ? value->map() : nullptr;
}

size_t PrototxtNode::count(const std::string& key) const {
  const std::vector<PrototxtValue>* values = findValues(key);
  return values != nullptr ? values->size() : 0;
}

bool PrototxtNode::has(const std::string& key) const { return findValues(key) != nullptr; }

const std::vector<PrototxtValue>* PrototxtNode::findValues(const std::string& key) const {
  if (map_ == nullptr) return nullptr;
  const auto it = map_->find(key);
  return it != map_->end() ? &it->second : nullptr;
}

void appendPrototxtString(PrototxtMap& map, const std::string& key, const char* text, bool quoted) {
  map[key].push_back(PrototxtValue::fromString(text, quoted));
}

void appendPrototxtMap(PrototxtMap& map, const std::string& key, PrototxtMap* child) {
  PrototxtValue value = PrototxtValue::fromMap(child);  // owns child even if the insert throws
  map[key].push_back(std::move(value));
}

}  // namespace mvrwrapper
}  // namespace hpc
