#include "utils/package/file_name_helpers.h"

#include <locale>
#include <sstream>

namespace dovoradad {
namespace ar {

bool EndsWithIgnoreCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  const size_t start = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[start + i]) != lower(suffix[i])) return false;
  }
  return true;
}

bool LastElementIsHidden(const std::string& path) {
  if (path.empty()) return false;
  const size_t separator = path.find_last_of("/\\");
  size_t first = 0;
  if (separator != std::string::npos && separator + 1 < path.size()) first = separator + 1;
  return path[first] == '.';
}

bool IsImageFile(const std::string& path, bool allowPvr) {
  if (path.empty() || LastElementIsHidden(path)) return false;
  for (const char* extension : {".jpg", ".jpeg", ".png", ".tga", ".raw"})
    if (EndsWithIgnoreCase(path, extension)) return true;
  return allowPvr && EndsWithIgnoreCase(path, ".pvr");
}

bool ParseIntText(const std::string& text, int* out) {
  std::istringstream in(text);
  // Digit grouping or other conventions of the global locale must not change
  // what a file name's number reads as.
  in.imbue(std::locale::classic());
  int value = 0;
  // Out of range, extraction stores the limit and sets failbit: refused here.
  if (!(in >> value)) return false;
  if (out) *out = value;
  return true;
}

std::string ToDecimalString(int value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

}  // namespace ar
}  // namespace dovoradad
