// CPU backend and quantisation simulator: the load-time tables, memory,
// option normalisation, the layer registry's version rule, quantisation
// settings and the per-convolution algorithm string.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "after_static_destruction.h"
#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/backend_registry.h"
#include "mvrwrapper/hexagon/simmodel.h"
#include "mvrwrapper/x86_arm/cpumemory.h"
#include "mvrwrapper/x86_arm/cpumodel.h"
#include "mvrwrapper/x86_arm/registration.h"
#include "net_test_util.h"

// Lets the failed-allocation tests see a refused block instead of a
// sanitizer report.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::loadText;
using mvr_test::modelOptions;

// A quarter of the address range: more than an allocator can supply, yet far enough below SIZE_MAX
// that adding a few bytes for alignment cannot wrap round to a small request that succeeds.
constexpr size_t kHuge = SIZE_MAX / 4;

// Runs first in a fresh process (CTest starts one per test): nothing has
// made a model yet, so only the load-time registration filled the tables.
TEST(EngineRegistrations, CompleteAtLoad) {
  const auto& backends = BackendRegistry::instance();
  ASSERT_EQ(1u, backends.count(X86_ARM));
  ASSERT_EQ(1u, backends.count(QUAN_SIMULATOR));
  size_t count = 0;
  const LayerTypeRow* rows = cpuLayerTypeTable(count);
  const auto& types = getLayerCreatorRegistry().types();
  size_t engineTypes = 0;
  // Type names starting with the five characters "Test." are left out of the count, so fixtures
  // registered under that prefix cannot upset the comparison with the table.
  for (const auto& entry : types)
    if (entry.first.compare(0, 5, "Test.") != 0) ++engineTypes;
  // Equal sizes together with the row-by-row search below mean that table and registry hold the
  // same types. A type registered outside the table makes engineTypes larger, and a row repeated
  // in the table makes count larger.
  EXPECT_EQ(count, engineTypes);
  for (size_t i = 0; i < count; ++i) {
    const auto it = types.find(rows[i].type);
    ASSERT_NE(types.end(), it) << rows[i].type;
    // at throws where there is no such entry, so a type registered without one fails the test
    // instead of being read past its end.
    EXPECT_EQ(rows[i].layer, it->second.at(0).layer) << rows[i].type;
  }
  std::unique_ptr<NetModelImpl> cpu(BackendRegistry::create(modelOptions(X86_ARM)));
  std::unique_ptr<NetModelImpl> sim(BackendRegistry::create(modelOptions(QUAN_SIMULATOR)));
  // dynamic_cast of a null pointer is null, so this check fails both for a missing backend and for
  // a backend of the wrong class.
  EXPECT_NE(nullptr, dynamic_cast<X86ARMModel*>(cpu.get()));
  EXPECT_NE(nullptr, dynamic_cast<SimulatorModel*>(sim.get()));
  // These device bits have names but no backend: create answers null for them and does not throw.
  for (unsigned device : {2u, 4u, 8u}) EXPECT_EQ(nullptr, BackendRegistry::create(modelOptions(device)));
}

// CPUMemory keeps its block only while the capacity is strictly larger than the request, so 99
// after 100 leaves the pointer alone. A request that fails throws and also gives up the old block,
// so code that catches the exception must reserve again before it writes.
TEST(CPUMemory, ReserveKeepsOnlyALargerBlock) {
  CPUMemory memory;
  memory.reserve(0);
  EXPECT_EQ(nullptr, memory.data());
  EXPECT_EQ(0u, memory.capacity());
  memory.reserve(100);
  void* block = memory.data();
  ASSERT_NE(nullptr, block);
  // The block starts on a 64-byte boundary, which kernels may depend on for aligned access.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
  memory.reserve(99);
  EXPECT_EQ(block, memory.data());
  // Only the capacity is compared here, because an allocator may hand the freed address straight
  // out again and equal pointers would prove nothing.
  memory.reserve(100);  // equal: a new block
  EXPECT_EQ(100u, memory.capacity());
  EXPECT_THROW(memory.reserve(kHuge), insufficient_memory);
  EXPECT_EQ(nullptr, memory.data());
  EXPECT_EQ(0u, memory.capacity());
}

