// dz_weight_compressor: rewrites a network weights message ("model.bin")
// with every blob compressed where that makes it smaller, printing one
// report line per blob to standard error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "caffe/proto/caffe.pb.h"
#include "caffe/proto/wire_parse.h"
#include "weight_formats.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dz_weight_compressor <in model.bin> <out model.bin> "
               "[fraction bits 1-23, default 23] [exponent bits 1-8, default 8]\n");
  return 2;
}

bool ParseWidth(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) return Usage();
  int fraction = 23, exponent = 8;
  if (argc > 3 && !ParseWidth(argv[3], 1, 23, fraction)) return Usage();
  if (argc > 4 && !ParseWidth(argv[4], 1, 8, exponent)) return Usage();

  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  caffe::NetParameter net;
  if (!caffe::ParseWireMessagePartial(bytes.data(), bytes.size(), &net)) {
    std::fprintf(stderr, "%s is not a network weights message\n", argv[1]);
    return 1;
  }
  protector::CompressNetBlobs(net, fraction, exponent, std::cerr);
  std::string out_bytes;
  if (!net.SerializeToString(&out_bytes)) {
    std::fprintf(stderr, "cannot serialise the compressed message\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(out_bytes.data(), static_cast<std::streamsize>(out_bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
