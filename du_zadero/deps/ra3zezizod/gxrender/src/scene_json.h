// Typed member reads of the scene reader: a member that is absent or of
// another JSON type reads as absent (false, destination untouched); numbers
// narrow with saturation, never with an undefined cast.
#pragma once

#include <picojson.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "dz/saturate.h"

namespace gxrender {
namespace scenejson {

// picojson's reading with two changes. Objects count toward the nesting
// limit as arrays do: picojson's own context counts arrays only, so objects
// nested some hundred thousand deep ran its recursion off the stack. With
// unique members, an object that names a member twice stops the reading:
// JSON leaves such a document's meaning open (picojson keeps the last of the
// two, other readers the first). *stop says which of the two stopped it.
class ReadContext : public picojson::default_parse_context {
 public:
  ReadContext(picojson::value* out, bool unique, const char** stop, size_t depths = picojson::DEFAULT_MAX_DEPTHS)
      : default_parse_context(out, depths), unique_(unique), stop_(stop) {}
  bool parse_array_start() { return !tooDeep() && default_parse_context::parse_array_start(); }
  bool parse_object_start() {
    if (tooDeep()) return false;
    --depths_;  // given back by parse_object_stop
    *out_ = picojson::value(picojson::object_type, false);
    return true;
  }
  template <typename Iter>
  bool parse_array_item(picojson::input<Iter>& in, size_t) {
    picojson::array& a = out_->get<picojson::array>();
    a.push_back(picojson::value());
    ReadContext item(&a.back(), unique_, stop_, depths_);
    return picojson::_parse(item, in);
  }
  template <typename Iter>
  bool parse_object_item(picojson::input<Iter>& in, const std::string& key) {
    picojson::object& o = out_->get<picojson::object>();
    if (unique_ && o.count(key) != 0) {
      *stop_ = "a member of an object is named twice";
      return false;
    }
    ReadContext member(&o[key], unique_, stop_, depths_);
    return picojson::_parse(member, in);
  }

 private:
  bool tooDeep() {
    if (depths_ != 0) return false;
    *stop_ = "arrays and objects are nested too deep";
    return true;
  }
  bool unique_;
  const char** stop_;
};

// Parses [begin, end) into root; false with the reason in *message. With
// uniqueMembers a member named twice is refused. *refused (when given) is
// set where the nesting or a member named twice stopped the reading, null
// for other text it refuses. picojson throws for numbers beyond double
// (1e999): that is a syntax error here.
inline bool Parse(const char* begin, const char* end, picojson::value* root, std::string* message,
                  bool uniqueMembers = false, const char** refused = nullptr) {
  message->clear();
  const char* stop = nullptr;
  try {
    ReadContext context(root, uniqueMembers, &stop);
    picojson::_parse(context, begin, end, message);
  } catch (const std::exception& e) {
    *message = std::string("number out of range ") + e.what();
  }
  if (stop != nullptr) *message = stop;
  if (refused != nullptr) *refused = stop;
  return message->empty();
}

inline const picojson::value* Member(const picojson::object& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

template <typename T>
const T* Get(const picojson::object& o, const char* key) {
  const picojson::value* v = Member(o, key);
  return v && v->is<T>() ? &v->get<T>() : nullptr;
}

inline const picojson::object* Object(const picojson::object& o, const char* key) {
  return Get<picojson::object>(o, key);
}
inline const picojson::array* Array(const picojson::object& o, const char* key) {
  return Get<picojson::array>(o, key);
}
inline const std::string* Text(const picojson::object& o, const char* key) { return Get<std::string>(o, key); }

inline bool Number(const picojson::object& o, const char* key, double* out) {
  const double* d = Get<double>(o, key);
  if (d) *out = *d;
  return d != nullptr;
}

inline bool Float(const picojson::object& o, const char* key, float* out) {
  double d;
  if (!Number(o, key, &d)) return false;
  *out = dz::saturate_f64_to_f32(d);
  return true;
}

inline bool Int(const picojson::object& o, const char* key, int32_t* out) {
  double d;
  if (!Number(o, key, &d)) return false;
  *out = dz::saturate_f64_to_i32(d);
  return true;
}

inline bool Bool(const picojson::object& o, const char* key, bool* out) {
  const bool* b = Get<bool>(o, key);
  if (b) *out = *b;
  return b != nullptr;
}

// The leading numbers of an array, up to the first element that is not one.
inline std::vector<double> LeadingNumbers(const picojson::array& a) {
  std::vector<double> out;
  for (const picojson::value& v : a) {
    if (!v.is<double>()) break;
    out.push_back(v.get<double>());
  }
  return out;
}

inline bool LeadingNumbers(const picojson::object& o, const char* key, std::vector<double>* out) {
  const picojson::array* a = Array(o, key);
  if (a) *out = LeadingNumbers(*a);
  return a != nullptr;
}

inline bool LeadingFloats(const picojson::object& o, const char* key, std::vector<float>* out) {
  std::vector<double> d;
  if (!LeadingNumbers(o, key, &d)) return false;
  out->clear();
  for (double v : d) out->push_back(dz::saturate_f64_to_f32(v));
  return true;
}

// Exactly n leading numbers (an array with more or fewer counts as absent).
inline bool FloatsN(const picojson::object& o, const char* key, float* out, size_t n) {
  std::vector<double> d;
  if (!LeadingNumbers(o, key, &d) || d.size() != n) return false;
  for (size_t i = 0; i < n; ++i) out[i] = dz::saturate_f64_to_f32(d[i]);
  return true;
}

// The value of a word in a table; false for an absent key or unknown word.
template <typename Table>
bool Word(const picojson::object& o, const char* key, const Table& table, int32_t* out) {
  const std::string* s = Text(o, key);
  if (!s) return false;
  for (const auto& entry : table) {
    if (*s == entry.first) {
      *out = entry.second;
      return true;
    }
  }
  return false;
}

}  // namespace scenejson
}  // namespace gxrender
