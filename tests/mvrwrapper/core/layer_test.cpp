// Base behaviour of layers, layer parameters, executors and the model base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/netmodel_impl.h"
#include "test_memory.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::TestMemory;

// Smallest concrete model for these tests: it notes the kind of every memory asked of it, in
// order, and hands out counted TestMemory objects.
class TestModel : public NetModelImpl {
 public:
  explicit TestModel(const NetModelOptions& options) : NetModelImpl(options) {}
  // Releasing here, not in the base destructor, means that kinds still exists and virtual calls
  // still reach this class while layers and tensors are taken down.
  ~TestModel() override { release(); }
  Memory* createMemory(int kind) override {
    kinds.push_back(kind);
    return new TestMemory();
  }
  Layer* createLayer(const std::string&, int) override { return new Layer(); }
  LayerParameter* createLayerParameter(const std::string&, int) override { return new LayerParameter(); }
  std::vector<int> kinds;
};

NetModelOptions options(int type, int order) {
  NetModelOptions o;
  o.dataType = type;
  o.dataOrder = order;
  return o;
}

TEST(LayerBase, ReshapeCopiesShapeNotQuantisation) {
  Tensor bottom, top;
  // 4 * 3 * 2 * 1 = 24 elements, the count expected of the top after reshape. The two
  // quantisations are chosen to differ in each field, so a copied one cannot go unnoticed: 0.5 *
  // (0 - 5) = -2.5 against 2 * (0 - 1) = -2.
  bottom.setShape(UINT8, 4, 3, 2, 1);
  bottom.setQuantParam(5, 0.5f, -2.5f, 125.0f);
  top.setQuantParam(1, 2.0f, -2.0f, 508.0f);
  Layer layer;
  layer.bottoms = {&bottom};
  layer.tops = {&top};
  layer.reshape();
  EXPECT_EQ(UINT8, top.dataType());
  EXPECT_EQ(24u, top.elementCount());
  EXPECT_EQ(1, top.desc.quant.zero_point);
  EXPECT_EQ(2.0f, top.desc.quant.scale);

  // In place: unchanged.
  layer.tops = {&bottom};
  layer.reshape();
  EXPECT_EQ(24u, bottom.elementCount());
  EXPECT_EQ(5, bottom.desc.quant.zero_point);

  // Without a bottom or a top: nothing.
  Layer lonely;
  lonely.reshape();
  lonely.tops = {&top};
  lonely.reshape();
  EXPECT_EQ(24u, top.elementCount());
  lonely.tops.clear();
  lonely.bottoms = {&bottom};
  lonely.reshape();
}

TEST(LayerBase, ExecutorCreatedOnceAndNoWorkspace) {
  Layer layer;
  EXPECT_EQ(0u, layer.workspaceSize);
  EXPECT_EQ(nullptr, layer.workspace);
  EXPECT_EQ(nullptr, layer.param);
  // The base versions of these hooks have to work without a parameter set, since param is still
  // null here.
  layer.bindData();
  layer.check();
  EXPECT_EQ(0u, layer.workspaceSize);
  Executor* first = layer.createExecutor(nullptr);
  ASSERT_NE(nullptr, first);
  // Given an existing executor, the layer returns that same one, so there is a single object and a
  // single delete. Only a null argument makes a new one, owned by the caller.
  EXPECT_EQ(first, layer.createExecutor(first));
  first->forward();
  delete first;
  EXPECT_EQ(nullptr, layer.createMemory(0));  // no parameter, no model
}

TEST(LayerParameterBase, DefaultsAndInferShapes) {
  TestModel model(options(FLOAT16, ORDER_PLANAR));
  LayerParameter parameter;
  parameter.model = &model;
  EXPECT_EQ(FLOAT16, parameter.dataType());
  EXPECT_EQ(ORDER_PLANAR, parameter.dataOrder());
  EXPECT_EQ(0u, parameter.weightByteSize());
  EXPECT_EQ(0u, parameter.workspaceSize());
  EXPECT_EQ("none", parameter.algorithmText());
  // The base class has no use for extra values and drops them, so reading them back gives an empty
  // list.
  parameter.setAuxValues({1, 2, 3});
  EXPECT_TRUE(parameter.auxValues().empty());
  parameter.allocWeights();
  parameter.readFromText(PrototxtNode());
  parameter.setWeights(nullptr);
  parameter.prepare();

  ModelTensor in("in"), out("out");
  in.setShape(FLOAT16, 8, 8, 3, 1);
  in.setQuantParam(4, 1.0f, -4.0f, 251.0f);
  parameter.bottoms = {&in};
  parameter.tops = {&out};
  parameter.inferShapes();
  // 8 * 8 * 3 = 192 elements. Shape and type go from bottom to top, while the zero point 4 of the
  // bottom stays behind.
  EXPECT_EQ(192u, out.elementCount());
  EXPECT_EQ(FLOAT16, out.dataType());
  EXPECT_EQ(0, out.desc.quant.zero_point);
  parameter.tops = {&in};
  parameter.inferShapes();
  EXPECT_EQ(192u, in.elementCount());
  parameter.bottoms.clear();
  parameter.inferShapes();
  LayerParameter noTop;
  noTop.bottoms = {&in};
  noTop.inferShapes();  // nothing to shape

  // Without a model there is nowhere to take a data type from, and the answer is 0.
  LayerParameter orphan;
  EXPECT_EQ(0, orphan.dataType());
  orphan.inferShapes();
}