// Differs from CPUMemory in two ways: a request equal to the capacity keeps the block, and a
// failed one returns normally. Callers therefore have to look at data() or capacity() to learn
// that nothing was allocated.
TEST(SimulatorMemory, FailedReserveKeepsCapacityZero) {
  SimulatorMemory memory;
  memory.reserve(100);
  void* block = memory.data();
  memory.reserve(100);
  EXPECT_EQ(block, memory.data());
  memory.reserve(101);
  EXPECT_EQ(101u, memory.capacity());
  memory.reserve(kHuge);  // logged, not thrown
  EXPECT_EQ(nullptr, memory.data());
  EXPECT_EQ(0u, memory.capacity());
  memory.zero(16);  // nothing to write through
}

// The constructor replaces options it cannot use. Types 0 and 111 become FLOAT32 while UINT8,
// FLOAT16 and FLOAT32 are kept, the order ends as planar whichever was asked for, and a thread
// count below 1 becomes 1.
TEST(X86ARMModel, NormalisesOptions) {
  const struct {
    int type, order, threads;
    int wantType;
  } cases[] = {{0, 0, 1, FLOAT32},       {111, 1, 0, FLOAT32}, {UINT8, 1, -3, UINT8},
               {FLOAT16, 0, 1, FLOAT16}, {FLOAT32, 0, 2, FLOAT32}};
  for (const auto& c : cases) {
    NetModelOptions o = modelOptions(X86_ARM, c.type);
    o.dataOrder = c.order;
    o.threadCount = c.threads;
    X86ARMModel model(o);
    EXPECT_EQ(c.wantType, model.options.dataType);
    EXPECT_EQ(ORDER_PLANAR, model.options.dataOrder);
    ASSERT_NE(nullptr, model.kernelContext);
    EXPECT_EQ(c.threads < 1 ? 1 : c.threads, model.kernelContext->threads);
    // The pool exists only from two threads up: counts 1, 0 and -3 all run with one thread and a
    // null static_pool, and 2 gets a pool.
    EXPECT_EQ(c.threads < 2, model.kernelContext->static_pool == nullptr);
    EXPECT_STREQ("x86_arm", X86ARMModel::backendName());
  }
  NetModelOptions tooMany = modelOptions(X86_ARM);
  // Unlike a count below 1, one that is too high is not clamped: the constructor refuses it with
  // check_error.
  tooMany.threadCount = 129;
  // The variable needs its name: X86ARMModel(tooMany) as a statement would declare a new variable
  // called tooMany instead of passing the options to the constructor.
  EXPECT_THROW(X86ARMModel model(tooMany), check_error);
}

// The caller's own work split over the model's threads: each unit once, on
// several threads for a large job; what a range throws comes out of the call
// once every range has ended.
TEST(X86ARMModel, SplitWorkCoversUnitsAndRethrows) {
  for (int threads : {1, 4}) {
    NetModelOptions o = modelOptions(X86_ARM);
    o.threadCount = threads;
    X86ARMModel model(o);
    // The size is given at construction because atomics can be neither copied nor moved, so the
    // vector could not grow later. Its elements start at zero.
    std::vector<std::atomic<int>> seen(4096);
    std::atomic<int> calls{0};
    // Each call receives a half-open range, first included and end excluded, so neighbouring
    // ranges meet without sharing a unit. A gap would leave a 0 in seen and an overlap a 2.
    model.splitWork(4096, 64, [&](int64_t first, int64_t end) {
      calls.fetch_add(1);
      for (int64_t i = first; i < end; ++i) seen[static_cast<size_t>(i)].fetch_add(1);
    });
    for (const std::atomic<int>& v : seen) ASSERT_EQ(1, v.load()) << threads;
    // One thread gets the whole job as a single call; with four threads the 4096 units have to
    // arrive in more than one.
    EXPECT_EQ(threads == 1, calls.load() == 1);
    std::atomic<int> after{0};
    EXPECT_THROW(model.splitWork(4096, 64,
                                 [&](int64_t first, int64_t end) {
                                   // Exactly one range starts at unit 0, so one range throws while
                                   // the others go on and add their sizes to after. The lambda
                                   // holds after by reference, which is why no range may still be
                                   // running when the exception leaves splitWork.
                                   if (first == 0) throw std::runtime_error("first range");
                                   after.fetch_add(static_cast<int>(end - first));
                                 }),
                 std::runtime_error);
    // With one thread the only range is the throwing one and after stays 0, so there is something
    // to count only with several.
    if (threads > 1) {
      EXPECT_GT(after.load(), 0);
    }
    int none = 0;
    model.splitWork(0, 64, [&](int64_t, int64_t) { ++none; });
    EXPECT_EQ(0, none);
  }
}

