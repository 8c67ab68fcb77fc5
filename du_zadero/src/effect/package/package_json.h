// The one JSON reader of effect packages: package descriptions and every JSON
// file a module reads from a package go through it.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace dovoradad {

using PackageDescription = std::map<std::string, nlohmann::json>;

// Limits on JSON read from packages: deeper documents would overflow the
// stack when copied, larger ones are not descriptions.
constexpr int kMaxPackageJsonDepth = 200;
constexpr size_t kMaxPackageJsonBytes = size_t{16} << 20;

// Parses standard JSON (no comments). 0 and the document, or -8 with the
// reason in `error` (syntax error, nesting deeper than kMaxPackageJsonDepth,
// text longer than kMaxPackageJsonBytes). Never throws.
int ParsePackageJson(const char* text, size_t size, nlohmann::json* out, std::string* error);

// The description-entry test: true when the path's first folder name equals
// the text between its first "/" and its first ".json" (to the end without
// one); `directory` (optional) then receives the path up to its last "/".
bool IsJsonInOwnFolder(const std::string& path, std::string* directory);

}  // namespace dovoradad
