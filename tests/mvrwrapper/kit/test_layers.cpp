/*
 * Supplies small layer types whose results are easy to predict, and a test device that serves them
 * to a net. A parameter object checks its tensor counts and infers shapes, the layer checks sizes
 * and makes an executor, and the executor does the arithmetic on raw pointers taken at that
 * moment. Two process-wide logs record which recording and proposal layers ran and which had an
 * executor made or refreshed. registerTestLayers must run before a net uses any of this.
 */
#include "test_layers.h"

#include <cstring>
#include <mutex>

#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/x86_arm/algorithm_settings.h"
#include "mvrwrapper/x86_arm/cpumodel.h"
#include "mvrwrapper/x86_arm/layer_creator_registry.h"

namespace mvr_test {

using namespace hpc::mvrwrapper;

// Shared by all proposal layers and read at each forward, so a test can change it between runs and
// should put it back.
size_t gProposalRows = kProposalBound;

std::vector<std::string>& runLog() {
  static std::vector<std::string> log;
  return log;
}

std::vector<std::string>& executorLog() {
  static std::vector<std::string> log;
  return log;
}

// count must be set before this is called, since it decides how much is read from data.
// Half-precision weights go to halves as raw 2-byte values and leave floats as it was.
void WeightedParameter::setWeights(const void* data) {
  ++setWeightsCalls;
  if (dataType() == FLOAT16) {
    halves.resize(count);
    std::memcpy(halves.data(), data, count * 2);
  } else {
    floats.assign(static_cast<const float*>(data), static_cast<const float*>(data) + count);
  }
}

namespace {

float* dataOf(Tensor* t) { return static_cast<float*>(t->getDataPtr()); }

// The test types validate their tensors as real layers do: a description
// with the wrong number of bottoms or tops, or mismatched sizes, fails with
// a kernel status instead of reaching a missing tensor.
void require(bool ok, int status) {
  if (!ok) throwCheckError("tests/test_layers", __LINE__, status);
}

void requireCounts(const std::vector<ModelTensor*>& bottoms, size_t nBottoms,
                   const std::vector<ModelTensor*>& tops) {
  require(bottoms.size() == nBottoms && tops.size() == 1, MVR_INVALID_ARGUMENTS);
}

// Every bottom holds at least as many floats as the top.
void requireSizes(const Layer& layer) {
  for (const Tensor* b : layer.bottoms)
    require(b->dataType() == FLOAT32 && b->elementCount() >= layer.tops[0]->elementCount(),
            MVR_MISMATCHED_DIMENSIONS);
  require(layer.tops[0]->dataType() == FLOAT32, MVR_INVALID_ARGUMENTS);
}

// Executors keep the pointers they were made with; createExecutor refreshes
// them, as the engine's own layers do.
class PointerExecutor : public Executor {
 public:
  std::vector<float*> in;
  float* out = nullptr;
  size_t n = 0;
};

template <typename Exec>
Executor* refreshPointers(Layer& layer, Executor* existing) {
  // The cast is unchecked: an existing executor must have been made by the same layer type.
  Exec* e = existing != nullptr ? static_cast<Exec*>(existing) : new Exec();
  // Without clearing, a refresh would append the new pointers behind the old ones and forward
  // would go on using those.
  e->in.clear();
  for (Tensor* b : layer.bottoms) e->in.push_back(dataOf(b));
  e->out = layer.tops.empty() ? nullptr : dataOf(layer.tops[0]);
  e->n = layer.tops.empty() ? 0 : layer.tops[0]->elementCount();
  return e;
}

// Per-channel y = x * scale[c] + bias[c]; weights are C scales then C biases.
class ScaleBiasParameter : public WeightedParameter {
 public:
  void inferShapes() override {
    requireCounts(bottoms, 1, tops);
    LayerParameter::inferShapes();
    // One scale and one bias per channel; setWeights relies on this number.
    count = 2 * bottoms[0]->dim(2);
  }
  void readFromText(PrototxtNode) override {}
};

class ScaleBiasExecutor : public PointerExecutor {
 public:
  void forward() override {
    const size_t plane = width * height;
    for (size_t i = 0; i < n; ++i) {
      // The modulo restarts the channels for each batch item. With a 2 x 2 plane and 3 channels, i
      // = 13 gives 13 / 4 = 3 and 3 % 3 = 0, the first channel of the second item.
      const size_t c = (i / plane) % channels;
      out[i] = in[0][i] * weights[c] + weights[channels + c];
    }
  }
  const float* weights = nullptr;
  size_t width = 0, height = 0, channels = 0;
};

class ScaleBiasLayer : public Layer {
 public:
  void check() override {
    requireSizes(*this);
    // Also fails when no weights were set or when they came as half precision, since floats is
    // then still empty.
    require(static_cast<WeightedParameter*>(param)->floats.size() == 2 * bottoms[0]->dim(2),
            MVR_MISMATCHED_DIMENSIONS);
  }
  Executor* createExecutor(Executor* existing) override {
    auto* e = static_cast<ScaleBiasExecutor*>(refreshPointers<ScaleBiasExecutor>(*this, existing));
    // Points into the parameter's vector, which setWeights may reallocate; the executor has to be
    // refreshed after new weights.
    e->weights = static_cast<WeightedParameter*>(param)->floats.data();
    e->width = bottoms[0]->dim(0);
    e->height = bottoms[0]->dim(1);
    e->channels = bottoms[0]->dim(2);
    return e;
  }
};

class AddExecutor : public PointerExecutor {
 public:
  void forward() override {
    for (size_t i = 0; i < n; ++i) out[i] = in[0][i] + in[1][i];
  }
};

class AddParameter : public LayerParameter {
 public:
  void inferShapes() override {
    requireCounts(bottoms, 2, tops);
    LayerParameter::inferShapes();
  }
};

class AddLayer : public Layer {
 public:
  void check() override { requireSizes(*this); }
  Executor* createExecutor(Executor* existing) override {
    return refreshPointers<AddExecutor>(*this, existing);
  }
};

// A view: the top reads and writes the bottom's memory, flattened per batch.
void flattenShape(const Tensor& bottom, Tensor& top) {
  top.copyShapeFrom(bottom);
  // Width, height and channels fold into the first dimension and the batch stays: 4 x 3 x 2 x 5
  // becomes 24 x 1 x 1 x 5.
  top.reshape(bottom.dim(0) * bottom.dim(1) * bottom.dim(2), 1, 1, bottom.dim(3));
}

class FlattenParameter : public LayerParameter {
 public:
  void inferShapes() override {
    requireCounts(bottoms, 1, tops);
    flattenShape(*bottoms[0], *tops[0]);
  }
};

class FlattenLayer : public Layer {
 public:
  void bindData() override {
    // The top takes the bottom's Memory but not its ownership flag, so the bottom remains the
    // owner. The other flags carry over. No executor is needed, as there is nothing to compute.
    tops[0]->setMemory(bottoms[0]->getMemory(), bottoms[0]->getFlags() & ~uint32_t{MT_OwnsMemory});
  }
  void reshape() override { flattenShape(*bottoms[0], *tops[0]); }
};

class RecordExecutor : public PointerExecutor {
 public:
  void forward() override {
    runLog().push_back(name);
    // Only the first bottom is copied; further ones serve to make the layer depend on others.
    for (size_t i = 0; i < n; ++i) out[i] = in[0][i];
  }
  std::string name;
};

class RecordParameter : public LayerParameter {
 public:
  void inferShapes() override {
    require(!bottoms.empty() && tops.size() == 1, MVR_INVALID_ARGUMENTS);
    LayerParameter::inferShapes();
  }
};

class RecordLayer : public Layer {
 public:
  void check() override {
    require(bottoms[0]->dataType() == FLOAT32 && bottoms[0]->elementCount() >= tops[0]->elementCount(),
            MVR_MISMATCHED_DIMENSIONS);
  }
  Executor* createExecutor(Executor* existing) override {
    auto* e = static_cast<RecordExecutor*>(refreshPointers<RecordExecutor>(*this, existing));
    e->name = param->name;
    // Logged for a refresh as well as for a new executor, so repeated names show how often the net
    // asked.
    executorLog().push_back(param->name);
    return e;
  }
};

// Counted weights: "count" in the text form.
class WeightsParameter : public WeightedParameter {
 public:
  void readFromText(PrototxtNode layer) override {
    unsigned n = 0;
    layer.getUInt("count", n);
    count = n;
  }
};

// The fake proposal layer: shaped for its bound, it writes up to the bound
// and reports gProposalRows rows (more than the bound plays a faulty layer).
class ProposalParameter : public LayerParameter {
 public:
  void inferShapes() override {
    require(tops.size() == 1, MVR_INVALID_ARGUMENTS);
    tops[0]->setShape(FLOAT32, 1, 1, 5, kProposalBound);
  }
};

class ProposalExecutor : public Executor {
 public:
  void forward() override {
    runLog().push_back(layer->param->name);
    // Writing stops at the bound the top was shaped for, even when more rows are reported below.
    const size_t written = gProposalRows < kProposalBound ? gProposalRows : kProposalBound;
    float* out = dataOf(layer->tops[0]);
    for (size_t r = 0; r < written; ++r) {
      const float v = static_cast<float>(r);
      // Row 2 is 0, 2, 2, 3, 3, so each row can be told from its neighbours.
      const float row[5] = {0.0f, v, v, v + 1.0f, v + 1.0f};
      std::memcpy(out + 5 * r, row, sizeof(row));
    }
    // Changes the top's shape during the run, so later layers see the row count of this run. It
    // may exceed what was written.
    layer->tops[0]->reshape(1, 1, 5, gProposalRows);
  }
  Layer* layer = nullptr;
};

class ProposalLayer : public Layer {
 public:
  // Brings back the full bound after a forward has reported fewer rows.
  void reshape() override { tops[0]->setShape(FLOAT32, 1, 1, 5, kProposalBound); }
  Executor* createExecutor(Executor* existing) override {
    auto* e = existing != nullptr ? static_cast<ProposalExecutor*>(existing) : new ProposalExecutor();
    // The executor reads name and top through this pointer at each run, so the layer must outlive
    // it.
    e->layer = this;
    ++refreshes;
    executorLog().push_back(param->name);
    return e;
  }
  int refreshes = 0;
};

// A plain function per type, whose address can be handed to the registry as a creator.
template <typename T, typename Base>
Base* make() {
  return new T();
}

}  // namespace

namespace {

// The CPU model plus the fake proposal and convolution-like types.
class TestBackendModel : public X86ARMModel {
 public:
  using X86ARMModel::X86ARMModel;
  Layer* createLayer(const std::string& type, int version) override {
    if (type == "RpnProposal") return new ProposalLayer();
    // The bare Layer is enough for these types, whose substance lies in their parameter objects
    // below.
    if (type == "Convolution" || type == "InnerProduct" || type == "ReflectionPadConvolution")
      return new Layer();
    return X86ARMModel::createLayer(type, version);
  }
  LayerParameter* createLayerParameter(const std::string& type, int version) override {
    LayerParameter* p = nullptr;
    if (type == "RpnProposal") p = new ProposalParameter();
    else if (type == "Convolution" || type == "ReflectionPadConvolution")
      p = new TestConvolutionParameter();
    else if (type == "InnerProduct") p = new TestInnerProductParameter();
    else return X86ARMModel::createLayerParameter(type, version);
    // Parameters made here need the model's kernel context set by hand; those from the base class
    // have already returned above.
    p->context = kernelContext;
    return p;
  }
};

void registerAll() {
  LayerCreatorRegistry& r = getLayerCreatorRegistry();
  registerLayerCreator(r, "Test.ScaleBias", make<ScaleBiasLayer, Layer>,
                       make<ScaleBiasParameter, LayerParameter>, 0);
  registerLayerCreator(r, "Test.Add", make<AddLayer, Layer>, make<AddParameter, LayerParameter>, 0);
  registerLayerCreator(r, "Test.Flatten", make<FlattenLayer, Layer>,
                       make<FlattenParameter, LayerParameter>, 0);
  registerLayerCreator(r, "Test.Record", make<RecordLayer, Layer>, make<RecordParameter, LayerParameter>, 0);
  registerLayerCreator(r, "Test.Weights", make<Layer, Layer>, make<WeightsParameter, LayerParameter>, 0);
  // A type that has a parameter set but no layer.
  registerLayerCreator(r, "Test.NoLayer", nullptr, make<LayerParameter, LayerParameter>, 0);
  // The proposal and convolution types are not put in the registry by this function. They come
  // from TestBackendModel, which a net gets by choosing this device.
  BackendRegistry::registerBackend(kTestDevice, [](const NetModelOptions& o) -> NetModelImpl* {
    return new TestBackendModel(o);
  });
}

}  // namespace

void registerTestLayers() {
  // Any number of tests may call this, from several threads too; the registration runs once per
  // process.
  static std::once_flag once;
  std::call_once(once, registerAll);
}

}  // namespace mvr_test
