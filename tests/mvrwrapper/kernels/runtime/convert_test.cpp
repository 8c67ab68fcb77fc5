#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "mvr_convert.h"

namespace {

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

mvr_quant_params params(float scale, float min) {
  mvr_quant_params p{};
  p.scale = scale;
  p.min = min;
  return p;
}

}  // namespace

TEST(MvrHalf, TiesOverflowSubnormalsAndExactLength) {
  const struct { float in; uint16_t out; } table[] = {
      {1.0f, 0x3C00},
      {1.0f + 0x1p-11f, 0x3C00},              // tie between 0x3C00 and 0x3C01: even
      {1.0f + 3 * 0x1p-11f, 0x3C02},          // tie between 0x3C01 and 0x3C02: even
      {65504.0f, 0x7BFF},
      {65519.0f, 0x7BFF},
      {65520.0f, 0x7C00},                     // rounds past the largest half: infinity
      {1e6f, 0x7C00},
      {-1e6f, 0xFC00},
      {0x1p-24f, 0x0001},                     // smallest subnormal
      {0x1p-25f, 0x0000},                     // tie to even zero
      {0x1.8p-25f, 0x0001},
      {-0.0f, 0x8000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
  };
  for (const auto& row : table) {
    uint16_t h = 0;
    mvr_convert_f32_to_f16(&row.in, &h, 1);
    EXPECT_EQ(h, row.out) << row.in;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint16_t h;
  mvr_convert_f32_to_f16(&nan, &h, 1);
  EXPECT_EQ(h & 0x7C00, 0x7C00);
  EXPECT_NE(h & 0x3FF, 0);

  // Ten values: a block of eight and a tail of two, exactly ten written.
  std::vector<float> src = {0.5f, -2.0f, 3.25f, 1e-5f, 100.0f, -0.125f, 7.0f, 1024.0f, 0.1f, -65504.0f};
  std::vector<uint16_t> half(src.size());
  std::vector<float> back(src.size());
  mvr_convert_f32_to_f16(src.data(), half.data(), src.size());
  mvr_convert_f16_to_f32(half.data(), back.data(), back.size());
  for (size_t i = 0; i < src.size(); ++i) {
    EXPECT_NEAR(back[i], src[i], std::fabs(src[i]) * 1e-3f + 1e-7f) << i;
  }
  EXPECT_EQ(back[4], 100.0f);
  uint16_t sub = 0x0001;
  float w;
  mvr_convert_f16_to_f32(&sub, &w, 1);
  EXPECT_EQ(w, 0x1p-24f);
}

// The vector blocks, native and NEON, give the bits of the scalar rules
// (which take the tails, so a one-element call is the reference): every half
// value, and floats at
// each rounding boundary of the half range (subnormal and normal ties, the
// carry into infinity, NaN payloads, float subnormals), each with its
// neighbours, placed in blocks of eight.
TEST(MvrHalf, VectorBlocksMatchScalarRulesBitForBit) {
  std::vector<uint16_t> halves(65536);
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<uint16_t>(i);
  std::vector<float> wide(halves.size()), portable(halves.size());
  mvr_convert_f16_to_f32(halves.data(), wide.data(), halves.size());
  mvr_convert_f16_to_f32_portable(halves.data(), portable.data(), halves.size());
  int widen_mismatches = 0;
  for (size_t i = 0; i < halves.size(); ++i) {
    float one;
    mvr_convert_f16_to_f32(&halves[i], &one, 1);
    widen_mismatches += bits_of(one) != bits_of(wide[i]) || bits_of(one) != bits_of(portable[i]);
  }
  EXPECT_EQ(widen_mismatches, 0);

  const uint32_t centres[] = {0x33000000u, 0x33400000u, 0x337FFFFFu, 0x38800000u, 0x387FE000u,
                              0x387FF000u, 0x38801000u, 0x3F801000u, 0x3F803000u, 0x477FEFFFu,
                              0x477FF000u, 0x47800000u, 0x7F800000u, 0x7F800001u, 0x7FA00000u,
                              0x7FC00000u, 0x7FFFFFFFu, 0x00000001u, 0x007FFFFFu, 0x00000000u};
  std::vector<float> src;
  for (uint32_t c : centres) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      for (int d = -3; d <= 3; ++d) {
        const uint32_t b = (c + static_cast<uint32_t>(d)) | sign;
        float f;
        std::memcpy(&f, &b, 4);
        src.push_back(f);
      }
    }
  }
  for (uint32_t h = 0; h < 65536; h += 7) {  // every half step's midpoints
    for (uint32_t offset : {0x0FFFu, 0x1000u, 0x1001u}) {
      const uint32_t finite = (h & 0x7FFFu) < 0x7C00u ? ((h & 0x7FFFu) + (112u << 10)) << 13 : 0u;
      const uint32_t b = finite + offset;
      float f;
      std::memcpy(&f, &b, 4);
      src.push_back(f);
    }
  }
  std::vector<uint16_t> narrow(src.size()), narrow_portable(src.size());
  mvr_convert_f32_to_f16(src.data(), narrow.data(), src.size());
  mvr_convert_f32_to_f16_portable(src.data(), narrow_portable.data(), src.size());
  int narrow_mismatches = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    uint16_t one;
    mvr_convert_f32_to_f16(&src[i], &one, 1);
    narrow_mismatches += one != narrow[i] || one != narrow_portable[i];
  }
  EXPECT_EQ(narrow_mismatches, 0);
}

