#include "parse_member.h"

#include <cstdio>

#include "caffe/proto/wire_parse.h"

namespace protector {

bool ParseMessage(ModelResource& member, google::protobuf::MessageLite* message) {
  const uint64_t size = member.Size();
  if (size > caffe::kWireTotalBytesLimit) return false;
  if (size >= caffe::kWireWarningBytes) {
    std::fprintf(stderr, "[sdk_model] parsing a %llu-byte member \"%s\"\n",
                 static_cast<unsigned long long>(size), member.name().c_str());
  }
  return caffe::ParseWireMessage(member.Data(), static_cast<size_t>(size), message);
}

}  // namespace protector
