// Tensor data accessors against the kernel library's conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mvr_convert.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/tensor.h"
#include "test_memory.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::TestMemory;

std::vector<float> ramp(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = -3.0f + 0.37f * static_cast<float>(i) + (i % 3 == 0 ? 0.5f : 0.0f);
  return v;
}

std::vector<uint8_t> storedBytes(Tensor& t) {
  std::vector<uint8_t> bytes(t.byteSize());
  t.getMemoryData(bytes.data());
  return bytes;
}

class TensorData : public testing::Test {
 protected:
  // A tensor over `memory` (not owned), reserved to its byte size.
  void shape(int type, int order, size_t d0, size_t d1, size_t d2, size_t d3) {
    tensor.desc.order = static_cast<uint32_t>(order);
    tensor.setShape(type, d0, d1, d2, d3);
    tensor.setQuantScaleZeroPoint(90, 0.05f);
    tensor.setMemory(&memory, 0);
    tensor.allocMemory();
  }
  void TearDown() override { EXPECT_EQ(0, memory.hostBuffers); }

  TestMemory memory;
  Tensor tensor;
};

TEST_F(TensorData, Float32CopiesBytes) {
  shape(FLOAT32, MVR_ORDER_PLANAR, 3, 4, 5, 1);
  const std::vector<float> in = ramp(60);
  tensor.setFloatMemoryData(in.data());
  EXPECT_EQ(0, std::memcmp(memory.data(), in.data(), 240));
  std::vector<float> out(60);
  tensor.getFloatMemoryData(out.data());
  EXPECT_EQ(in, out);
}

TEST_F(TensorData, Float16ThroughKernelConversion) {
  shape(FLOAT16, MVR_ORDER_PLANAR, 7, 3, 2, 2);
  std::vector<float> in = ramp(84);
  in[5] = 70000.0f;  // beyond half range
  in[6] = 1e-8f;     // below half subnormals
  tensor.setFloatMemoryData(in.data());
  std::vector<uint16_t> half(84);
  mvr_convert_f32_to_f16(in.data(), half.data(), 84);
  EXPECT_EQ(0, std::memcmp(memory.data(), half.data(), 168));
  std::vector<float> expect(84), out(84);
  mvr_convert_f16_to_f32(half.data(), expect.data(), 84);
  tensor.getFloatMemoryData(out.data());
  EXPECT_EQ(0, std::memcmp(expect.data(), out.data(), 84 * 4));
}

TEST_F(TensorData, Uint8PlanarThroughKernelQuantisation) {
  shape(UINT8, MVR_ORDER_PLANAR, 5, 3, 6, 2);
  std::vector<float> in = ramp(180);
  in[0] = -1e6f;  // clamps low
  in[1] = 1e6f;   // clamps high
  tensor.setFloatMemoryData(in.data());
  std::vector<uint8_t> q(180);
  mvr_quantize_u8(in.data(), 180, &tensor.desc.quant, q.data());
  EXPECT_EQ(q, storedBytes(tensor));
  std::vector<float> expect(180), out(180);
  mvr_dequantize_u8(q.data(), 180, &tensor.desc.quant, expect.data());
  tensor.getFloatMemoryData(out.data());
  EXPECT_EQ(expect, out);
}

TEST_F(TensorData, Uint8BlockedThroughKernelBlocking) {
  shape(UINT8, MVR_ORDER_BLOCK4, 5, 3, 6, 2);  // 6 channels: two padding channels
  ASSERT_EQ(240u, tensor.byteSize());
  const std::vector<float> in = ramp(180);
  tensor.setFloatMemoryData(in.data());
  std::vector<uint8_t> blocked(240, 0xEE);
  mvr_quantize_planar_to_block4_u8(in.data(), 2, 6, 3, 5, &tensor.desc.quant, 90, blocked.data());
  EXPECT_EQ(blocked, storedBytes(tensor));
  EXPECT_EQ(90, storedBytes(tensor)[4 * 15 + 3]);  // a padding channel holds the zero point

  std::vector<uint8_t> planar(180);
  mvr_layout_block4_to_planar_u8(blocked.data(), 2, 6, 3, 5, planar.data());
  std::vector<float> expect(180), out(180);
  mvr_dequantize_u8(planar.data(), 180, &tensor.desc.quant, expect.data());
  tensor.getFloatMemoryData(out.data());
  EXPECT_EQ(expect, out);
  // Inside the range [-4.5, 8.25] the round trip lands within half a step.
  for (size_t i = 0; i < 180; ++i) {
    if (in[i] <= 8.25f) {
      EXPECT_NEAR(in[i], out[i], 0.0251f) << i;
    }
  }
}

TEST_F(TensorData, ZeroAndRawBytes) {
  shape(UINT8, MVR_ORDER_BLOCK4, 2, 2, 3, 1);  // byte length 12, byteSize 16
  std::vector<uint8_t> ones(16, 1);
  tensor.setMemoryData(ones.data());
  tensor.zeroMemory();  // clears the planar byte length only
  std::vector<uint8_t> expect(16, 0);
  for (size_t i = 12; i < 16; ++i) expect[i] = 1;
  EXPECT_EQ(expect, storedBytes(tensor));
}

