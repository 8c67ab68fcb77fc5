#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovoradad {

// Splits text at every occurrence of delimiter. A leading delimiter gives an
// empty first piece, two adjacent ones an empty piece between them, a trailing
// one no empty last piece. An empty delimiter cannot advance: the whole text is
// returned as one piece.
std::vector<std::string> split_string(const std::string& text, const std::string& delimiter);

// Reads a decimal int as stream extraction does: leading blanks skipped, trailing
// text ignored, 0 when nothing can be read, clamped to the int range.
int string_to_int(const std::string& text);
// The same in 64 bits, clamped to the int64 range: an index or count read
// from a file is checked against its int32 range before it is narrowed, so a
// value past that range is refused instead of read as the int limit.
int64_t string_to_int64(const std::string& text);
// Reads a float as stream extraction does in the classic locale: leading
// blanks skipped, trailing text ignored, 0 when nothing can be read.
float string_to_float(const std::string& text);

}  // namespace dovoradad