TEST(SimulatorModel, EightBitAndNoLayers) {
  // FLOAT32 is asked for on purpose: the simulator overrides it with UINT8.
  SimulatorModel model(modelOptions(QUAN_SIMULATOR, FLOAT32));
  EXPECT_EQ(UINT8, model.options.dataType);
  EXPECT_EQ(nullptr, model.createLayerParameter("Convolution", 0));
  EXPECT_EQ(nullptr, model.createLayer("Test.Record", 0));
  EXPECT_EQ("", model.getAlgorithmString());
  // The type is registered before the load, so the refusal below comes from the simulator making
  // no parameter sets and not from an unknown type name.
  mvr_test::registerTestLayers();
  NetModel net(modelOptions(QUAN_SIMULATOR));
  ASSERT_NE(nullptr, net.impl());
  auto parsed = mvr_test::parseText(
      "input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
      "layer { name: \"r\" type: \"Test.Record\" bottom: \"x\" top: \"y\" }");
  EXPECT_FALSE(net.loadFromText(parsed->node(), {}));
}

// Both creators do the same work but are separate functions, so the registry test can tell by
// address which entry a lookup returned.
Layer* newLayer() { return new Layer(); }
Layer* newLayer3() { return new Layer(); }
LayerParameter* newParameter() { return new LayerParameter(); }

// Entries are keyed by type name and version. With versions 0 and 3 registered, asking for 0 gives
// the entry of 0, while 1, which has no entry of its own, gives version 3, as do 3 and
// kLatestLayerVersion.
TEST(LayerCreatorRegistry, VersionRule) {
  LayerCreatorRegistry registry;
  EXPECT_EQ(nullptr, registry.find("A", 0));
  EXPECT_TRUE(registerLayerCreator(registry, "A", newLayer, newParameter, 0));
  EXPECT_TRUE(registerLayerCreator(registry, "A", newLayer3, nullptr, 3));
  // A second registration of the same name and version returns false and changes nothing; the
  // first row of the table below, where 0 still finds newLayer, confirms it.
  EXPECT_FALSE(registerLayerCreator(registry, "A", newLayer3, newParameter, 0));  // first stays
  const struct {
    uint64_t asked;
    LayerCreator found;
  } cases[] = {{0, newLayer}, {1, newLayer3}, {3, newLayer3}, {kLatestLayerVersion, newLayer3}};
  for (const auto& c : cases) EXPECT_EQ(c.found, registry.find("A", c.asked)->layer) << c.asked;
  EXPECT_EQ(nullptr, registry.find("a", 0));  // case matters
  // Version 3 was registered with a null parameter creator, and the registry answers null instead
  // of calling it.
  EXPECT_EQ(nullptr, registry.createLayerParameter("A", 3));
  Layer* layer = nullptr;
  LayerParameter* parameter = nullptr;
  // create fills both pointers with new objects that belong to the caller, hence the two deletes.
  EXPECT_TRUE(registry.create("A", &layer, &parameter, 0));
  EXPECT_NE(nullptr, layer);
  EXPECT_NE(nullptr, parameter);
  delete layer;
  delete parameter;
  EXPECT_FALSE(registry.create("B", &layer, nullptr, 0));

  // The model's parameter sets carry its kernel context.
  mvr_test::registerTestLayers();
  X86ARMModel model(modelOptions(X86_ARM));
  LayerParameter* p = model.createLayerParameter("Test.Record", 0);
  ASSERT_NE(nullptr, p);
  // The same pointer, not an equal context: the parameter set shares the one held by the model, so
  // it is deleted here while the model is still alive.
  EXPECT_EQ(model.kernelContext, p->context);
  delete p;
  EXPECT_EQ(nullptr, model.createLayer("Never.Registered", 0));
}

