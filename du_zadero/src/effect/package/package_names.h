// Name helpers of the package manager: package names from paths and the
// frame order of image sequences.
#pragma once

#include <string>
#include <vector>

namespace dovoradad {

// The file name of a path without its extension: /data/fx/cat_ears.zip gives
// cat_ears, /data/pack.old/cat gives cat; a path ending in a separator gives "".
std::string PackageNameFromPath(const std::string& path);

// The package of a package path: its text before the first "/".
std::string PackageOfPath(const std::string& path);

// Orders the frames of an image sequence by the number between the first
// name's last "_" and last "." (the field's position and length taken from
// the first name). False, out untouched, with fewer than two names or when
// any name lacks a distinct non-negative number there.
bool SortSequenceFiles(const std::vector<std::string>& names, std::vector<std::string>& out);

// The complete list of frame names 0 .. names.size() - 1 of a sequence, with
// the zero padding that the given names use.
bool ExpandSequenceNames(const std::vector<std::string>& names, std::vector<std::string>& out);

}  // namespace dovoradad
