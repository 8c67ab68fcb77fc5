// Version texts of effect packages and their parts ("3.1", "2").
#pragma once

#include <string>

namespace dovoradad {
namespace ar {

// The number before the first "." (read as string_to_int reads it); 0 when
// the text is empty or does not start with a number.
int ParseMajorVersion(const std::string& version);
// The number between the first and the second "."; 0 when the text has fewer
// than two parts or that part is not a number.
int ParseMinorVersion(const std::string& version);

}  // namespace ar
}  // namespace dovoradad
