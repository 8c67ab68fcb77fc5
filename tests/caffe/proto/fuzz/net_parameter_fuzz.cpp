// Feeds arbitrary bytes to the network parse the model loader uses. Whatever
// parses must size, write and parse again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "caffe/proto/caffe.pb.h"
#include "caffe/proto/wire_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  caffe::NetParameter net;
  const bool checked = caffe::ParseWireMessage(data, size, &net);
  if (!caffe::ParseWireMessagePartial(data, size, &net)) {
    if (checked) std::abort();  // a checked parse cannot be more lenient
    return 0;
  }
  if (checked != net.IsInitialized()) std::abort();

  const std::string bytes = net.SerializePartialAsString();
  if (bytes.size() != net.ByteSizeLong()) std::abort();
  caffe::NetParameter again;
  if (!caffe::ParseWireMessagePartial(bytes.data(), bytes.size(), &again)) std::abort();
  if (again.SerializePartialAsString() != bytes) std::abort();

  caffe::NetParameter copy;
  copy.CopyFrom(net);
  copy.MergeFrom(again);
  if (copy.layer_size() != 2 * net.layer_size()) std::abort();
  return 0;
}
