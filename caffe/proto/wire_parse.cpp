#include "caffe/proto/wire_parse.h"

#include <climits>
#include <cstdint>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>
#include <google/protobuf/stubs/common.h>

namespace caffe {

void InitSchema() {
  // The default instances of the generated classes are constant-initialised
  // by protobuf 3.21; only the version check is left to run.
  static const bool checked = [] {
    // GOOGLE_PROTOBUF_VERIFY_VERSION, naming the schema rather than this file
    // in the runtime's fatal message.
    google::protobuf::internal::VerifyVersion(GOOGLE_PROTOBUF_VERSION,
                                              GOOGLE_PROTOBUF_MIN_LIBRARY_VERSION,
                                              "caffe/proto/caffe.pb");
    return true;
  }();
  (void)checked;
}

namespace {

// Load-time initialisation, so that no caller can see the schema unchecked.
const bool kSchemaInitialised = (InitSchema(), true);

enum class RequiredFields { kCheck, kIgnore };

bool Parse(const void* data, size_t size, google::protobuf::MessageLite* message,
           size_t total_bytes_limit, RequiredFields required) {
  (void)kSchemaInitialised;
  InitSchema();
  if (message == nullptr || (data == nullptr && size != 0)) return false;
  // CodedInputStream counts in int; anything beyond that is over any limit
  // we would accept anyway.
  const size_t limit = total_bytes_limit < size_t{INT_MAX} ? total_bytes_limit
                                                           : size_t{INT_MAX};
  if (size > limit) {
    message->Clear();
    return false;
  }
  static const uint8_t kEmpty = 0;
  const auto* bytes = size != 0 ? static_cast<const uint8_t*>(data) : &kEmpty;
  google::protobuf::io::CodedInputStream stream(bytes, static_cast<int>(size));
  stream.SetTotalBytesLimit(static_cast<int>(limit));
  stream.SetRecursionLimit(kWireRecursionLimit);
  if (required == RequiredFields::kCheck) {
    return message->ParseFromCodedStream(&stream);
  }
  return message->ParsePartialFromCodedStream(&stream);
}

}  // namespace

bool ParseWireMessage(const void* data, size_t size,
                      google::protobuf::MessageLite* message,
                      size_t total_bytes_limit) {
  return Parse(data, size, message, total_bytes_limit, RequiredFields::kCheck);
}

bool ParseWireMessagePartial(const void* data, size_t size,
                             google::protobuf::MessageLite* message,
                             size_t total_bytes_limit) {
  return Parse(data, size, message, total_bytes_limit, RequiredFields::kIgnore);
}

}  // namespace caffe
