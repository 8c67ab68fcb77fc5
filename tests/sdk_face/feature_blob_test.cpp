// Feature blobs through their C entries: text form, packing, comparison,
// score mapping and feature update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FeatureDatabase.h"
#include "cv_common_face_analysis.h"
#include "feature_blob.h"
#include "feature_kit.h"

namespace feature_blob_test {
namespace {

namespace fb = vizov::feature;

using Blob = face_test::Feature;

Blob MakeBlob(const std::vector<float>& values, uint32_t flags = 7) {
  return face_test::MakeFeature(values, flags);
}

// An encoder written from RFC 4648 section 4, independent of the library's.
std::string Rfc4648(const unsigned char* p, size_t n) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (i + 1 < n) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    if (i + 2 < n) v |= p[i + 2];
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += i + 1 < n ? a[(v >> 6) & 63] : '=';
    out += i + 2 < n ? a[v & 63] : '=';
  }
  return out;
}

std::string Text(const cv_feature_header_t* b) {
  std::string s(static_cast<size_t>((b->len + 2) / 3 * 4 + 1), 'x');
  EXPECT_EQ(cv_common_feature_to_string(b, &s[0]), 0);
  EXPECT_EQ(s.back(), '\0');
  s.pop_back();
  return s;
}

std::vector<float> RandomValues(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = d(rng);
  return v;
}

TEST(FeatureTextTest, RoundTripsAndMatchesRfc4648) {
  for (int n : {1, 2, 3, 128}) {
    Blob b = MakeBlob(RandomValues(n, static_cast<unsigned>(n)));
    const std::string text = Text(b.get());
    EXPECT_EQ(text, Rfc4648(reinterpret_cast<const unsigned char*>(b.get()), static_cast<size_t>(b->len)));
    if (n == 128) {
      EXPECT_EQ(text.size(), 700u);  // len 524
    }
    Blob back(cv_common_feature_from_string(text.c_str()));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->len, b->len);
    EXPECT_EQ(std::memcmp(back.get(), b.get(), static_cast<size_t>(b->len)), 0);
  }
}

TEST(FeatureTextTest, RefusesTextsThatDoNotDecodeToTheStatedLength) {
  Blob b = MakeBlob(RandomValues(5, 3));  // len 32: text ends in "="
  const std::string text = Text(b.get());
  ASSERT_EQ(text.back(), '=');
  Blob unpadded(cv_common_feature_from_string(text.substr(0, text.size() - 1).c_str()));
  ASSERT_NE(unpadded, nullptr);
  EXPECT_EQ(std::memcmp(unpadded.get(), b.get(), 32), 0);
  // Skipped characters past the header's 16 change nothing.
  Blob spaced(cv_common_feature_from_string((text.substr(0, 20) + " \n\x80=" + text.substr(20)).c_str()));
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(std::memcmp(spaced.get(), b.get(), 32), 0);

  Blob whole = MakeBlob(RandomValues(6, 4));  // len 36: no padding
  cv_feature_header_t huge{0, 0, 0x7ffffff0};
  cv_feature_header_t odd{0, 0, 14};
  cv_feature_header_t small{0, 0, 8};
  const std::string cases[] = {
      text.substr(0, text.size() - 4),  // short of the stated length
      Text(whole.get()) + "AAAA",       // longer (no padding ends it)
      Rfc4648(reinterpret_cast<unsigned char*>(&huge), 12),
      Rfc4648(reinterpret_cast<unsigned char*>(&odd), 12) + "AAA=",
      Rfc4648(reinterpret_cast<unsigned char*>(&small), 12),
      "",
      "====",
  };
  for (const std::string& t : cases) EXPECT_EQ(cv_common_feature_from_string(t.c_str()), nullptr) << t;
  EXPECT_EQ(cv_common_feature_from_string(nullptr), nullptr);
  char out[8];
  EXPECT_EQ(cv_common_feature_to_string(nullptr, out), -1);
  EXPECT_EQ(cv_common_feature_to_string(&odd, out), -1);
}

TEST(FeaturePackTest, LevelsCodesAndTheProductTable) {
  const struct {
    float v;
    int level;
  } levels[] = {{0.f, 256}, {-1.5f, 0}, {1.f, 511}, {NAN, 0}, {-INFINITY, 0}, {INFINITY, 511}, {0.5f, 384}};
  for (const auto& c : levels) EXPECT_EQ(fb::PackLevel(c.v), c.level) << c.v;
  for (int q = 0; q < 512; ++q) {
    const int code = fb::PackCode(q);
    EXPECT_EQ(fb::UnpackIndex(code), q);
    EXPECT_EQ(fb::UnpackValue(code), (static_cast<float>(q) - 255.5f) / 256.f);
  }
  const int32_t* t = fb::ProductTable();
  for (int i : {0, 7, 300, 511})
    for (int j : {1, 256, 511})
      EXPECT_EQ(t[i * 512 + j], static_cast<int32_t>((fb::UnpackIndex(i) - 255.5f) * (fb::UnpackIndex(j) - 255.5f)));
}

