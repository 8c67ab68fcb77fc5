// Tensor shape, quantisation members and ownership of Memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "mvr_convert.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/tensor.h"
#include "test_memory.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::TestMemory;

TEST(Tensor, NewTensorIsAllZero) {
  Tensor t;
  EXPECT_EQ(0u, t.getFlags());
  EXPECT_EQ(nullptr, t.getMemory());
  EXPECT_EQ(nullptr, t.getDataPtr());
  EXPECT_EQ(0u, t.byteSize());
  EXPECT_EQ(0u, t.desc.ndims);
}

TEST(Tensor, ShapeKeepsOrderAndQuantisation) {
  Tensor t;
  t.desc.order = MVR_ORDER_BLOCK4;
  t.setQuantParam(7, 0.5f, -3.5f, 124.0f);
  t.setShape(FLOAT32, 5, 7, 3, 2);
  EXPECT_EQ(5u, t.dim(0));
  EXPECT_EQ(2u, t.dim(3));
  EXPECT_EQ(1u, t.dim(4));
  EXPECT_EQ(210u, t.elementCount());
  EXPECT_EQ(840u, t.desc.bytes);
  EXPECT_EQ(1120u, t.byteSize());  // 2 x 7 x round_up(3, 4) x 5 x 4
  EXPECT_EQ(MVR_ORDER_BLOCK4, static_cast<int>(t.desc.order));
  EXPECT_EQ(7, t.desc.quant.zero_point);
  EXPECT_EQ(0.5f, t.desc.quant.scale);

  t.reshape(6);  // keeps FLOAT32 and the blocked order
  EXPECT_EQ(FLOAT32, t.dataType());
  EXPECT_EQ(24u, t.desc.bytes);
  EXPECT_EQ(96u, t.byteSize());
  t.desc.order = MVR_ORDER_PLANAR;
  EXPECT_EQ(24u, t.byteSize());

  const size_t dims[4] = {2, 2, 5, 1};
  t.desc.order = MVR_ORDER_BLOCK4;
  t.setShape(UINT8, 1);
  t.reshape(dims);
  EXPECT_EQ(20u, t.desc.bytes);
  EXPECT_EQ(32u, t.byteSize());

  t.reshape(3, 0, 5, 1);  // no elements: no bytes in either order
  EXPECT_EQ(0u, t.byteSize());
}

TEST(Tensor, ShapeOverflowIsRefused) {
  const size_t big = size_t{1} << 40;
  const struct {
    int type;
    size_t d0, d1, d2, d3;
  } cases[] = {
      {FLOAT32, big, big, 1, 1},                    // element count
      {FLOAT32, size_t{1} << 62, 1, 1, 1},          // bytes
      {UINT8, 1, 1, SIZE_MAX, 1},                   // channels rounded up to 4
      {UINT8, size_t{1} << 63, 1, 1, 1},            // blocked bytes only
  };
  for (const auto& c : cases) {
    Tensor t;
    t.setShape(FLOAT32, 2, 3);
    testing::internal::CaptureStderr();
    try {
      t.setShape(c.type, c.d0, c.d1, c.d2, c.d3);
      ADD_FAILURE() << c.d0 << " " << c.d2;
    } catch (const check_error& e) {
      EXPECT_EQ(7, e.status());
    }
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("mvr check failed, 7\n"));
    EXPECT_EQ(6u, t.elementCount());  // unchanged
    EXPECT_EQ(24u, t.byteSize());
  }
}

TEST(Tensor, CopyShapeKeepsDestinationQuantisation) {
  Tensor src;
  src.setShape(UINT8, 4, 3, 2, 1);
  src.desc.order = MVR_ORDER_BLOCK4;
  src.setQuantParam(10, 0.25f, -2.5f, 61.25f);
  Tensor dst;
  dst.setQuantParam(3, 2.0f, -6.0f, 504.0f);
  dst.copyShapeFrom(src);
  EXPECT_EQ(UINT8, dst.dataType());
  EXPECT_EQ(MVR_ORDER_BLOCK4, dst.dataOrder());
  EXPECT_EQ(24u, dst.elementCount());
  EXPECT_EQ(3, dst.desc.quant.zero_point);
  EXPECT_EQ(2.0f, dst.desc.quant.scale);
  EXPECT_EQ(-6.0f, dst.desc.quant.min);
  EXPECT_EQ(504.0f, dst.desc.quant.max);

  dst.copyShapeFrom(dst);
  EXPECT_EQ(24u, dst.elementCount());
}

