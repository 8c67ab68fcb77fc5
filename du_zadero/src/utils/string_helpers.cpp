#include "utils/string_helpers.h"

#include <sstream>

namespace dovoradad {

std::vector<std::string> split_string(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t p = 0;
  for (;;) {
    size_t d = std::string::npos;
    if (text.size() - p >= delimiter.size()) d = text.find(delimiter, p);
    if (d == std::string::npos) {
      pieces.push_back(text.substr(p));
      return pieces;
    }
    pieces.push_back(text.substr(p, d - p));
    p = d + delimiter.size();
    if (p >= text.size()) return pieces;
  }
}

int string_to_int(const std::string& text) {
  std::istringstream in(text);
  int value = 0;
  in >> value;  // on overflow extraction stores the int limit; on failure 0
  return value;
}

}  // namespace dovoradad
