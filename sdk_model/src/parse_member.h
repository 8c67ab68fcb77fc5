// Parses a protocol message in place from the bytes of a package member.
#pragma once

#include "model_resource.h"

namespace google {
namespace protobuf {
class MessageLite;
}  // namespace protobuf
}  // namespace google

namespace protector {

// Whole member, 1 GiB limit, every required field present. Members of
// 512 MiB and more are parsed with a warning line.
bool ParseMessage(ModelResource& member, google::protobuf::MessageLite* message);
// The same without the required-field check.
bool ParseMessagePartial(ModelResource& member, google::protobuf::MessageLite* message);

}  // namespace protector
