// Arbitrary bytes as a compact weights payload for a structure of three
// layers (one "BN" layer among them).
#include <cstddef>
#include <cstdint>

#include "caffe/proto/caffe.pb.h"
#include "weight_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  caffe::NetParameter net;
  for (const char* type : {"Convolution", "ZBN", "InnerProduct"}) net.add_layer()->set_type(type);
  protector::DecodeCompactWeights(net, data, size);
  return 0;
}