// Quantisation members of the bottom and top of a one-layer net.
struct QuantResult {
  mvr_quant_params bottom, top;
};

// Places the given entries inside the layer's braces and loads the net. A refused load gives an
// empty result, so the value checks of the caller fail instead of a null model being dereferenced.
QuantResult quantFromText(const std::string& entries) {
  auto model = loadText("input: \"x\" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1 "
                        "layer { name: \"r\" type: \"Test.Record\" bottom: \"x\" top: \"y\" " +
                        entries + " }");
  if (model == nullptr) return {};
  return {model->findTensor("x")->desc.quant, model->findTensor("y")->desc.quant};
}

TEST(QuantSettings, TextEntries) {
  // Entries are matched in order to the bottoms or tops their type names, so the second "bottom"
  // entry has no tensor to go to. The first is consistent as written: 0.5 * (0 - 3) = -1.5 and 0.5
  // * (255 - 3) = 126.
  QuantResult r = quantFromText(
      "quantize_param { type: \"bottom\" step: 0.5 zero_point: 3 range_min: -1.5 range_max: 126 } "
      "quantize_param { type: \"bottom\" step: 9 } "  // beyond the only bottom
      "quantize_param { type: \"top\" step: 2 range_min: -4 }");
  EXPECT_EQ(0.5f, r.bottom.scale);
  EXPECT_EQ(3, r.bottom.zero_point);
  EXPECT_EQ(-1.5f, r.bottom.min);
  EXPECT_EQ(126.0f, r.bottom.max);
  // In text each field stands by itself: scale and min take the given 2 and -4, while max and zero
  // point stay at 255 and 0 and are not recomputed from the step. The message form below treats
  // such a partial entry differently.
  EXPECT_EQ(2.0f, r.top.scale);  // step and range_min only
  EXPECT_EQ(-4.0f, r.top.min);
  EXPECT_EQ(255.0f, r.top.max);
  EXPECT_EQ(0, r.top.zero_point);

  // 260 is 256 + 4, so 4 remains once the value is cut to eight bits.
  r = quantFromText("quantize_param { type: \"top\" step: 0.25 zero_point: 260 }");
  EXPECT_EQ(0.25f, r.top.scale);
  EXPECT_EQ(4, r.top.zero_point);  // low 8 bits

  r = quantFromText("quantize_param { type: \"bottom\" range_min: 1 range_max: 2 adjust_range: true } "
                    "quantize_param: \"flat\" quantize_param { type: \"top\" step: 7 zero_point: 1 }");
  // The expected range comes from the tensor's own setQuantRange, so the test checks that
  // adjust_range reaches it without repeating its arithmetic.
  Tensor expected;
  expected.setQuantRange(true, 1.0f, 2.0f);
  EXPECT_EQ(expected.desc.quant.min, r.bottom.min);
  EXPECT_EQ(expected.desc.quant.max, r.bottom.max);
  EXPECT_EQ(0.0f, r.bottom.min);  // widened to hold 0
  EXPECT_NE(7.0f, r.top.scale);   // after the non-map entry nothing applies
}

