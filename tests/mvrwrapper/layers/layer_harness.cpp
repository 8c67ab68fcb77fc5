/*
 * Builds a single CPU layer parameter from a LayerSpec, feeds it settings through the text or the
 * message reader, and records what came of it: status, top shapes and weight count. A check_error
 * ends shapeLayer early but still hands back the partly built layer, so callers look at status
 * before weights and tops. TextNet instead loads, initialises and prepares a whole net, after
 * which values go in and out by tensor name around forward().
 */
#include "layer_harness.h"

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/x86_arm/cpumodel.h"
#include "net_test_util.h"

namespace mvr_test {

using namespace hpc::mvrwrapper;

// The body runs before the members are destroyed, so param goes first, then the tensors it points
// to, and the model last.
ShapedLayer::~ShapedLayer() {
  delete param;
  for (ModelTensor* t : tensors) delete t;
}

std::string nchwText(const Nchw& d) {
  return std::to_string(d[0]) + "x" + std::to_string(d[1]) + "x" + std::to_string(d[2]) + "x" + std::to_string(d[3]);
}

std::unique_ptr<ShapedLayer> shapeLayer(const LayerSpec& spec, Reader reader) {
  auto out = std::make_unique<ShapedLayer>();
  NetModelOptions options;
  options.dataType = spec.dataType;
  out->model.reset(BackendRegistry::create(options));
  auto* cpu = dynamic_cast<X86ARMModel*>(out->model.get());
  if (cpu == nullptr) {
    ADD_FAILURE() << "no CPU backend";
    return out;
  }
  out->param = cpu->createLayerParameter(spec.type, -1);
  if (out->param == nullptr) {
    ADD_FAILURE() << "type not registered: " << spec.type;
    return out;
  }
  out->param->model = cpu;
  out->param->name = "under_test";
  out->param->type = spec.type;
  for (size_t i = 0; i < spec.bottoms.size(); ++i) {
    auto* t = new ModelTensor("b" + std::to_string(i));
    const Nchw& d = spec.bottoms[i];
    // ModelTensor takes dims width first, so the NCHW array is passed backwards; the tops are
    // turned back the same way at the end.
    t->setShape(spec.dataType, d[3], d[2], d[1], d[0]);
    out->tensors.push_back(t);
    out->param->bottoms.push_back(t);
  }
  for (size_t i = 0; i < spec.tops; ++i) {
    // The shared tensor is already in tensors as a bottom; pushing it again would delete it twice.
    if (i == 0 && spec.inPlace) {
      out->param->tops.push_back(out->param->bottoms[0]);
      continue;
    }
    auto* t = new ModelTensor("t" + std::to_string(i));
    t->setShape(spec.dataType, 1, 1, 1, 1);
    out->tensors.push_back(t);
    out->param->tops.push_back(t);
  }
  try {
    out->param->allocWeights();
    if (reader == Reader::Text) {
      auto parsed = parseText(spec.text);
      out->param->readFromText(parsed->node());
    } else {
      caffe::LayerParameter layer;
      layer.set_name("under_test");
      layer.set_type(spec.type);
      for (size_t i = 0; i < spec.bottoms.size(); ++i) layer.add_bottom("b" + std::to_string(i));
      if (spec.message) spec.message(layer);
      out->param->readFromMessage(layer);
    }
    out->param->inferShapes();
    // This is a count of values: a BatchNorm over 16 channels gives 33.
    out->weights = out->param->weightByteSize();
  } catch (const check_error& e) {
    out->status = e.status();
    return out;
  }
  for (ModelTensor* t : out->param->tops) out->tops.push_back({t->dim(3), t->dim(2), t->dim(1), t->dim(0)});
  return out;
}

TextNet::TextNet(const std::string& text, const WeightMap& weights, int dataType) {
  model = loadText(text, weights, X86_ARM, dataType);
  ok_ = model != nullptr && net.init(*model) && net.prepare();
}

void TextNet::set(const std::string& name, const std::vector<float>& values) {
  NamedTensor* t = net.getTensorByName(name);
  ASSERT_NE(nullptr, t) << name;
  ASSERT_EQ(values.size(), t->elementCount()) << name;
  t->setFloatMemoryData(values.data());
}

std::vector<float> TextNet::get(const std::string& name) {
  NamedTensor* t = net.getTensorByName(name);
  if (t == nullptr) {
    ADD_FAILURE() << name;
    return {};
  }
  std::vector<float> v(t->elementCount());
  t->getFloatMemoryData(v.data());
  return v;
}

}  // namespace mvr_test