TEST(FeaturePackTest, CompressDecompressCompare) {
  std::vector<float> av = RandomValues(64, 1), bv = RandomValues(64, 2);
  Blob a = MakeBlob(av), b = MakeBlob(bv);
  ASSERT_EQ(cv_common_feature_normalize(a.get()), 0);
  ASSERT_EQ(cv_common_feature_normalize(b.get()), 0);
  float plain = 0.f;
  ASSERT_EQ(cv_common_feature_compare(a.get(), b.get(), &plain), 0);
  Blob pa = MakeBlob(std::vector<float>(fb::Values(a.get()), fb::Values(a.get()) + 64));
  Blob pb = MakeBlob(std::vector<float>(fb::Values(b.get()), fb::Values(b.get()) + 64));
  ASSERT_EQ(cv_common_feature_compress(pa.get()), 0);
  ASSERT_EQ(cv_common_feature_compress(pb.get()), 0);
  EXPECT_EQ(cv_common_feature_compress(pa.get()), -1);  // already packed
  EXPECT_NE(pa->flags & 0x80000000u, 0u);

  cv_feature_header_t* raw = nullptr;
  ASSERT_EQ(cv_common_feature_decompress(pa.get(), &raw), 0);
  Blob ua(raw);
  EXPECT_EQ(ua->flags, 7u);
  EXPECT_EQ(ua->len, a->len);
  for (int i = 0; i < 64; ++i) {
    const int q = fb::PackLevel(fb::Values(a.get())[i]);
    EXPECT_EQ(fb::Values(ua.get())[i], (q - 255.5f) / 256.f);
  }
  // Packed with plain: the unpacked values' dot with the plain ones.
  float mixed = 0.f, expect = 0.f;
  for (int i = 0; i < 64; ++i) expect += fb::Values(ua.get())[i] * fb::Values(b.get())[i];
  ASSERT_EQ(cv_common_feature_compare(pa.get(), b.get(), &mixed), 0);
  EXPECT_EQ(mixed, expect);
  float packed = 0.f;
  ASSERT_EQ(cv_common_feature_compare(pa.get(), pb.get(), &packed), 0);
  EXPECT_NEAR(packed, plain, 0.01f);
  // Packed with packed: the products of the two level offsets (256 times
  // the unpacked values), each cut to its integer part, over 65536; a packed
  // set with itself likewise.
  raw = nullptr;
  ASSERT_EQ(cv_common_feature_decompress(pb.get(), &raw), 0);
  Blob ub(raw);
  double both = 0.0, square = 0.0;
  for (int i = 0; i < 64; ++i) {
    const double x = 256.0 * fb::Values(ua.get())[i], y = 256.0 * fb::Values(ub.get())[i];
    both += std::trunc(x * y);
    square += std::trunc(x * x);
  }
  EXPECT_FLOAT_EQ(packed, static_cast<float>(both / 65536.0));
  float self = 0.f;
  ASSERT_EQ(cv_common_feature_compare(pa.get(), pa.get(), &self), 0);
  EXPECT_FLOAT_EQ(self, static_cast<float>(square / 65536.0));
  // One value: 1 packs to the top level, 255.5 above the middle; its square
  // cut to 65280.
  Blob one = MakeBlob({1.f}), one2 = MakeBlob({1.f});
  ASSERT_EQ(cv_common_feature_compress(one.get()), 0);
  ASSERT_EQ(cv_common_feature_compress(one2.get()), 0);
  ASSERT_EQ(cv_common_feature_compare(one.get(), one2.get(), &self), 0);
  EXPECT_EQ(self, 65280.f / 65536.f);

  // Kinds, lengths and codes.
  Blob other = MakeBlob(bv, 8);
  Blob shorter = MakeBlob(RandomValues(63, 4));
  float s = 42.f;
  EXPECT_EQ(cv_common_feature_compare(a.get(), other.get(), &s), -1);
  EXPECT_EQ(cv_common_feature_compare(a.get(), shorter.get(), &s), -1);
  EXPECT_EQ(cv_common_feature_compare(nullptr, b.get(), &s), -1);
  for (float bad : {512.f, -1.f, NAN, INFINITY, 1e30f}) {
    fb::Values(pb.get())[3] = bad;
    EXPECT_EQ(cv_common_feature_compare(pa.get(), pb.get(), &s), static_cast<int>(0x81900004u));
    EXPECT_EQ(cv_common_feature_compare(b.get(), pb.get(), &s), static_cast<int>(0x81900004u));
    raw = nullptr;
    EXPECT_EQ(cv_common_feature_decompress(pb.get(), &raw), static_cast<int>(0x81900004u));
    EXPECT_EQ(raw, nullptr);
  }
  EXPECT_EQ(s, 42.f);
  EXPECT_EQ(cv_common_feature_decompress(a.get(), &raw), -1);  // plain
  Blob empty = MakeBlob({});
  empty->flags |= 0x80000000u;
  EXPECT_EQ(cv_common_feature_decompress(empty.get(), &raw), -1);
  Blob empty2 = MakeBlob({});
  empty2->flags |= 0x80000000u;
  ASSERT_EQ(cv_common_feature_compare(empty.get(), empty2.get(), &s), 0);
  EXPECT_EQ(s, 0.f);
  Blob zero = MakeBlob({0, 0, 0});
  EXPECT_EQ(cv_common_feature_normalize(zero.get()), -4);
  EXPECT_EQ(cv_common_feature_normalize(empty2.get()), -1);  // packed
}

