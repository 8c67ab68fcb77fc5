// Built-in records: the tag "GXGL", the plain length (32-bit little-endian),
// eight unused bytes and the body, enciphered in CBC mode in whole 16-byte
// blocks, so a record is 16 + the plain length rounded up to 16 bytes long.
#pragma once

#include <cstdint>
#include <string>

namespace dovoradad {

constexpr int kBuiltinRecordHeaderSize = 16;

// Deciphers the record in [record, recordEnd). On success *out owns a buffer
// (malloc, or new[] when useNewArray) of the rounded length + 2 bytes: the
// plain bytes followed by zeros, so it reads as a C string; a buffer *out held
// before is released first with the matching form. Returns the plain length,
// or -1 for a null argument, an untagged or short record or a length out of
// range (*out untouched then) and for a failed allocation.
int DecodeBuiltinRecord(const unsigned char* record, const unsigned char* recordEnd, char** out,
                        bool useNewArray);

// The deciphered plain bytes; empty on any failure.
std::string DecodeBuiltinRecordString(const unsigned char* record, const unsigned char* recordEnd);

// Enciphers [plainBegin, plainEnd) into a record. With *out null the record is
// allocated (malloc, or new[] when useNewArray); otherwise it is written to
// *out, whose size *capacity gives. *capacity receives the record length.
// Returns 1, or 0 on failure.
int EncodeBuiltinRecord(const unsigned char* plainBegin, const unsigned char* plainEnd,
                        unsigned char** out, int32_t* capacity, bool useNewArray);

}  // namespace dovoradad