TEST(Tensor, QuantisationSetters) {
  Tensor t;
  // No adjustment: the range as given, zero point from -lo / scale.
  t.setQuantRange(false, -1.0f, 1.55f);
  const float scale = (1.55f - -1.0f) / 255.0f;
  EXPECT_EQ(scale, t.desc.quant.scale);
  EXPECT_NEAR(0.01f, t.desc.quant.scale, 1e-7f);
  EXPECT_EQ(-1.0f, t.desc.quant.min);
  EXPECT_EQ(1.55f, t.desc.quant.max);
  EXPECT_EQ(100, t.desc.quant.zero_point);

  // Half way between two codes: rounded away from zero.
  t.setQuantRange(false, -1.25f, 126.25f);  // scale 0.5, -lo / scale 2.5
  EXPECT_EQ(0.5f, t.desc.quant.scale);
  EXPECT_EQ(3, t.desc.quant.zero_point);

  // Zero point beyond a byte keeps its low 8 bits.
  t.setQuantRange(false, -300.0f, -45.0f);
  EXPECT_EQ(300 & 0xFF, t.desc.quant.zero_point);

  // An empty or NaN range: the division gives inf or NaN, which the
  // saturating conversion maps to a defined code.
  const struct {
    float lo, hi;
    uint8_t zp;
  } degenerate[] = {{0.0f, 0.0f, 0},                         // NaN -> 0
                    {-2.0f, -2.0f, 0xFF},                    // +inf -> INT32_MAX
                    {2.0f, 2.0f, 0x00},                      // -inf -> INT32_MIN
                    {std::nanf(""), 1.0f, 0},
                    {-1.0f, std::nanf(""), 0}};
  for (const auto& d : degenerate) {
    t.setQuantParam(77, 1.0f, 0.0f, 255.0f);
    t.setQuantRange(false, d.lo, d.hi);
    EXPECT_EQ(d.zp, t.desc.quant.zero_point) << d.lo << " " << d.hi;
  }

  // Adjusted: [0.5, 2] widens to [0, 2]; 0 is code 0.
  t.setQuantRange(true, 0.5f, 2.0f);
  EXPECT_EQ(0.0f, t.desc.quant.min);
  EXPECT_EQ(2.0f, t.desc.quant.max);
  EXPECT_EQ(2.0f / 255.0f, t.desc.quant.scale);
  EXPECT_EQ(0, t.desc.quant.zero_point);

  // Adjusted with 0 inside: the landed range nudge, 0 exactly on a code.
  for (const auto& r : {std::make_pair(-1.0f, 1.55f), std::make_pair(-0.3f, 7.1f),
                        std::make_pair(-5.0f, 0.01f)}) {
    mvr_quant_params expect{};
    expect.min = r.first;
    expect.max = r.second;
    mvr_quant_params_from_range(&expect);
    t.setQuantRange(true, r.first, r.second);
    EXPECT_EQ(expect.scale, t.desc.quant.scale);
    EXPECT_EQ(expect.min, t.desc.quant.min);
    EXPECT_EQ(expect.max, t.desc.quant.max);
    EXPECT_EQ(expect.zero_point, t.desc.quant.zero_point);
    EXPECT_NEAR(0.0f, t.desc.quant.min + t.desc.quant.scale * t.desc.quant.zero_point, 1e-6f);
  }

  t.setQuantScaleZeroPoint(128, 0.1f);
  EXPECT_EQ(-128.0f * 0.1f, t.desc.quant.min);
  EXPECT_EQ(255.0f * 0.1f - 128.0f * 0.1f, t.desc.quant.max);
  EXPECT_NEAR(-12.8f, t.desc.quant.min, 1e-5f);
  EXPECT_NEAR(12.7f, t.desc.quant.max, 1e-5f);
  EXPECT_EQ(128, t.desc.quant.zero_point);

  // Full value in the products, low 8 bits stored.
  t.setQuantScaleZeroPoint(300, 0.5f);
  EXPECT_EQ(-150.0f, t.desc.quant.min);
  EXPECT_EQ(127.5f - 150.0f, t.desc.quant.max);
  EXPECT_EQ(44, t.desc.quant.zero_point);
}

