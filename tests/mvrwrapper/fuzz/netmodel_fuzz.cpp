// Arbitrary bytes as a network description, through the whole calling
// order: load, init, prepare, forward. The first byte picks the form: even,
// a text description (weights for the test types named "w<N>" come from a
// fixed map); odd, a structure message of the next byte's length scaled by
// 16 bytes followed by a weights message. Kernel statuses during forward are
// allowed; crashes, leaks and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "caffe/proto/caffe.pb.h"
#include "caffe/proto/wire_parse.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "test_layers.h"

using namespace hpc::mvrwrapper;

namespace {

// Nets whose tensors would need more than this are loaded but not run.
constexpr size_t kMaxTensorBytes = size_t{1} << 22;

void run(NetModel& model) {
  if (model.impl() == nullptr) return;
  for (ModelTensor* t : model.impl()->tensors)
    if (t->byteSize() > kMaxTensorBytes) return;
  Net net;
  if (!net.init(model) || !net.prepare()) return;
  for (NamedTensor* input : net.getInputTensors()) input->zeroMemory();
  try {
    net.forward();
  } catch (const check_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  mvr_test::registerTestLayers();
  NetModelOptions options;
  options.device = (data[0] & 2) != 0 ? mvr_test::kTestDevice : X86_ARM;
  NetModel model(options);
  if ((data[0] & 1) == 0) {
    MemoryInputStream text(data + 1, size - 1);
    PrototxtMap description;
    if (!parsePrototxt(description, text)) return 0;
    WeightMap weights;
    for (size_t n = 0; n < 8; ++n) weights["w" + std::to_string(n)] = std::vector<float>(n, 0.5f);
    if (!model.loadFromText(PrototxtNode(&description), weights)) return 0;
  } else {
    const size_t split = std::min(size - 2, size_t{data[1]} * 16);
    caffe::NetParameter structure, weights;
    if (!caffe::ParseWireMessage(data + 2, split, &structure)) return 0;
    if (!caffe::ParseWireMessage(data + 2 + split, size - 2 - split, &weights)) return 0;
    if (!model.loadFromProtobuf(structure, weights)) return 0;
  }
  run(model);
  return 0;
}