// A message entry is applied as a complete form or not at all. The range form needs both range
// ends, the next needs step and zero point, and whatever is left gets scale 1 and range 0 to 255.
TEST(QuantSettings, MessageEntries) {
  mvr_test::registerTestLayers();
  caffe::NetParameter net;
  for (const char* input : {"x", "w"}) {
    net.add_input(input);
    for (int d : {1, 1, 1, 1}) net.add_input_dim(d);
  }
  auto* layer = net.add_layer();
  layer->set_name("r");
  layer->set_type("Test.Record");
  layer->add_bottom("x");
  layer->add_top("y");
  auto* q = layer->add_quantize_param();
  q->set_type("bottom");
  q->set_range_min(1.0f);
  q->set_range_max(2.0f);
  q->set_adjust_range(true);
  q = layer->add_quantize_param();
  q->set_type("top");
  q->set_step(0.5f);  // step alone: the fixed defaults
  // Entries missing one field of each fuller form take the next form down.
  auto* second = net.add_layer();
  second->set_name("r2");
  second->set_type("Test.Record");
  second->add_bottom("w");
  second->add_top("z");
  q = second->add_quantize_param();
  q->set_type("bottom");  // no range_max: the step and zero point alone
  q->set_step(0.25f);
  q->set_zero_point(8);
  q->set_range_min(-9.0f);
  q = second->add_quantize_param();
  q->set_type("top");  // no range_max, no zero point: the fixed defaults
  q->set_step(4.0f);
  q->set_range_min(-3.0f);
  NetModel model(modelOptions(X86_ARM));
  ASSERT_TRUE(model.loadFromProtobuf(net, caffe::NetParameter()));
  Tensor expected;
  expected.setQuantRange(true, 1.0f, 2.0f);
  EXPECT_EQ(expected.desc.quant.min, model.findTensor("x")->desc.quant.min);
  EXPECT_EQ(expected.desc.quant.scale, model.findTensor("x")->desc.quant.scale);
  EXPECT_EQ(1.0f, model.findTensor("y")->desc.quant.scale);
  EXPECT_EQ(255.0f, model.findTensor("y")->desc.quant.max);
  // The range_min of -9 given for "w" must leave no trace, so the expected tensor is built from
  // step 0.25 and zero point 8 only.
  Tensor stepped;
  stepped.setQuantScaleZeroPoint(8, 0.25f);
  EXPECT_EQ(stepped.desc.quant.min, model.findTensor("w")->desc.quant.min);
  EXPECT_EQ(stepped.desc.quant.max, model.findTensor("w")->desc.quant.max);
  EXPECT_EQ(8, model.findTensor("w")->desc.quant.zero_point);
  // Step 4 and range_min -3 are both dropped: without a zero point or a range_max no form is
  // complete.
  EXPECT_EQ(1.0f, model.findTensor("z")->desc.quant.scale);
  EXPECT_EQ(0.0f, model.findTensor("z")->desc.quant.min);
  EXPECT_EQ(255.0f, model.findTensor("z")->desc.quant.max);
}

// Two layers have the type "Convolution" and so a byte each in the algorithm string, c0 first. The
// padded convolution and the inner product between them show that other types take no byte and do
// not shift the numbering.
const char* kConvolutions = R"(
input: "x" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1
layer { name: "c0" type: "Convolution" bottom: "x" top: "a" }
layer { name: "pad" type: "ReflectionPadConvolution" bottom: "a" top: "b" }
layer { name: "fc" type: "InnerProduct" bottom: "b" top: "c" }
layer { name: "c1" type: "Convolution" bottom: "c" top: "d" }
)";

// Copies of what a load left behind: the model and its parameter sets are gone by the time the
// tests look at them.
struct AlgorithmRun {
  std::string text;
  int c0, c1, pad, fcRelease, mode;
  std::string log;
};

// The three settings are made before the load because the load is what hands them to the layers.
// Standard error is captured around that one call, so log holds only its messages.
AlgorithmRun loadWithAlgorithms(const std::string& algorithms, int preset = -1) {
  mvr_test::registerTestLayers();
  NetModel model(modelOptions(mvr_test::kTestDevice));
  model.setAlgorithmString(algorithms);
  model.setPresetAlgorithm(preset);
  model.setReleaseLoadedWeights(0);
  auto parsed = mvr_test::parseText(kConvolutions);
  testing::internal::CaptureStderr();
  const bool loaded = model.loadFromText(parsed->node(), {});
  AlgorithmRun run;
  run.log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(loaded);
  auto conv = [&](const char* name) {
    return static_cast<mvr_test::TestConvolutionParameter*>(model.findLayerParameter(name));
  };
  run.text = model.getAlgorithmString();
  run.c0 = conv("c0")->chosen;
  run.c1 = conv("c1")->chosen;
  run.pad = conv("pad")->chosen;
  run.mode = conv("c0")->mode;
  run.fcRelease = static_cast<mvr_test::TestInnerProductParameter*>(model.findLayerParameter("fc"))->release;
  return run;
}

