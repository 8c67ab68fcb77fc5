// Readers of the JSON settings files of custom entries: class tables and
// named numbers.
#pragma once

#include <istream>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cv_common_model.h"

namespace protector {

// Documents nested deeper than this are refused before parsing.
constexpr int kMaxJsonDepth = 200;

// The whole stream as standard JSON without comments; a discarded value when
// it does not parse or nests deeper than kMaxJsonDepth. Never throws.
nlohmann::json ParseJsonDocument(std::istream& in);

// A class table from "class_name" (labels are the positions) or "lables"
// (labels given); false for no JSON or neither member.
bool ReadClassTable(std::istream& in, std::vector<cv_common_model_class_t>* table);

// The number "custom"[key] as float, -1 when absent; false for no JSON.
bool ReadCustomNumber(std::istream& in, const std::string& key, float* value);

}  // namespace protector
