// Package file names and the small number/text conversions of the package code.
#pragma once

#include <string>

namespace dovoradad {
namespace ar {

// Whether a package path names an image file (by extension; hidden files are
// not). ".pvr" counts only with allowPvr.
bool IsImageFile(const std::string& path, bool allowPvr);

// Whether the last element of a path begins with "." (for a path ending in a
// separator, or without one, its first character is tested).
bool LastElementIsHidden(const std::string& path);

// ASCII case-insensitive suffix test; an empty suffix is always a suffix.
bool EndsWithIgnoreCase(const std::string& text, const std::string& suffix);

// Reads one int as stream extraction does (leading blanks skipped, the rest of
// the text ignored). False, *out untouched, when no number is there or it does
// not fit an int.
bool ParseIntText(const std::string& text, int* out);

std::string ToDecimalString(int value);

}  // namespace ar
}  // namespace dovoradad
