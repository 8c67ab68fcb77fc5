// The built-in shader text getter the GL layer expands includes from.
#pragma once

#include <string>

namespace dovoradad {
// The deciphered record of the name as text; empty when the store lacks it.
std::string GetBuiltinScriptString(const char* name);
}  // namespace dovoradad