TEST(Tensor, MemoryOwnership) {
  const int before = TestMemory::live();
  {
    Tensor t;
    t.setMemory(new TestMemory(), MT_OwnsMemory);
    EXPECT_EQ(before + 1, TestMemory::live());
    // Replacing owned memory deletes it.
    t.setMemory(new TestMemory(), MT_OwnsMemory | 1);
    EXPECT_EQ(before + 1, TestMemory::live());
    // Installing the same Memory again keeps it alive.
    Memory* same = t.getMemory();
    t.setMemory(same, MT_OwnsMemory);
    EXPECT_EQ(before + 1, TestMemory::live());
    EXPECT_EQ(same, t.getMemory());

    // Planned (shared) memory without the ownership bit is not deleted.
    TestMemory shared;
    t.setMemory(&shared, MT_Planned | 1);
    EXPECT_EQ(before + 1, TestMemory::live());
    EXPECT_EQ(uint32_t{MT_Planned | 1}, t.getFlags());
    t.setMemory(nullptr, 0);
    EXPECT_EQ(before + 1, TestMemory::live());

    // The destructor deletes what the tensor owns.
    Tensor* owner = new Tensor();
    owner->setMemory(new TestMemory(), MT_OwnsMemory);
    EXPECT_EQ(before + 2, TestMemory::live());
    delete owner;
    EXPECT_EQ(before + 1, TestMemory::live());
  }
  EXPECT_EQ(before, TestMemory::live());
}

TEST(Tensor, RawPointerFlagsAndOwnership) {
  const int before = TestMemory::live();
  float buffer[4] = {};
  NamedTensor t;
  t.setShape(FLOAT32, 4);
  t.setMemory(new TestMemory(), MT_OwnsMemory | MT_Planned | 0x10);
  t.setRawPtr(buffer);
  EXPECT_EQ(before, TestMemory::live());  // the owned Memory went
  EXPECT_EQ(uint32_t{0x10 | 0x1100}, t.getFlags());
  EXPECT_TRUE(t.isRawPtr());
  EXPECT_EQ(buffer, t.getDataPtr());
  EXPECT_EQ(nullptr, t.getMemory());

  // Reserve and requirement calls do nothing under the raw pointer.
  t.allocMemory();
  t.recordMemoryRequirement();

  float other[4] = {};
  t.setRawPtr(other);
  EXPECT_EQ(other, t.getDataPtr());
  EXPECT_EQ(uint32_t{0x10 | 0x1100}, t.getFlags());

  // A raw pointer with the ownership bit is never deleted as a Memory.
  Tensor raw;
  raw.setMemory(reinterpret_cast<Memory*>(buffer), MT_RawPtr | MT_RawPtrMark | MT_OwnsMemory);
  EXPECT_EQ(buffer, raw.getDataPtr());
}

TEST(Tensor, ReserveAndRequirement) {
  TestMemory memory;
  Tensor a, b;
  a.setShape(FLOAT32, 10);
  b.setShape(FLOAT16, 30);
  a.setMemory(&memory, MT_Planned);
  b.setMemory(&memory, MT_Planned);
  a.recordMemoryRequirement();
  EXPECT_EQ(40u, memory.requiredSize);
  b.recordMemoryRequirement();
  EXPECT_EQ(60u, memory.requiredSize);
  a.recordMemoryRequirement();  // never shrinks
  EXPECT_EQ(60u, memory.requiredSize);
  memory.allocate();
  EXPECT_EQ(60u, memory.capacity());
  EXPECT_EQ(memory.data(), a.getDataPtr());

  Tensor c;
  c.setShape(UINT8, 100);
  c.setMemory(&memory, 0);
  c.allocMemory();
  EXPECT_EQ(100u, memory.capacity());
}

TEST(NamedTensor, CopiesDescriptorWithQuantisation) {
  Tensor src;
  src.setShape(UINT8, 3, 2);
  src.desc.order = MVR_ORDER_BLOCK4;
  src.setQuantParam(9, 0.5f, -4.5f, 123.0f);
  src.setMemory(new TestMemory(), MT_OwnsMemory);
  NamedTensor named(src, "blob");
  EXPECT_EQ("blob", named.name);
  EXPECT_EQ(nullptr, named.owner);
  EXPECT_TRUE(named.boundLayers.empty());
  EXPECT_EQ(0u, named.getFlags());
  EXPECT_EQ(nullptr, named.getMemory());
  EXPECT_EQ(6u, named.elementCount());
  EXPECT_EQ(MVR_ORDER_BLOCK4, named.dataOrder());
  EXPECT_EQ(9, named.desc.quant.zero_point);
  EXPECT_EQ(-4.5f, named.desc.quant.min);
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