TEST(LayerParameterBase, WeightTensorTakesModelTypeAndOwnedMemory) {
  const int before = TestMemory::live();
  {
    TestModel model(options(UINT8, ORDER_BLOCK4));
    LayerParameter parameter;
    parameter.model = &model;
    Tensor weight;
    // 3 * 3 * 2 * 4 = 72 elements at four bytes each, until allocWeightTensor switches to UINT8
    // and the plain size becomes 72 bytes. Blocks of four pad the 2 channels to 4, so the stored
    // size is 3 * 3 * 4 * 4 = 144.
    weight.setShape(FLOAT32, 3, 3, 2, 4);  // a shape set early gets the new byte size
    parameter.allocWeightTensor(weight);
    EXPECT_EQ(UINT8, weight.dataType());
    EXPECT_EQ(ORDER_BLOCK4, weight.dataOrder());
    EXPECT_EQ(72u, weight.desc.bytes);
    EXPECT_EQ(144u, weight.byteSize());
    // The tensor owns the memory it was given and frees it when it goes out of scope, which the
    // live count after the block relies on.
    EXPECT_EQ(uint32_t{MT_OwnsMemory}, weight.getFlags());
    ASSERT_NE(nullptr, weight.getMemory());
    EXPECT_EQ(std::vector<int>{1}, model.kinds);
    EXPECT_EQ(before + 1, TestMemory::live());
    weight.allocMemory();
    EXPECT_EQ(144u, weight.getMemory()->capacity());

    // Type, order and memory can be set before there is a shape; the later reshape computes its
    // sizes from them.
    Tensor shapeless;
    parameter.allocWeightTensor(shapeless);
    EXPECT_EQ(UINT8, shapeless.dataType());
    shapeless.reshape(10);
    EXPECT_EQ(10u, shapeless.desc.bytes);
    EXPECT_EQ(40u, shapeless.byteSize());  // one channel padded to four

    Layer layer;
    layer.param = &parameter;
    // The request travels from the layer through its parameter set to the model. The result
    // belongs to the caller, unlike the two weight memories.
    Memory* scratch = layer.createMemory(0);
    ASSERT_NE(nullptr, scratch);
    EXPECT_EQ((std::vector<int>{1, 1, 0}), model.kinds);
    delete scratch;
  }
  EXPECT_EQ(before, TestMemory::live());
}

TEST(NetModelImplBase, InputShapesByNameThenIndexAndRelease) {
  TestModel model(options(FLOAT32, ORDER_PLANAR));
  EXPECT_EQ(2, model.algorithmMode);
  EXPECT_EQ(-1, model.presetAlgorithm);
  EXPECT_EQ(1, model.releaseLoadedWeights);
  EXPECT_EQ("", model.getAlgorithmString());
  for (const char* name : {"a", "b", "c"}) {
    ModelTensor* t = new ModelTensor(name);
    t->setShape(FLOAT32, 2, 2, 1, 1);
    // tensors owns the objects and inputs only points at the same ones, so release may delete each
    // just once.
    model.tensors.push_back(t);
    model.inputs.push_back(t);
  }
  model.inputShapesByName["b"] = {5, 6, 7, 1};
  model.inputShapesByIndex[1] = {9, 9, 9, 9};  // b is taken by name first
  model.inputShapesByIndex[2] = {3, 4, 1, 2};
  // "a" has no entry and keeps 2 * 2 = 4 elements, "b" takes 5 * 6 * 7 = 210 by name although
  // index 1 has a shape too, and "c" takes 3 * 4 * 1 * 2 = 24 by index.
  model.applyInputShapes();
  EXPECT_EQ(4u, model.inputs[0]->elementCount());
  EXPECT_EQ(210u, model.inputs[1]->elementCount());
  EXPECT_EQ(24u, model.inputs[2]->elementCount());
  EXPECT_EQ(FLOAT32, model.inputs[2]->dataType());

  // The model takes over the parameter set and the top made here; nothing else deletes them.
  model.layers.push_back(model.createLayerParameter("any", 0));
  model.layers[0]->bottoms = {model.inputs[1]};
  ModelTensor* top = new ModelTensor("top");
  model.tensors.push_back(top);
  model.layers[0]->tops = {top};
  model.inferAllShapes();
  EXPECT_EQ(210u, top->elementCount());
  model.prepareAll();

  // The destructor calls release again, so it must also work on a model that is already empty.
  model.release();
  EXPECT_TRUE(model.layers.empty());
  EXPECT_TRUE(model.tensors.empty());
  EXPECT_TRUE(model.inputs.empty());
  EXPECT_TRUE(model.outputs.empty());
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