// The plain quantiser's vector blocks (native and NEON) round halves away
// from zero exactly as its scalar tail: values on and next to every rounding
// point, beyond both ends and NaN; the dequantiser's forms agree bit for bit.
TEST(MvrQuantize, PlainVectorBlocksMatchScalarTail) {
  // The last scale is so small that twice its inverse overflows.
  const mvr_quant_params forms[] = {params(8.0f / 255.0f, -4.0f), params(1.0f, 0.0f),
                                    params(0.0137f, 1.5f), params(5e-39f, 0.0f)};
  for (const mvr_quant_params& p : forms) {
    std::vector<float> src;
    for (int k = -8; k < 256 * 4 + 8; ++k) {
      const float x = p.min + p.scale * (static_cast<float>(k) / 4.0f);
      src.insert(src.end(), {std::nextafter(x, -1e30f), x, std::nextafter(x, 1e30f)});
    }
    src.insert(src.end(), {std::numeric_limits<float>::quiet_NaN(), -1e30f, 1e30f,
                           std::numeric_limits<float>::infinity()});
    std::vector<uint8_t> block(src.size()), portable(src.size());
    const int n = static_cast<int>(src.size());
    mvr_quantize_u8(src.data(), n, &p, block.data());
    mvr_quantize_u8_portable(src.data(), n, &p, portable.data());
    int mismatches = 0;
    for (size_t i = 0; i < src.size(); ++i) {
      uint8_t one;
      mvr_quantize_u8(&src[i], 1, &p, &one);
      mismatches += one != block[i] || one != portable[i];
    }
    EXPECT_EQ(mismatches, 0) << p.scale;
    std::vector<float> back(src.size()), back_portable(src.size());
    mvr_dequantize_u8(block.data(), n, &p, back.data());
    mvr_dequantize_u8_portable(block.data(), n, &p, back_portable.data());
    EXPECT_EQ(std::memcmp(back.data(), back_portable.data(), back.size() * 4), 0) << p.scale;
  }
}

TEST(MvrQuantize, RoundingRulesOfEachForm) {
  const mvr_quant_params p = params(1.0f, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Halves away from zero (plain form, tails).
  const float in[] = {2.5f, 254.6f, 300.0f, -3.0f, 0.49999997f, nan, 0.5f};
  const uint8_t expected[] = {3, 255, 255, 0, 0, 0, 1};
  uint8_t out[7];
  mvr_quantize_u8(in, 7, &p, out);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], expected[i]) << i;

  // The 16-element blocks of the vector form add 0.5 and truncate:
  // 0.49999997 + 0.5 rounds to 1.0 there, while the tail rounds it to 0.
  std::vector<float> v(17, 0.49999997f);
  v[1] = 2.5f;
  v[2] = -0.7f;
  v[3] = nan;
  v[4] = 1e9f;
  std::vector<uint8_t> q(17);
  mvr_quantize_u8_neon(v.data(), 17, &p, q.data());
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q[1], 3);
  EXPECT_EQ(q[2], 0);
  EXPECT_EQ(q[3], 0);
  EXPECT_EQ(q[4], 255);
  EXPECT_EQ(q[16], 0);

  // Nothing for n < 1 or null buffers.
  uint8_t untouched = 9;
  mvr_quantize_u8(in, 0, &p, &untouched);
  mvr_quantize_u8_neon(in, -1, &p, &untouched);
  mvr_quantize_u8(nullptr, 1, &p, &untouched);
  EXPECT_EQ(untouched, 9);
}

