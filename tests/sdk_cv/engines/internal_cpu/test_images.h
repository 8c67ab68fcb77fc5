// Small image builders for the portable engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "DeviceContext/Context.h"
#include "image_engine/ImageEngine.h"
#include "imat/imat.h"

namespace sdk_cv {
namespace itest {

// Builds small CPU images with known or repeatable contents and reads them back as vectors that
// EXPECT_EQ can compare. The fill and read helpers treat an image as one block of ImageBytes bytes
// from ImageData(i), so row padding would count as pixels. PlaneList and Single change how a batch
// is held.
inline const Context& Ctx() { return GetDefaultContext(); }

// Bytes of one image of a contiguous IMat.
inline size_t ImageBytes(const IMat& m) { return static_cast<size_t>(m.Steps()[0]); }

inline IMat Image(int rows, int cols, PixelFormat format, int number = 1) {
  return IMat(DEV_CPU, number, rows, cols, format);
}

inline void Put(IMat& m, const std::vector<uint8_t>& bytes, int i = 0) {
  // A fatal failure returns from Put before the copy but does not stop the caller. Fewer bytes are
  // allowed and leave the rest of the image as it was.
  ASSERT_LE(bytes.size(), ImageBytes(m));
  std::memcpy(m.ImageData(i), bytes.data(), bytes.size());
}

template <typename T = uint8_t>
std::vector<T> Get(const IMat& m, int i = 0) {
  // Counts elements, not bytes: 16 bytes read as float give 4 values.
  const size_t n = ImageBytes(m) / sizeof(T);
  std::vector<T> out(n);
  std::memcpy(out.data(), m.ImageData(i), n * sizeof(T));
  return out;
}

template <typename T>
IMat ImageOf(int rows, int cols, PixelFormat format, const std::vector<T>& values) {
  IMat m = Image(rows, cols, format);
  EXPECT_EQ(values.size() * sizeof(T), ImageBytes(m));
  std::memcpy(m.ImageData(0), values.data(), values.size() * sizeof(T));
  return m;
}

inline void Randomize(IMat& m, unsigned seed, int i) {
  // The standard fixes mt19937's output, so a seed gives the same bytes on every platform.
  std::mt19937 gen(seed);
  uint8_t* p = m.ImageData(i);
  for (size_t k = 0; k < ImageBytes(m); ++k) p[k] = static_cast<uint8_t>(gen() & 0xFF);
}

// Float images get small finite values rather than random bit patterns.
inline void RandomizeFloats(IMat& m, unsigned seed, int i) {
  std::mt19937 gen(seed);
  float* p = reinterpret_cast<float*>(m.ImageData(i));
  // Yields 0.0 to 255.9 in steps of 0.1; random bits could form a NaN, which never equals itself.
  for (size_t k = 0; k < ImageBytes(m) / 4; ++k) p[k] = static_cast<float>(gen() % 2560) / 10.f;
}

// A batch as separately held images.
inline IMat PlaneList(int rows, int cols, PixelFormat format, int number) {
  const size_t bytes = ImageBytes(Image(rows, cols, format));
  std::vector<void*> planes;
  std::vector<std::shared_ptr<void>> owners;
  for (int i = 0; i < number; ++i) {
    // The trailing () zeroes the block, and the array deleter is needed because new[] must be
    // matched by delete[]; it still runs through shared_ptr<void>.
    std::shared_ptr<uint8_t> block(new uint8_t[bytes](), std::default_delete<uint8_t[]>());
    planes.push_back(block.get());
    owners.push_back(block);
  }
  return IMat(DEV_CPU, rows, cols, format, planes, owners);
}

// Image i of a batch as a batch of one.
inline IMat Single(const IMat& batch, int i) {
  IMat one = Image(batch.Rows(), batch.Cols(), batch.Format());
  std::memcpy(one.ImageData(0), batch.ImageData(i), ImageBytes(one));
  return one;
}

inline void UseThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

}  // namespace itest
}  // namespace sdk_cv