TEST_F(TensorData, OtherTypesDoNothing) {
  shape(31, MVR_ORDER_PLANAR, 4, 1, 1, 1);
  std::vector<uint8_t> marks(16, 0xAB);
  tensor.setMemoryData(marks.data());
  const std::vector<float> in(4, 1.0f);
  tensor.setFloatMemoryData(in.data());
  EXPECT_EQ(marks, storedBytes(tensor));
  std::vector<float> out(4, -7.0f);
  tensor.getFloatMemoryData(out.data());
  EXPECT_EQ(std::vector<float>(4, -7.0f), out);
}

TEST_F(TensorData, RawPointerRefusalsGoToStandardOutput) {
  NamedTensor named;
  named.setShape(FLOAT32, 4);
  float buffer[4] = {1, 2, 3, 4};
  named.setRawPtr(buffer);
  const float in[4] = {9, 9, 9, 9};
  float out[4] = {0, 0, 0, 0};
  const struct {
    const char* message;
    std::function<void()> call;
  } cases[] = {
      {"Tensor::setMemoryData is disabled when MT_RawPtr flag is set.\n", [&] { named.setMemoryData(in); }},
      {"\"Tensor::getMemoryData\" is disabled when MT_RawPtr flag is set.\n", [&] { named.getMemoryData(out); }},
      {"Tensor::zeroMemory is disabled when MT_RawPtr flag is set.\n", [&] { named.zeroMemory(); }},
      {"Tensor::setFloatMemoryData is disabled when MT_RawPtr flag is set.\n",
       [&] { named.setFloatMemoryData(in); }},
      {"Tensor::getFloatMemoryData is disabled when MT_RawPtr flag is set.\n",
       [&] { named.getFloatMemoryData(out); }},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.call();
    const std::string stdoutText = testing::internal::GetCapturedStdout();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, stdoutText.find("[MVRWrapper 7.9.0;Sep 18 2021.14:23:28;dspsim.arm.][mvrwrapper/tensor:"));
    EXPECT_EQ(stdoutText.size() - std::strlen(c.message), stdoutText.find(c.message)) << stdoutText;
  }
  EXPECT_EQ(1.0f, buffer[0]);
  EXPECT_EQ(4.0f, buffer[3]);
  EXPECT_EQ(0.0f, out[0]);
}

// Copies beyond what the Memory holds are refused: before any reserve, after
// a larger reshape, after a failed reserve, and without a Memory at all.
TEST_F(TensorData, CopiesBeyondCapacityAreRefused) {
  const std::vector<float> in = ramp(64);
  std::vector<float> out(64, 5.0f);
  const auto expectRefused = [&](Tensor& t, const char* what) {
    testing::internal::CaptureStderr();
    t.setMemoryData(in.data());
    t.setFloatMemoryData(in.data());
    t.getMemoryData(out.data());
    t.getFloatMemoryData(out.data());
    t.zeroMemory();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("Tensor::setFloatMemoryData: ")) << what;
    EXPECT_NE(std::string::npos, log.find("Tensor::zeroMemory: ")) << what;
    EXPECT_EQ(std::vector<float>(64, 5.0f), out) << what;
  };

  Tensor bare;
  bare.setShape(FLOAT32, 8);
  expectRefused(bare, "no memory");

  TestMemory fresh;
  Tensor unreserved;
  unreserved.setShape(FLOAT16, 8);
  unreserved.setMemory(&fresh, 0);
  expectRefused(unreserved, "before reserve");

  shape(UINT8, MVR_ORDER_PLANAR, 4, 4, 1, 1);
  tensor.reshape(4, 4, 4, 1);
  expectRefused(tensor, "after a larger reshape");
  shape(UINT8, MVR_ORDER_PLANAR, 4, 4, 1, 1);
  tensor.reshape(17, 1, 1, 1);
  expectRefused(tensor, "one byte more than it holds");

  TestMemory failing;
  failing.failReserve = true;
  Tensor t;
  t.setShape(FLOAT32, 64);
  t.setMemory(&failing, 0);
  testing::internal::CaptureStderr();
  EXPECT_THROW(t.allocMemory(), insufficient_memory);
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Allocate memory failed 256.\n"));
  expectRefused(t, "after a failed reserve");
}

TEST_F(TensorData, StagingFailureThrowsInsufficientMemory) {
  for (const int type : {FLOAT16, UINT8}) {
    for (const int order : {MVR_ORDER_PLANAR, MVR_ORDER_BLOCK4}) {
      shape(type, order, 4, 4, 3, 1);
      const std::vector<float> in = ramp(48);
      memory.failHostMalloc = true;
      testing::internal::CaptureStderr();
      EXPECT_THROW(tensor.setFloatMemoryData(in.data()), insufficient_memory);
      std::vector<float> out(48);
      EXPECT_THROW(tensor.getFloatMemoryData(out.data()), insufficient_memory);
      EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("]Allocate memory failed "));
      memory.failHostMalloc = false;
    }
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