TEST(MvrQuantize, DequantiseFormsAgreeAndChunkedFormsMatch) {
  const mvr_quant_params p = params(0.1f, -3.0f);
  std::vector<uint8_t> codes(45);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 37);
  std::vector<float> a(codes.size()), b(codes.size()), c(codes.size());
  mvr_dequantize_u8(codes.data(), 45, &p, a.data());
  mvr_dequantize_u8_neon(codes.data(), 45, &p, b.data());
  ASSERT_EQ(mvr_dequantize_u8_mt(codes.data(), 45, &p, c.data(), 4), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(bits_of(a[i]), bits_of(b[i])) << i;
    EXPECT_EQ(bits_of(a[i]), bits_of(c[i])) << i;
    EXPECT_EQ(bits_of(a[i]), bits_of(-3.0f + 0.1f * static_cast<float>(codes[i]))) << i;
  }
  float d;
  const uint8_t zero = 0;
  mvr_dequantize_u8(&zero, 1, &p, &d);
  EXPECT_EQ(d, -3.0f);

  // Chunked quantisation equals the vector form chunk by chunk: with 3
  // threads over 40 elements the chunks are 13, 13 and 14 elements.
  std::vector<float> x(40);
  for (size_t i = 0; i < x.size(); ++i) x[i] = -4.0f + 0.37f * static_cast<float>(i);
  std::vector<uint8_t> chunked(40), expect(40);
  ASSERT_EQ(mvr_quantize_u8_mt(x.data(), 40, &p, chunked.data(), 3), 0);
  mvr_quantize_u8_neon(x.data(), 13, &p, expect.data());
  mvr_quantize_u8_neon(x.data() + 13, 13, &p, expect.data() + 13);
  mvr_quantize_u8_neon(x.data() + 26, 14, &p, expect.data() + 26);
  EXPECT_EQ(chunked, expect);
  EXPECT_EQ(mvr_quantize_u8_mt(x.data(), 40, &p, chunked.data(), 0), 7);
  EXPECT_EQ(mvr_quantize_u8_mt(x.data(), 40, &p, chunked.data(), 129), 7);
}

TEST(MvrQuantize, NudgedParameters) {
  const struct { float min, max, scale, out_min, out_max; int zp; } table[] = {
      {-1.0f, 1.0f, 0.0078740157f, -1.0f, 1.0078740f, 127},
      {-0.3f, 1.0f, 0.0051020407f, -0.30102041f, 1.0f, 59},
      {0.5f, 2.0f, 2.0f / 255.0f, 0.0f, 2.0f, 0},
      {-2.0f, -1.0f, 2.0f / 255.0f, -2.0f, 0.0f, 255},
      {0.0f, 0.0f, 1e-4f / 255.0f, 0.0f, 0.0f, 0},
  };
  for (const auto& row : table) {
    mvr_quant_params p{};
    p.min = row.min;
    p.max = row.max;
    mvr_quant_params_from_range(&p);
    EXPECT_FLOAT_EQ(p.scale, row.scale) << row.min << " " << row.max;
    EXPECT_FLOAT_EQ(p.min, row.out_min) << row.min << " " << row.max;
    EXPECT_FLOAT_EQ(p.max, row.out_max) << row.min << " " << row.max;
    EXPECT_EQ(p.zero_point, row.zp) << row.min << " " << row.max;
  }
  mvr_quant_params p{};
  mvr_quant_params_from_min_max(&p, -0.5f, 1.0f);
  EXPECT_EQ(p.scale, 1.5f / 255.0f);
  EXPECT_EQ(p.zero_point, static_cast<int>(std::round(0.5f / (1.5f / 255.0f))));  // 85
  mvr_quant_params_from_scale(&p, 0.5f, -10.2f);
  EXPECT_EQ(p.zero_point, 20);  // 20.4 truncated
  EXPECT_FLOAT_EQ(p.max, 117.3f);
  mvr_quant_params_from_zero_point(10, &p, 0.5f);
  EXPECT_EQ(p.min, -5.0f);
  EXPECT_EQ(p.max, 122.5f);

  const float data[] = {-1.0f, 0.0f, 1.0f, 0.5f};
  uint8_t q[4];
  mvr_quant_params a{};
  mvr_quantize_u8_auto(data, 4, &a, q);
  EXPECT_EQ(a.zero_point, 127);
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[1], 127);
  EXPECT_EQ(q[2], 254);
  // The same range with its top at the last element.
  const float reordered[] = {0.0f, -1.0f, 0.5f, 1.0f};
  mvr_quant_params r{};
  uint8_t rq[4];
  mvr_quantize_u8_auto(reordered, 4, &r, rq);
  EXPECT_EQ(std::memcmp(&r, &a, sizeof(a)), 0);
  EXPECT_EQ(rq[1], 0);
  EXPECT_EQ(rq[3], 254);
  // No data: nothing is read or written, the parameters keep their values.
  mvr_quant_params kept = a;
  mvr_quantize_u8_auto(nullptr, 0, &kept, nullptr);
  mvr_quantize_u8_auto(data, 0, &kept, q);
  EXPECT_EQ(std::memcmp(&kept, &a, sizeof(a)), 0);
  EXPECT_EQ(q[0], 0);

  int32_t i32[3];
  const float f[] = {2.5f, -2.5f, 1e20f};
  mvr_quantize_i32(f, 3, 10, i32, 1.0f);
  EXPECT_EQ(i32[0], 13);
  EXPECT_EQ(i32[1], 7);
  EXPECT_EQ(i32[2], INT32_MAX);
}

