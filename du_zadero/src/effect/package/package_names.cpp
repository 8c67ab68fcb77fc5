/*
 * Derives package names from paths and puts the frames of image sequences in order by string work
 * alone, without touching the disk. Both sequence functions take the number field from the first
 * name: one sorts the names that were given, the other generates a gapless list from 0 in the same
 * naming style.
 */
#include "effect/package/package_names.h"

#include <map>

#include "utils/package/file_name_helpers.h"

namespace dovoradad {

using ar::ParseIntText;
using ar::ToDecimalString;

std::string PackageNameFromPath(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  const size_t start = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = path.rfind('.');
  // A dot before `start` belongs to a folder name, not to an extension. A file name whose only dot
  // comes first, such as ".cat", gives an empty name.
  const size_t end = (dot == std::string::npos || dot < start) ? path.size() : dot;
  return path.substr(start, end - start);
}

std::string PackageOfPath(const std::string& path) { return path.substr(0, path.find('/')); }

namespace {

// Positions of the first name's last "_" and last ".": false when either is
// missing or the "." does not follow the "_" (no number field between them).
bool NumberField(const std::string& name, size_t* underscore, size_t* dot) {
  *underscore = name.rfind('_');
  *dot = name.rfind('.');
  return *underscore != std::string::npos && *dot != std::string::npos && *dot > *underscore;
}

}  // namespace

bool SortSequenceFiles(const std::vector<std::string>& names, std::vector<std::string>& out) {
  if (names.size() < 2) return false;
  size_t underscore = 0, dot = 0;
  if (!NumberField(names[0], &underscore, &dot)) return false;
  // For "run_007.png" the field starts at 4 and is 3 long, so "run_012.png" gives 12. The width
  // stays that of the first name: after "run_9.png", "run_10.png" is read as 1.
  const size_t start = underscore + 1;
  const size_t length = dot - underscore - 1;
  std::map<int, const std::string*> frames;
  for (const std::string& name : names) {
    // substr would throw for a start beyond the end of the name.
    if (name.size() < start) continue;
    int number = 0;
    if (!ParseIntText(name.substr(start, length), &number) || number < 0) continue;
    frames[number] = &name;
  }
  // A skipped name or a repeated number leaves fewer map entries than names. The test comes before
  // the first push, so `out` is still unchanged when it fails.
  if (frames.size() < names.size()) return false;
  for (const auto& frame : frames) out.push_back(*frame.second);
  return true;
}

bool ExpandSequenceNames(const std::vector<std::string>& names, std::vector<std::string>& out) {
  if (names.size() < 2) return false;
  const std::string& first = names[0];
  size_t underscore = 0, dot = 0;
  if (!NumberField(first, &underscore, &dot)) return false;
  int number = 0;
  if (!ParseIntText(first.substr(underscore + 1, dot - underscore - 1), &number) || number < 0)
    return false;
  const std::string prefix = first.substr(0, underscore + 1);
  const std::string extension = first.substr(dot);
  static const char* const kPaddings[] = {"", "0", "00", "000", "0000"};
  std::string stem;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string digits = ToDecimalString(static_cast<int>(i));
    // The padding is looked up again where the digit count grows. With names "run_000.png" onward,
    // frame 0 matches with "00" and frame 10 with "0", giving "run_010.png". If nothing matches,
    // the previous stem stays; while there is none, each frame searches again.
    if (i == 0 || i == 10 || i == 100 || stem.empty()) {
      for (const char* padding : kPaddings) {
        const std::string candidate = prefix + padding + digits + extension;
        bool found = false;
        for (const std::string& name : names) {
          if (name.find(candidate) != std::string::npos) {
            found = true;
            break;
          }
        }
        if (found) {
          stem = prefix + padding;
          break;
        }
      }
    }
    out.push_back(stem + digits + extension);
  }
  return true;
}

}  // namespace dovoradad
