#include "json_params.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "dz/saturate.h"

namespace protector {

namespace {

using nlohmann::json;

// Nesting depth of arrays and objects outside strings.
bool WithinDepth(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Standard JSON without comments; a discarded value on any error.
json ParseDocument(std::istream& in) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!WithinDepth(text)) return json(json::value_t::discarded);
  return json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

// A missing key reads as null.
const json& Member(const json& value, const char* key) {
  static const json kNull;
  if (!value.is_object()) return kNull;
  const auto it = value.find(key);
  return it != value.end() ? *it : kNull;
}

// Narrowing that keeps out-of-range values defined: they become infinities.
float ToFloat(const json& number) {
  const double v = number.get<double>();
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

void CopyName(const json& value, char* name) {
  std::memset(name, 0, 256);
  if (!value.is_string()) return;
  const std::string& text = value.get_ref<const std::string&>();
  std::memcpy(name, text.data(), text.size() < 255 ? text.size() : 255);
}

}  // namespace

json ParseJsonDocument(std::istream& in) { return ParseDocument(in); }

bool ReadClassTable(std::istream& in, std::vector<cv_common_model_class_t>* table) {
  const json doc = ParseDocument(in);
  if (doc.is_discarded()) return false;
  const json& classes = Member(doc, "class_name");
  const json& lables = Member(doc, "lables");
  std::vector<cv_common_model_class_t> records;
  if (!classes.is_null()) {
    if (classes.is_array()) {
      for (size_t i = 0; i < classes.size(); ++i) {
        cv_common_model_class_t record;
        record.label = static_cast<int32_t>(i);
        const json& threshold = Member(classes[i], "threshold");
        record.threshold = threshold.is_number() ? ToFloat(threshold) : 0.0f;
        CopyName(Member(classes[i], "label"), record.name);
        records.push_back(record);
      }
    }
  } else if (!lables.is_null()) {
    if (lables.is_array()) {
      for (const json& element : lables) {
        cv_common_model_class_t record;
        const json& label = Member(element, "label");
        record.label = label.is_number() ? dz::saturate_f64_to_i32(label.get<double>()) : 0;
        record.threshold = 0.0f;
        CopyName(Member(element, "value"), record.name);
        records.push_back(record);
      }
    }
  } else {
    return false;
  }
  table->swap(records);
  return true;
}

bool ReadCustomNumber(std::istream& in, const std::string& key, float* value) {
  const json doc = ParseDocument(in);
  if (doc.is_discarded()) return false;
  *value = -1.0f;
  const json& custom = Member(doc, "custom");
  if (custom.is_null()) return true;
  const json& number = Member(custom, key.c_str());
  if (number.is_null()) return true;
  *value = number.is_number() ? ToFloat(number) : 0.0f;
  return true;
}

}  // namespace protector