TEST(MvrLayout, PlanarBlockedRoundTripWithPadding) {
  // C = 3, H = W = 1: (a, b, c) -> (a, b, c, fill) and back.
  const uint8_t abc[3] = {10, 20, 30};
  uint8_t blocked[4], planar[3];
  mvr_layout_planar_to_block4_u8(abc, 1, 3, 1, 1, 7, blocked);
  EXPECT_EQ(std::vector<uint8_t>(blocked, blocked + 4), (std::vector<uint8_t>{10, 20, 30, 7}));
  mvr_layout_block4_to_planar_u8(blocked, 1, 3, 1, 1, planar);
  EXPECT_EQ(std::vector<uint8_t>(planar, planar + 3), (std::vector<uint8_t>{10, 20, 30}));

  // Vector and scalar forms agree on shapes with 16-pixel blocks and tails.
  const int shapes[][4] = {{2, 5, 3, 7}, {1, 8, 4, 4}, {1, 1, 1, 1}, {2, 6, 5, 9}};
  for (const auto& s : shapes) {
    const int N = s[0], C = s[1], H = s[2], W = s[3];
    const size_t planar_n = static_cast<size_t>(N) * C * H * W;
    const size_t blocked_n = static_cast<size_t>(N) * ((C + 3) / 4) * 4 * H * W;
    std::vector<uint8_t> src(planar_n);
    for (size_t i = 0; i < planar_n; ++i) src[i] = static_cast<uint8_t>(i * 13 + 1);
    std::vector<uint8_t> b1(blocked_n), b2(blocked_n), p1(planar_n), p2(planar_n);
    mvr_layout_planar_to_block4_u8(src.data(), N, C, H, W, 99, b1.data());
    mvr_layout_planar_to_block4_u8_neon(src.data(), N, C, H, W, 99, b2.data());
    EXPECT_EQ(b1, b2) << C << "x" << H << "x" << W;
    mvr_layout_block4_to_planar_u8(b1.data(), N, C, H, W, p1.data());
    mvr_layout_block4_to_planar_u8_neon(b1.data(), N, C, H, W, p2.data());
    EXPECT_EQ(p1, src);
    EXPECT_EQ(p2, src);

    // Quantising straight into the blocked order equals quantising the
    // planar data pixel by pixel with the rule of each pixel's position.
    std::vector<float> f(planar_n);
    for (size_t i = 0; i < planar_n; ++i) f[i] = static_cast<float>(src[i]) * 0.5f + 0.25f;
    const mvr_quant_params p = params(0.5f, 0.0f);
    std::vector<uint8_t> qb(blocked_n), expect(blocked_n);
    mvr_quantize_planar_to_block4_u8(f.data(), N, C, H, W, &p, 3, qb.data());
    std::vector<uint8_t> qp(planar_n);
    // v = x / 0.5 is an integer + 0.5 here: truncation after +0.5 and
    // halves-away rounding agree, so the plain form is the reference.
    mvr_quantize_u8(f.data(), static_cast<int>(planar_n), &p, qp.data());
    mvr_layout_planar_to_block4_u8(qp.data(), N, C, H, W, 3, expect.data());
    EXPECT_EQ(qb, expect) << C << "x" << H << "x" << W;
  }
}