// The string is a four-byte header, with the version 7, 9 in front and the magic number 0x10 last,
// then one byte per convolution where 0xFF stands for -1. Two convolutions make 4 + 2 = 6 bytes.
// The length is passed explicitly because the third byte is zero and would end a plain literal.
TEST(AlgorithmString, BuiltAndApplied) {
  AlgorithmRun run = loadWithAlgorithms("");
  EXPECT_EQ(std::string("\x07\x09\x00\x10\xFF\xFF", 6), run.text);
  EXPECT_EQ(-1, run.c0);
  EXPECT_EQ(2, run.mode);
  EXPECT_EQ(0, run.fcRelease);
  EXPECT_EQ(0, run.pad);  // not a numbered convolution

  // The third byte may hold anything: 0x5A is accepted, and the string read back has 0 there. c0
  // takes 3 from its byte in place of the preset 6.
  run = loadWithAlgorithms(std::string("\x07\x09\x5A\x10\x03\xFF", 6), 6);
  EXPECT_EQ(3, run.c0);
  EXPECT_EQ(-1, run.c1);  // 0xFF: choose, whatever the preset
  EXPECT_EQ(std::string("\x07\x09\x00\x10\x03\xFF", 6), run.text);

  // Each string breaks one rule: a length other than 4 + 2, another version, another magic number,
  // or fewer bytes than the header. A null message means that only the untouched presets are
  // checked.
  const struct {
    std::string text;
    const char* message;
  } rejected[] = {
      {std::string("\x07\x09\x00\x10\x03", 5), "Invalid length of algorithm string: 5, the number of convolutions: 2"},
      {std::string("\x07\x09\x00\x10\x03\x03\x03", 7),
       "Invalid length of algorithm string: 7, the number of convolutions: 2"},
      {std::string("\x07\x09\x00\x10", 4), "Invalid length of algorithm string: 4, the number of convolutions: 2"},
      {std::string("\x07\x08\x00\x10\x03\x03", 6), "Invalid version: 7, 8 <> 7, 9"},
      {std::string("\x07\x09\x00\x90\x03\x03", 6), "Invalid magic number of algorithm string: 0xffffff90 vs 0x10"},
      {std::string("\x07\x09\x00", 3), nullptr},
  };
  for (const auto& r : rejected) {
    // The preset 4 differs from the 3 carried in the strings, so a string applied in part before
    // its refusal would show up in c0 or c1.
    run = loadWithAlgorithms(r.text, 4);
    EXPECT_EQ(4, run.c0);  // presets stay
    EXPECT_EQ(4, run.c1);
    if (r.message != nullptr) {
      EXPECT_NE(std::string::npos, run.log.find(r.message)) << run.log;
    }
  }
}

TEST(NetModel, UnregisteredTypeMessages) {
  mvr_test::registerTestLayers();
  caffe::NetParameter net;
  auto* layer = net.add_layer();
  layer->set_name("n");
  layer->set_type("Nope");
  NetModel model(modelOptions(X86_ARM));
  // One capture spans both loads; the message loader and the text loader word the refusal
  // differently, so each search below can match only its own loader.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(model.loadFromProtobuf(net, caffe::NetParameter()));
  auto parsed = mvr_test::parseText("layer { name: \"n\" type: \"Nope\" }");
  NetModel text(modelOptions(X86_ARM));
  EXPECT_FALSE(text.loadFromText(parsed->node(), {}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find("layer type is not registered, which type and name are Nope, n"));
  EXPECT_NE(std::string::npos, log.find("layer type is not registered: Nope n"));
}

// A thread may still be loading a network when the application exits: the
// backends and layer types must still be found.
TEST(EngineRegistrations, AnswerAfterStaticDestruction) {
  // The threadsafe style starts the test program again for the child instead of continuing from a
  // bare fork, so threads left by earlier tests cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The lambda's result becomes the exit code: 1 means that the backend was not found, 2 that the
  // layer type was not.
  EXPECT_EXIT(dz_test::RunAfterStaticDestruction([] {
                std::unique_ptr<NetModelImpl> cpu(BackendRegistry::create(modelOptions(X86_ARM)));
                if (dynamic_cast<X86ARMModel*>(cpu.get()) == nullptr) return 1;
                std::unique_ptr<Layer> layer(getLayerCreatorRegistry().createLayer("ReLU", 0));
                return layer != nullptr ? 0 : 2;
              }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
