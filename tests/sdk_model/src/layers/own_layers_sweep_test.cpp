// Every own layer type in one-layer nets, swept the way the engine's corpus
// tests sweep its layers: written in place of each bottom, and over inputs
// of no values on each axis.
#include <cstdlib>

#include "in_place_variants.h"
#include "own_layer_test_util.h"

namespace own_test {
namespace {

const char* const kNets[] = {
    R"(input: "p" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 4
layer { name: "l" type: "AffineTransPoint" bottom: "p" top: "q"
        affine_trans_point_param { affine_mat: 2 affine_mat: 0.5 affine_mat: 10 affine_mat: -0.5 affine_mat: 2
                                   affine_mat: 20 } })",
    R"(input: "x" input_dim: 1 input_dim: 2 input_dim: 5 input_dim: 6
layer { name: "l" type: "AffineTrans" bottom: "x" top: "y"
        affine_trans_param { affine_mat: 0.9 affine_mat: 0.2 affine_mat: 0.5 affine_mat: -0.2 affine_mat: 0.9
                             affine_mat: 0.25 border_value: 0.5 } })",
    R"(input: "x" input_dim: 1 input_dim: 2 input_dim: 5 input_dim: 6
input: "m" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 6
layer { name: "l" type: "AffineTrans" bottom: "x" bottom: "m" top: "y" })",
    R"(input: "pts" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 8
layer { name: "l" type: "CalcAffineMat" bottom: "pts" top: "mat"
        calc_affine_mat_param { landmark_x: 30 landmark_x: 70 landmark_x: 50 landmark_x: 40
                                landmark_y: 40 landmark_y: 40 landmark_y: 60 landmark_y: 80 } })",
    R"(input: "x" input_dim: 2 input_dim: 3 input_dim: 1 input_dim: 4
layer { name: "l" type: "ChannelNormalize" bottom: "x" top: "y" })",
    R"(input: "x" input_dim: 1 input_dim: 2 input_dim: 12 input_dim: 12
layer { name: "l" type: "ROI" bottom: "x" top: "y" roi_param { crop_h: 12 crop_w: 12 center_x: 5 center_y: 7 } })",
    R"(input: "x" input_dim: 1 input_dim: 2 input_dim: 12 input_dim: 12
input: "c" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 4
layer { name: "l" type: "ROI" bottom: "x" bottom: "c" top: "y" top: "r" roi_param { crop_h: 4 crop_w: 4 } })",
    R"(input: "f" input_dim: 1 input_dim: 8 input_dim: 2 input_dim: 2
input: "img" input_dim: 1 input_dim: 3 input_dim: 32 input_dim: 32
layer { name: "l" type: "PriorVBox" bottom: "f" bottom: "img" top: "boxes"
        prior_vbox_param { height: 8 height: 24 width: 8 width: 24 variance: 0.1 variance: 0.1 variance: 0.2
                           variance: 0.2 step: 16 offset: 0.5 } })",
    R"(input: "x" input_dim: 3 input_dim: 1 input_dim: 1 input_dim: 2
layer { name: "l" type: "Lstm" bottom: "x" top: "h" cal_affine_mat_param { landmark_x: 2 } })",
};

// The named tensors of the net run on seeded inputs, with `weights` seeded
// values for the layer when it takes any; false when it does not load,
// prepare or run. `needs` gets the weight count a refused load asked for.
bool runNamed(const std::string& text, const std::vector<std::string>& names, size_t weights,
              std::vector<Floats>& values, size_t* needs = nullptr) {
  hpc::mvrwrapper::WeightMap given;
  if (weights != 0) given["l"] = seeded(weights, 3);
  Runner r;
  testing::internal::CaptureStderr();
  const bool loaded = loadText(r, text, given);
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string asked = "Weights given for l are fewer than its shape needs: ";
  const size_t at = log.find(asked);
  if (needs != nullptr) *needs = at == std::string::npos ? 0 : std::strtoull(log.c_str() + at + asked.size(), nullptr, 10);
  if (!loaded || !prepare(r)) return false;
  for (hpc::mvrwrapper::NamedTensor* input : r.net.getInputTensors()) {
    const Floats v = seeded(input->elementCount(), 5, 4.0f);
    if (!v.empty()) input->setFloatMemoryData(v.data());
  }
  try {
    r.net.forward();
  } catch (const hpc::mvrwrapper::check_error&) {
    return false;
  }
  values.clear();
  for (const std::string& name : names) {
    hpc::mvrwrapper::NamedTensor* t = r.net.getTensorByName(name);
    if (t == nullptr) return false;
    values.emplace_back(t->elementCount());
    if (!values.back().empty()) t->getFloatMemoryData(values.back().data());
  }
  return true;
}

// The text with axis `axis` of input `which` (every input for SIZE_MAX) set
// to 0.
std::string emptied(const std::string& text, size_t axis, size_t which) {
  std::string out = text;
  size_t line = 0, input = 0;
  while ((line = out.find("input: \"", line)) != std::string::npos) {
    if (which == SIZE_MAX || which == input) {
      size_t at = line;
      for (size_t i = 0; i <= axis; ++i) at = out.find("input_dim: ", at) + 11;
      out.replace(at, out.find_first_not_of("0123456789", at) - at, "0");
    }
    ++input;
    ++line;
  }
  return out;
}

size_t weightsOf(const std::string& text) {
  std::vector<Floats> unused;
  size_t needs = 0;
  runNamed(text, {}, 0, unused, &needs);
  return needs;
}

// Each top written in place of each bottom: the layer is refused at load or
// every top holds the same bits as out of place.
TEST(OwnLayerSweep, WrittenInPlaceOfAnyBottomIsRefusedOrComputesTheSame) {
  int compared = 0;
  for (const char* net : kNets) {
    SCOPED_TRACE(net);
    const std::string text = net;
    const std::vector<std::string> topNames = dz_test::topNames(text);
    const size_t weights = weightsOf(text);
    std::vector<Floats> apart;
    ASSERT_TRUE(runNamed(text, topNames, weights, apart));
    for (const dz_test::InPlaceVariant& v : dz_test::inPlaceVariants(text)) {
      SCOPED_TRACE(v.label);
      std::vector<Floats> together;
      if (!runNamed(v.text, v.tops, weights, together)) continue;
      ++compared;
      for (size_t k = 0; k < topNames.size(); ++k) expectBits(apart[k], together[k], topNames[k].c_str());
    }
  }
  EXPECT_GE(compared, 3);
}

// Inputs of no values on any axis, all at once or one at a time: the net may
// refuse them, but nothing is read or written through an empty tensor's null
// pointer (the sanitizers watch).
TEST(OwnLayerSweep, InputsOfNoValuesAreRefusedOrReadNothing) {
  for (const char* net : kNets) {
    const std::string text = net;
    const size_t weights = weightsOf(text);
    size_t inputs = 0;
    for (size_t at = text.find("input: \""); at != std::string::npos; at = text.find("input: \"", at + 1)) ++inputs;
    for (size_t axis = 0; axis < 4; ++axis)
      for (size_t which = 0; which <= inputs; ++which) {
        const size_t one = which == inputs ? SIZE_MAX : which;
        const std::string empty = emptied(text, axis, one);
        SCOPED_TRACE(empty);
        std::vector<Floats> values;
        runNamed(empty, {}, weights, values);
      }
  }
}

}  // namespace
}  // namespace own_test
