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

namespace {

// Stream extraction in the classic locale: the digit grouping or decimal
// comma of a global locale the application set must not change a number.
template <typename T>
T ExtractClassic(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  T value = 0;
  in >> value;
  return value;
}

// Most texts are a short plain number (version pieces read for every module
// of a package, mesh indices): read those directly, since a stream costs a
// locale set-up per call. Up to kSafeDigits digits cannot leave T's range.
// Anything else (blanks, no digit, long numbers) goes to the stream, whose
// extraction stores T's limit on overflow and 0 on failure.
template <typename T, size_t kSafeDigits>
T ParseInteger(const std::string& text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  T magnitude = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits <= kSafeDigits) {
    if (digits < kSafeDigits) magnitude = magnitude * 10 + (text[i] - '0');
    ++digits;
    ++i;
  }
  if (digits > 0 && digits <= kSafeDigits) return negative ? -magnitude : magnitude;
  return ExtractClassic<T>(text);
}

}  // namespace

int string_to_int(const std::string& text) { return ParseInteger<int, 9>(text); }

int64_t string_to_int64(const std::string& text) { return ParseInteger<int64_t, 18>(text); }

// Out of range, extraction stores the float limit; on failure 0.
float string_to_float(const std::string& text) { return ExtractClassic<float>(text); }

}  // namespace dovoradad