TEST(FeatureScoreTest, MapAndUpdate) {
  const float k[] = {0.f, 0.5f, 1.f}, m[] = {0.f, 80.f, 100.f};
  const struct {
    float x;
    float y;
  } maps[] = {{0.75f, 90.f}, {1.f, 100.f}, {1.2f, 100.f}, {-0.1f, 0.f}, {0.25f, 40.f}};
  for (const auto& c : maps) {
    float out = -1.f;
    ASSERT_EQ(cv_common_feature_score_map(k, m, 3, &out, c.x), 0);
    EXPECT_FLOAT_EQ(out, c.y) << c.x;
  }
  float out = 7.f;
  EXPECT_EQ(cv_common_feature_score_map(k, m, 3, &out, NAN), -1);
  EXPECT_EQ(cv_common_feature_score_map(k, m, 0, &out, 0.5f), -1);
  EXPECT_EQ(out, 7.f);

  FeatureDatabase db;
  ASSERT_EQ(cv_common_feature_search_set_param(&db, 1, 0.6f), 0);
  ASSERT_EQ(cv_common_feature_search_set_param(&db, 2, 0.6f), 0);
  ASSERT_EQ(cv_common_feature_search_set_param(&db, 4, 0.5f), 0);
  ASSERT_EQ(cv_common_feature_search_set_param(&db, 8, 0.9f), 0);
  EXPECT_EQ(cv_common_feature_search_set_param(&db, 3, 0.9f), -1);
  float got = 0.f;
  ASSERT_EQ(cv_common_feature_search_get_param(&db, 8, &got), 0);
  EXPECT_EQ(got, 0.9f);

  Blob stored = MakeBlob({1, 0, 0});
  Blob fresh = MakeBlob({0, 1, 0});
  ASSERT_EQ(cv_common_feature_update(&db, stored.get(), fresh.get(), 0.5f), 0);  // below threshold
  EXPECT_EQ(fb::Values(stored.get())[0], 1.f);
  ASSERT_EQ(cv_common_feature_update(&db, stored.get(), fresh.get(), 0.8f), 0);
  const float w = static_cast<float>(0.9 + static_cast<double>((0.8f - 0.6f) * (0.5f - 0.9f)) / (1.0 - 0.6f));
  const float n = std::sqrt(w * w + (1 - w) * (1 - w));
  EXPECT_FLOAT_EQ(fb::Values(stored.get())[0], w / n);
  EXPECT_FLOAT_EQ(fb::Values(stored.get())[1], (1 - w) / n);
  // A score equal to the threshold (also the low score) updates: the stored
  // feature weighs 0.9 there.
  Blob at_threshold = MakeBlob({1, 0, 0});
  ASSERT_EQ(cv_common_feature_update(&db, at_threshold.get(), fresh.get(), 0.6f), 0);
  EXPECT_FLOAT_EQ(fb::Values(at_threshold.get())[0], 0.9f / std::sqrt(0.82f));
  EXPECT_FLOAT_EQ(fb::Values(at_threshold.get())[1], 0.1f / std::sqrt(0.82f));

  Blob opposite = MakeBlob({-1, 0, 0});
  Blob unit = MakeBlob({1, 0, 0});
  ASSERT_EQ(cv_common_feature_search_set_param(&db, 4, 0.5f), 0);
  ASSERT_EQ(cv_common_feature_search_set_param(&db, 8, 0.5f), 0);
  EXPECT_EQ(cv_common_feature_update(&db, unit.get(), opposite.get(), 0.8f), -4);
  EXPECT_EQ(fb::Values(unit.get())[0], 1.f);
  Blob longer = MakeBlob({1, 0, 0, 0});
  Blob packed = MakeBlob({1, 0, 0});
  packed->flags |= 0x80000000u;
  EXPECT_EQ(cv_common_feature_update(&db, unit.get(), longer.get(), 0.8f), -1);
  EXPECT_EQ(cv_common_feature_update(&db, unit.get(), packed.get(), 0.8f), -1);
  EXPECT_EQ(cv_common_feature_update(nullptr, unit.get(), fresh.get(), 0.8f), -2);
}

}  // namespace
}  // namespace feature_blob_test