// Quantising into the blocked order (native where built) gives the bytes of
// the NEON plain form followed by the layout change when every channel plane
// is whole 16-element blocks: values on and next to every truncation point,
// beyond both ends, huge and NaN.
TEST(MvrQuantize, BlockedFormMatchesNeonBlocks) {
  const mvr_quant_params p = params(8.0f / 255.0f, -4.0f);
  std::vector<float> values;
  for (int k = -8; k < 256 * 4 + 8; ++k) {
    const float x = p.min + p.scale * (static_cast<float>(k) / 4.0f);
    values.insert(values.end(), {std::nextafter(x, -1e30f), x, std::nextafter(x, 1e30f)});
  }
  values.insert(values.end(), {std::numeric_limits<float>::quiet_NaN(), -1e30f, 1e30f, 3e9f,
                               -3e9f, std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()});
  const int N = 2, C = 5, H = 3, W = 16;  // a padded channel group, planes of 32 + 16
  const size_t planar_n = static_cast<size_t>(N) * C * H * W;
  std::vector<float> src(planar_n);
  for (size_t i = 0; i < planar_n; ++i) src[i] = values[(i * 37) % values.size()];
  for (size_t start = 0; start < values.size(); start += planar_n) {
    for (size_t i = 0; i < planar_n && start + i < values.size(); ++i) src[i] = values[start + i];
    std::vector<uint8_t> planar(planar_n), expect(static_cast<size_t>(N) * 8 * H * W),
        blocked(expect.size());
    mvr_quantize_u8_neon(src.data(), static_cast<int>(planar_n), &p, planar.data());
    mvr_layout_planar_to_block4_u8(planar.data(), N, C, H, W, 7, expect.data());
    mvr_quantize_planar_to_block4_u8(src.data(), N, C, H, W, &p, 7, blocked.data());
    ASSERT_EQ(blocked, expect) << start;
  }
}

TEST(MvrFixedPoint, HelpersAndRefusals) {
  EXPECT_EQ(mvr_rounding_shift(5, 1), 3);
  EXPECT_EQ(mvr_rounding_shift(-3, 1), -1);
  EXPECT_EQ(mvr_rounding_shift(4, 1), 2);
  EXPECT_EQ(mvr_rounding_shift(6, 2), 2);
  EXPECT_EQ(mvr_saturate_u8(2.5f), 3);
  EXPECT_EQ(mvr_saturate_u8(-1.0f), 0);
  EXPECT_EQ(mvr_saturate_u8(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(mvr_saturate_u8(256.0f), 255);
  EXPECT_EQ(mvr_saturate_bits(20, 4), 15);
  EXPECT_EQ(mvr_saturate_bits(-2, 4), 0);
  EXPECT_EQ(mvr_saturate_bits(9, 4), 9);
  EXPECT_EQ(mvr_saturate_bits_f32(4, 3.5f), 4);
  EXPECT_EQ(mvr_saturate_bits_f32(4, 99.0f), 15);
  EXPECT_EQ(mvr_saturate_bits_f32(4, -0.1f), 0);

  int32_t m;
  int8_t s;
  ASSERT_EQ(mvr_float_to_q31(&m, &s, 0.75f), 0);
  EXPECT_EQ(m, 1610612736);
  EXPECT_EQ(s, 31);
  ASSERT_EQ(mvr_float_to_q31(&m, &s, 3.0f), 0);
  EXPECT_EQ(m, 1610612736);
  EXPECT_EQ(s, 29);
  // Mantissas at and inside the ends of [2^30, 2^31): 1 = 2^30 2^-30,
  // 0.5625 = 9 2^26 2^-31, 0.25 = 2^30 2^-32.
  const struct {
    float x;
    int32_t m;
    int s;
  } exact[] = {{1.0f, 1 << 30, 30}, {0.5625f, 9 << 27, 31}, {0.25f, 1 << 30, 32}};
  for (const auto& e : exact) {
    ASSERT_EQ(mvr_float_to_q31(&m, &s, e.x), 0) << e.x;
    EXPECT_EQ(m, e.m) << e.x;
    EXPECT_EQ(s, e.s) << e.x;
  }
  ASSERT_EQ(mvr_float_to_q31(&m, &s, 1e-11f), 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 0);
  int16_t m16;
  ASSERT_EQ(mvr_float_to_q15(&m16, &s, 0.75f), 0);
  EXPECT_EQ(m16, 24576);
  EXPECT_EQ(s, 15);
  ASSERT_EQ(mvr_float_to_qn(&m, &s, 8, 0.75f), 0);
  EXPECT_EQ(m, 96);
  EXPECT_EQ(s, 7);
  // These loop forever without a check: refuse them.
  const float bad[] = {-0.5f, std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float x : bad) {
    m = 5;
    EXPECT_EQ(mvr_float_to_q31(&m, &s, x), 7) << x;
    EXPECT_EQ(m, 0);
    EXPECT_EQ(mvr_float_to_q15(&m16, &s, x), 7) << x;
    EXPECT_EQ(mvr_float_to_qn(&m, &s, 12, x), 7) << x;
  }
  EXPECT_EQ(mvr_float_to_qn(&m, &s, 40, 0.5f), 7);
  EXPECT_EQ(mvr_float_to_q31(nullptr, &s, 0.5f), 7);
}
