#include "utils/string_helpers.h"

#include <locale>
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
  // Most texts are a short plain number (version pieces read for every module
  // of a package): read those directly, since a stream costs a locale set-up
  // per call. Up to 9 digits cannot leave the int range. Anything else
  // (blanks, no digit, long numbers) goes to the stream.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  int magnitude = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 10) {
    magnitude = digits < 9 ? magnitude * 10 + (text[i] - '0') : magnitude;
    ++digits;
    ++i;
  }
  if (digits > 0 && digits <= 9) return negative ? -magnitude : magnitude;

  std::istringstream in(text);
  int value = 0;
  in >> value;  // on overflow extraction stores the int limit; on failure 0
  return value;
}

int64_t string_to_int64(const std::string& text) {
  // Up to 18 digits cannot leave the int64 range: read those directly.
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  int64_t magnitude = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 19) {
    magnitude = digits < 18 ? magnitude * 10 + (text[i] - '0') : magnitude;
    ++digits;
    ++i;
  }
  if (digits > 0 && digits <= 18) return negative ? -magnitude : magnitude;

  std::istringstream in(text);
  long long value = 0;
  in >> value;  // on overflow extraction stores the limit; on failure 0
  return static_cast<int64_t>(value);
}

float string_to_float(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  float value = 0.0f;
  in >> value;  // out of range: extraction stores the float limit; failure: 0
  return value;
}

}  // namespace dovoradad
