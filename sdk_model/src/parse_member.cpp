#include "parse_member.h"

#include <cstdio>

#include "caffe/proto/wire_parse.h"

namespace protector {

namespace {

bool Parse(ModelResource& member, google::protobuf::MessageLite* message, bool partial) {
  const uint64_t size = member.Size();
  if (size > caffe::kWireTotalBytesLimit) return false;
  if (size >= caffe::kWireWarningBytes) {
    std::fprintf(stderr, "[sdk_model] parsing a %llu-byte member \"%s\"\n",
                 static_cast<unsigned long long>(size), member.name().c_str());
  }
  return partial ? caffe::ParseWireMessagePartial(member.Data(), static_cast<size_t>(size), message)
                 : caffe::ParseWireMessage(member.Data(), static_cast<size_t>(size), message);
}

}  // namespace

bool ParseMessage(ModelResource& member, google::protobuf::MessageLite* message) {
  return Parse(member, message, false);
}

bool ParseMessagePartial(ModelResource& member, google::protobuf::MessageLite* message) {
  return Parse(member, message, true);
}

}  // namespace protector
