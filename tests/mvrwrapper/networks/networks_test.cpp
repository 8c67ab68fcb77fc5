// Whole networks of published architecture shapes against OpenCV DNN as the
// reference engine, for every convolution algorithm the CPU backend can
// choose; the same networks packed in a model package; and the memory the
// planner hands out against the sum of all activations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "caffe_model_mvr.h"
#include "model_package.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "package_writer.h"
#include "plan_check.h"
#include "test_networks.h"

namespace {

using hpc::mvrwrapper::MemoryInputStream;
using hpc::mvrwrapper::Net;
using hpc::mvrwrapper::NetModel;
using hpc::mvrwrapper::NetModelOptions;
using mvr_test::TestNetwork;

struct Output {
  std::vector<float> values;
  std::vector<size_t> dims;  // d0 fastest
  std::string algorithms;
};

// How the CPU backend is told to pick convolution algorithms.
struct Choice {
  const char* label;
  int mode;    // selection mode when the preset does not apply
  int preset;  // -1: none
  int threads;
};

// Each preset with the fixed-order fallback (so a refused preset still runs
// deterministically), the memory-saving mode, and the timing mode on four
// threads.
const Choice kChoices[] = {{"im2col", 1, 2, 1},   {"direct", 1, 3, 1},    {"packed", 1, 4, 1},
                           {"tile2", 1, 6, 1},    {"tile4", 1, 7, 1},     {"tile6", 1, 8, 1},
                           {"least-memory", 8, -1, 1}, {"timed-4-threads", 4, -1, 4}};

class Ours {
 public:
  Ours(const TestNetwork& n, const Choice& c) {
    NetModelOptions o;
    o.threadCount = c.threads;
    model_ = std::make_unique<NetModel>(o);
    model_->setAlgorithmMode(c.mode);
    model_->setPresetAlgorithm(c.preset);
    MemoryInputStream text(n.text.data(), n.text.size()), weights(n.weightFile.data(), n.weightFile.size());
    ok_ = model_->loadFromResources(text, weights) && net_.init(*model_) && net_.prepare();
  }
  bool ok() const { return ok_; }
  Net& net() { return net_; }
  NetModel& model() { return *model_; }

  Output run(const TestNetwork& n) {
    std::vector<float> x = n.sampleInput();
    net_.getTensorByName("data")->setFloatMemoryData(x.data());
    net_.forward();
    auto* t = net_.getTensorByName(n.output);
    Output out;
    out.values.resize(t->elementCount());
    t->getFloatMemoryData(out.values.data());
    for (int i = 0; i < 4; ++i) out.dims.push_back(t->dim(i));
    out.algorithms = model_->getAlgorithmString();
    return out;
  }

 private:
  std::unique_ptr<NetModel> model_;
  Net net_;
  bool ok_ = false;
};

std::vector<float> reference(const TestNetwork& n) {
  std::string model;
  n.weights.SerializeToString(&model);
  cv::dnn::Net net = cv::dnn::readNetFromCaffe(n.peerText.data(), n.peerText.size(), model.data(), model.size());
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  std::vector<float> x = n.sampleInput();
  const int dims[] = {n.input[0], n.input[1], n.input[2], n.input[3]};
  net.setInput(cv::Mat(4, dims, CV_32F, x.data()));
  const cv::Mat y = net.forward(n.output);
  return std::vector<float>(y.ptr<float>(), y.ptr<float>() + y.total());
}

// max |ours - ref| / max |ref|
double relativeError(const std::vector<float>& ours, const std::vector<float>& ref) {
  double largest = 0.0, error = 0.0;
  for (size_t i = 0; i < ref.size(); ++i) {
    largest = std::max(largest, std::fabs(double(ref[i])));
    error = std::max(error, std::fabs(double(ours[i]) - double(ref[i])));
  }
  return largest == 0.0 ? error : error / largest;
}

using Row = std::array<float, 7>;

// Rows ordered by image, label, then descending score: the engine writes
// labels in ascending order, the reference sorts all rows by score.
std::vector<Row> sortedRows(const float* data, size_t rows) {
  std::vector<Row> out(rows);
  for (size_t r = 0; r < rows; ++r) std::copy(data + r * 7, data + r * 7 + 7, out[r].begin());
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
    return a[0] != b[0] ? a[0] < b[0] : a[1] != b[1] ? a[1] < b[1] : a[2] > b[2];
  });
  return out;
}

// The engine writes the row count into d2 and keeps box corners inside
// [0, 1]; the reference writes them unclamped.
void expectSameDetections(const Output& ours, const std::vector<float>& ref) {
  const size_t rows = ours.dims[2];
  ASSERT_EQ(rows * 7, ref.size());
  ASSERT_GT(rows, 2u) << "the test network should detect something";
  const std::vector<Row> a = sortedRows(ours.values.data(), rows), b = sortedRows(ref.data(), rows);
  for (size_t r = 0; r < rows; ++r) {
    EXPECT_EQ(a[r][0], b[r][0]) << "row " << r;
    EXPECT_EQ(a[r][1], b[r][1]) << "row " << r;
    EXPECT_NEAR(a[r][2], b[r][2], 1e-4) << "row " << r;
    for (int k = 3; k < 7; ++k) EXPECT_NEAR(a[r][k], std::min(1.0f, std::max(0.0f, b[r][k])), 1e-4) << "row " << r;
  }
}

