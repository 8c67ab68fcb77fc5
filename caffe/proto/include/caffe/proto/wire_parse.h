// The one entry through which the system decodes wire-format protocol
// messages (network descriptions, weight files, package meta records).
//
// protobuf's own ParseFromArray applies its default nesting limit and refuses
// input that ends on a 0 or end-group tag; our model files rely on the older
// rules, so every decode goes through here instead.
#pragma once

#include <cstddef>

namespace google {
namespace protobuf {
class MessageLite;
}  // namespace protobuf
}  // namespace google

namespace caffe {

// Levels of nested messages (skipped groups included) allowed below the
// top-level message.
constexpr int kWireRecursionLimit = 64;
// Largest input accepted by default: 1 GiB. Readers of model entries warn
// from kWireWarningBytes on; the parse itself stays silent.
constexpr size_t kWireTotalBytesLimit = size_t{1} << 30;
constexpr size_t kWireWarningBytes = size_t{512} << 20;

// Checks once per process that the protobuf runtime matches the headers the
// schema was compiled with (fatal in the runtime when it does not). Runs from
// this unit's static initialiser; calling it again is cheap.
void InitSchema();

// Checked parse: clears `message`, decodes `size` bytes at `data` into it and
// then requires every required field in the message tree. A 0 tag or a stray
// end-group tag at the top level ends the message successfully and leaves the
// rest of the input unread; inside a nested message either one fails.
// Returns false on malformed input, a missing required field, a null
// `message`, a null `data` with a non-zero size, or more than
// `total_bytes_limit` bytes. On malformed input the message holds whatever
// was decoded before the error; over the limit it is left cleared.
bool ParseWireMessage(const void* data, size_t size,
                      google::protobuf::MessageLite* message,
                      size_t total_bytes_limit = kWireTotalBytesLimit);

// As ParseWireMessage, without the required-field check.
bool ParseWireMessagePartial(const void* data, size_t size,
                             google::protobuf::MessageLite* message,
                             size_t total_bytes_limit = kWireTotalBytesLimit);

}  // namespace caffe
