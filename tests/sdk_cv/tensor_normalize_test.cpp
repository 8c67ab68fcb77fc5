// The whole-tensor float helpers behind the portable engine's normalisations.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ImageAPI/ImageAPI.h"

namespace sdk_cv {
namespace {

IMat Tensor(std::initializer_list<float> values) {
  IMat t(DEV_CPU, IMatDims{1, static_cast<int>(values.size())}, ELEM_F32);
  float* p = reinterpret_cast<float*>(t.Data(0));
  for (float v : values) *p++ = v;
  return t;
}

float At(const IMat& t, int i) { return reinterpret_cast<const float*>(t.Data(0))[i]; }

TEST(TensorNormalize, SubtractsTheFirstMeanAndDividesByTheFirstDivisor) {
  IMat in = Tensor({1.f, 2.f, 4.f, 7.f, 11.f});
  IMat out(DEV_CPU, IMatDims{1, 5}, ELEM_F32);
  Vec4d mean{{1.0, 100.0, 100.0, 100.0}};
  Vec4d divisor{{0.5, 9.0, 9.0, 9.0}};
  NormalizeTensor(in, out, mean, divisor);
  const float expected[] = {0.f, 2.f, 6.f, 12.f, 20.f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(At(out, i), expected[i]);
  NormalizeTensor(in, in, mean, divisor);  // in place
  for (int i = 0; i < 5; ++i) EXPECT_EQ(At(in, i), expected[i]);
}

TEST(TensorNormalize, ZScoreUsesTheSampleDeviation) {
  IMat in = Tensor({2.f, 4.f, 4.f, 4.f, 5.f, 5.f, 7.f, 9.f, 1.f});
  IMat out(DEV_CPU, IMatDims{1, 9}, ELEM_F32);
  ZScoreTensor(in, out);
  const float mean = 41.f / 9.f;
  double ss = 0;
  for (int i = 0; i < 9; ++i) ss += (At(in, i) - mean) * (At(in, i) - mean);
  const float s = static_cast<float>(std::sqrt(ss / 8.0)) + 1e-6f;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(At(out, i), (At(in, i) - mean) / s, 1e-5f) << i;
  EXPECT_EQ(At(in, 0), 2.f);  // the input is left alone
}

// A constant tensor has a deviation of 0: the 1e-6 keeps every score 0.
TEST(TensorNormalize, ZScoreOfAConstantIsZero) {
  IMat in = Tensor({5.f, 5.f, 5.f, 5.f, 5.f});
  IMat out(DEV_CPU, IMatDims{1, 5}, ELEM_F32);
  ZScoreTensor(in, out);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(At(out, i), 0.f) << i;
}

TEST(TensorNormalize, RefusesWhatItCannotRead) {
  IMat one = Tensor({3.f});
  IMat one_out(DEV_CPU, IMatDims{1, 1}, ELEM_F32);
  // One element: the sample deviation would divide by zero.
  EXPECT_THROW(ZScoreTensor(one, one_out), std::invalid_argument);

  IMat in = Tensor({1.f, 2.f, 3.f, 4.f});
  IMat shorter(DEV_CPU, IMatDims{1, 2}, ELEM_F32);
  EXPECT_THROW(NormalizeTensor(in, shorter, Vec4d{}, Vec4d{}), std::invalid_argument);
  IMat image(DEV_CPU, 1, 2, 2, PIX_FMT_GRAYF32);
  EXPECT_THROW(ZScoreTensor(image, image), std::invalid_argument);
  IMat u8(DEV_CPU, IMatDims{1, 4}, ELEM_U8);
  EXPECT_THROW(ZScoreTensor(u8, u8), std::invalid_argument);
  // Either side held as one buffer per image is not one run of floats.
  IMat flat(DEV_CPU, IMatDims{2, 2}, ELEM_F32);
  IMat per_image(DEV_CPU, IMatDims{2, 2}, ELEM_F32, AutoSteps(), true);
  ASSERT_TRUE(per_image.PerImageBuffers());
  EXPECT_THROW(NormalizeTensor(flat, per_image, Vec4d{}, Vec4d{}), std::invalid_argument);
  EXPECT_THROW(NormalizeTensor(per_image, flat, Vec4d{}, Vec4d{}), std::invalid_argument);
  EXPECT_THROW(ZScoreTensor(flat, per_image), std::invalid_argument);
}

// Caller memory need not start on a 16-byte boundary: every start offset and
// sizes shorter than, equal to and past the unaligned head give the same
// mean and deviation as a plain double-precision sum.
TEST(TensorNormalize, ZScoreOfUnalignedCallerMemory) {
  const float values[] = {9.f, -3.f, 4.f, 12.f, 0.5f, 7.f, -1.f, 2.f, 30.f, 6.f, 5.f};
  for (int n : {2, 3, 4, 5, 11}) {
    for (int offset = 0; offset < 4; ++offset) {
      alignas(16) float buffer[16] = {};
      for (int i = 0; i < 16 - offset; ++i) buffer[offset + i] = 1000.f;  // never summed
      for (int i = 0; i < n; ++i) buffer[offset + i] = values[i];
      IMat t(DEV_CPU, IMatDims{1, n}, ELEM_F32, buffer + offset);
      double sum = 0, ss = 0;
      for (int i = 0; i < n; ++i) sum += values[i];
      const double mean = sum / n;
      for (int i = 0; i < n; ++i) ss += (values[i] - mean) * (values[i] - mean);
      const double s = std::sqrt(ss / (n - 1)) + 1e-6;
      ZScoreTensor(t, t);
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(buffer[offset + i], (values[i] - mean) / s, 1e-5) << "n " << n << " offset " << offset;
      }
      EXPECT_EQ(buffer[offset + n], 1000.f);  // past the tensor: untouched
    }
  }
}

}  // namespace
}  // namespace sdk_cv