struct Case {
  const char* name;
  std::function<TestNetwork()> make;
  bool detections;
  bool everyPreset;  // has a convolution every preset applies to (3x3, stride 1)
};

// Inputs are smaller than the published ones where the sanitizer build would
// be slow; the benchmark runs the published sizes.
const Case kCases[] = {
    {"squeezenet", [] { return mvr_test::squeezeNet(131, 100); }, false, true},
    {"mobilenet", [] { return mvr_test::mobileNet(128, 100); }, false, false},
    {"resnet", [] { return mvr_test::residualNet(96, 100); }, false, true},
    {"ssd", [] { return mvr_test::ssdHead(160, 5); }, true, true},
    {"encoder_decoder", [] { return mvr_test::encoderDecoder(96); }, false, true},
    {"small", [] { return mvr_test::smallClassifier(32, 10); }, false, true},
};

class WholeNetwork : public testing::TestWithParam<Case> {};

TEST_P(WholeNetwork, AgreesWithTheReferenceForEveryAlgorithm) {
  const TestNetwork n = GetParam().make();
  const std::vector<float> ref = reference(n);
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(c.label);
    Ours ours(n, c);
    ASSERT_TRUE(ours.ok());
    const Output out = ours.run(n);
    // Bytes 4 on of the algorithm string hold each convolution's choice.
    if (c.preset >= 0 && GetParam().everyPreset) {
      EXPECT_NE(out.algorithms.find(static_cast<char>(c.preset), 4), std::string::npos)
          << "preset not used";
    }
    if (GetParam().detections) {
      expectSameDetections(out, ref);
    } else {
      ASSERT_EQ(out.values.size(), ref.size());
      EXPECT_LE(relativeError(out.values, ref), 1e-4);
    }
  }
}

// The planner hands memory on: the activation memory a prepared net holds
// stays below the sum of all its activations (the shared workspace is the
// largest single layer's scratch, held once), and no memory is handed to a
// tensor while another that shares it is still to be read.
TEST_P(WholeNetwork, PlannedMemoryStaysBelowTheSumOfActivations) {
  const TestNetwork n = GetParam().make();
  Ours ours(n, kChoices[6]);
  ASSERT_TRUE(ours.ok());
  auto* impl = ours.net().impl();
  size_t activations = 0, held = 0;
  for (const auto& [name, tensor] : impl->tensors) activations += tensor->byteSize();
  for (auto* m : impl->ownedMemories) held += m->capacity();
  EXPECT_LT(held, activations);
  Net separate;
  separate.setMemoryReuse(false);
  ASSERT_TRUE(separate.init(ours.model()));
  EXPECT_EQ(std::vector<std::string>{}, mvr_test::planConflicts(ours.net(), separate));
}

// The same network in a model package, run through the package interface
// with the algorithms the direct load chose, gives the same bits.
TEST_P(WholeNetwork, PackagedNetworkGivesIdenticalOutputs) {
  const TestNetwork n = GetParam().make();
  Ours direct(n, kChoices[6]);
  ASSERT_TRUE(direct.ok());
  const Output expected = direct.run(n);

  const std::string bytes = dz_test::WriteNetworkPackage("net", n.structure, n.weights, {n.output});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_EQ(package.LoadFromMemory(b, b + bytes.size()), 0);

  EngineConfig config{};
  config.algorithm_mode = 1;
  config.user_data = const_cast<std::string*>(&expected.algorithms);
  config.algorithm_provider = [](int32_t* length, void* user) {
    const auto* s = static_cast<const std::string*>(user);
    *length = static_cast<int32_t>(s->size());
    return reinterpret_cast<const unsigned char*>(s->data());
  };
  package.SetNetOptions("net", NetOptions{1, &config});
  std::unique_ptr<protector::CaffeModel> model(package.CreateNetworkModel("net"));
  ASSERT_NE(model, nullptr);
  std::vector<float> x = n.sampleInput();
  const protector::ShadowBlob in(x.data(), n.input, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                 sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> out = model->Run({in}, nullptr, nullptr, false);
  ASSERT_EQ(out.size(), 1u);
  const float* got = static_cast<const float*>(out[0].data());
  // Detection rows: the blob's shape carries the row count, (1, rows, 64, 7).
  const size_t compared = GetParam().detections ? expected.dims[2] * 7 : expected.values.size();
  ASSERT_EQ(out[0].shape_[1], static_cast<int>(expected.dims[2]));
  ASSERT_GE(static_cast<size_t>(out[0].count_), compared);
  EXPECT_EQ(std::memcmp(got, expected.values.data(), compared * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, WholeNetwork, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
