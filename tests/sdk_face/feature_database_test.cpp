// The feature database: ids and slots, the listed edge cases, malformed
// records, and searches against a brute-force oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "FeatureDatabase.h"
#include "feature_blob.h"
#include "feature_kit.h"

namespace feature_database_test {
namespace {

namespace fb = vizov::feature;

using Blob = face_test::Feature;

// Checks FeatureDatabase by hand-picked cases, then by random adds, removes and searches compared
// with sorted dot products. Add and Search fill their output buffers with marker values before
// each call, so an output left unwritten shows up in the comparisons. In the hand-picked test the
// steps build on each other: the slots taken and freed early decide the ids and ties expected
// later. Records that GetFeature hands out are wrapped in Blob, which releases them.
Blob MakeBlob(const std::vector<float>& values, uint32_t flags = 3) {
  return face_test::MakeFeature(values, flags);
}

// The call succeeds as a whole even when single records are refused; those get id -1. The random
// test also passes empty batches through here, which must succeed too.
std::vector<int32_t> Add(FeatureDatabase& db, const std::vector<const cv_feature_header_t*>& f) {
  std::vector<int32_t> ids(f.size(), 99);
  EXPECT_TRUE(db.AddFeatures(f.data(), static_cast<int>(f.size()), ids.data()));
  return ids;
}

struct Result {
  std::vector<int32_t> ids;
  std::vector<float> scores;
  int32_t count = -7;
};

// At least one entry is allocated, so that a search with k = 0 still has an element to show it was
// left alone.
Result Search(const FeatureDatabase& db, const cv_feature_header_t* q, int k) {
  Result r;
  r.ids.assign(static_cast<size_t>(std::max(k, 1)), -9);
  r.scores.assign(r.ids.size(), -9.f);
  EXPECT_TRUE(db.Search(q, k, r.ids.data(), r.scores.data(), &r.count));
  return r;
}

TEST(FeatureDatabaseTest, IdsSlotsAndEdgeCases) {
  FeatureDatabase db;
  Blob a = MakeBlob({1, 0}), b = MakeBlob({0, 2}), c = MakeBlob({-1, 0}), zero = MakeBlob({0, 0});
  Blob other_kind = MakeBlob({1, 1}, 4), longer = MakeBlob({1, 1, 1});
  Result none = Search(db, a.get(), 1);
  EXPECT_EQ(none.count, 0);  // nothing ever held
  EXPECT_EQ(Add(db, {a.get(), nullptr, b.get()}), (std::vector<int32_t>{0, -1, 1}));
  EXPECT_EQ(db.dim(), 2u);
  EXPECT_EQ(db.slot_count(), 3u);  // the batch was reserved whole
  // Refused in turn for another kind (4 against 3), for having no length to normalise by, and for
  // three values against two. Only c is stored, in slot 2, which the null record of the first
  // batch had left spare.
  EXPECT_EQ(Add(db, {other_kind.get(), zero.get(), longer.get(), c.get()}),
            (std::vector<int32_t>{-1, -1, -1, 2}));
  EXPECT_TRUE(db.RemoveFeature(0));
  EXPECT_FALSE(db.RemoveFeature(0));
  EXPECT_FALSE(db.RemoveFeature(17));
  // A search scores free slots too: they score 0.
  Blob minus_y = MakeBlob({0, -1});
  // Slot 0 is free and scores 0, as c in slot 2 does, while b scores -1. With k = 1 the lower slot
  // wins, and being free it yields no result. With k = 2 free slots are passed over and c and b
  // come back.
  Result r1 = Search(db, minus_y.get(), 1);
  EXPECT_EQ(r1.count, 0);
  Result r2 = Search(db, minus_y.get(), 2);
  ASSERT_EQ(r2.count, 2);
  EXPECT_EQ(r2.scores[0], 0.f);  // c = (-1, 0)
  EXPECT_EQ(r2.ids[0], 2);
  EXPECT_EQ(r2.ids[1], 1);
  EXPECT_EQ(r2.scores[1], -1.f);
  Result r0 = Search(db, minus_y.get(), 0);
  EXPECT_EQ(r0.count, 0);
  EXPECT_EQ(r0.ids[0], -9);
  // Freed slots come back in the order they were freed.
  Blob d = MakeBlob({0.6f, 0.8f});
  // Slot 3 was already free when slot 0 was removed, so it is handed out first; slots 4 and 5
  // follow below, still ahead of 0.
  EXPECT_EQ(Add(db, {d.get()}), std::vector<int32_t>{3});
  cv_feature_header_t* got = nullptr;
  ASSERT_TRUE(db.GetFeature(3, true, &got));
  Blob held(got);
  EXPECT_EQ(held->flags, 3u | 0x80000000u);
  // 12 header bytes plus two 4-byte values: the length stays that of the plain record although the
  // packed flag is set.
  EXPECT_EQ(held->len, 20);
  EXPECT_EQ(held->reserved, 0);
  EXPECT_FALSE(db.GetFeature(0, false, &got));
  // Equal scores: k = 1 the lower slot, k >= 2 the higher slot first.
  Blob e = MakeBlob({0.6f, 0.8f});
  EXPECT_EQ(Add(db, {e.get()}), std::vector<int32_t>{4});
  Result t1 = Search(db, d.get(), 1);
  ASSERT_EQ(t1.count, 1);
  EXPECT_EQ(t1.ids[0], 3);
  Result t2 = Search(db, d.get(), 2);
  ASSERT_EQ(t2.count, 2);
  EXPECT_EQ(t2.ids[0], 4);
  EXPECT_EQ(t2.ids[1], 3);
  // A third equal score does not push out the two held: the lower slots
  // win the cut.
  Blob f = MakeBlob({0.6f, 0.8f});
  EXPECT_EQ(Add(db, {f.get()}), std::vector<int32_t>{5});
  Result t3 = Search(db, d.get(), 2);
  ASSERT_EQ(t3.count, 2);
  EXPECT_EQ(t3.ids[0], 4);
  EXPECT_EQ(t3.ids[1], 3);
  // Queries that do not fit are refused.
  int32_t ids[2], count = 5;
  float scores[2];
  EXPECT_FALSE(db.Search(longer.get(), 2, ids, scores, &count));
  EXPECT_FALSE(db.Search(other_kind.get(), 2, ids, scores, &count));
  EXPECT_FALSE(db.Search(zero.get(), 2, ids, scores, &count));
  // A length of 15 leaves 3 bytes after the header, which is not a whole value.
  cv_feature_header_t broken{3, 0, 15};
  EXPECT_FALSE(db.Search(&broken, 2, ids, scores, &count));
  EXPECT_EQ(count, 0);
}

TEST(FeatureDatabaseTest, PackedRecordsAndRefusedShapes) {
  FeatureDatabase db;
  Blob packed = MakeBlob({0.6f, -0.8f});
  fb::Compress(packed.get());
  EXPECT_EQ(Add(db, {packed.get()}), std::vector<int32_t>{0});
  cv_feature_header_t* got = nullptr;
  ASSERT_TRUE(db.GetFeature(0, false, &got));
  Blob plain(got);
  EXPECT_EQ(plain->flags, 3u);
  EXPECT_NEAR(fb::Values(plain.get())[0], 0.6f, 0.01f);
  // The packed flag is set by hand on plain floats that never went through Compress.
  Blob bad = MakeBlob({600.f, 1.f}, 3 | 0x80000000u);
  EXPECT_EQ(Add(db, {bad.get()}), std::vector<int32_t>{-1});
  // The first record fixes the shape only when it has one.
  FeatureDatabase db2;
  // Length 12 means no values at all. Had this record fixed the dimension, x would be refused;
  // instead x gets id 0, so a refused record uses up no id.
  cv_feature_header_t header_only{3, 0, 12};
  Blob x = MakeBlob({1, 2, 3});
  EXPECT_EQ(Add(db2, {&header_only, x.get()}), (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(db2.dim(), 3u);
  // The kind of the first record is what records come back with.
  FeatureDatabase db3;
  Blob kind2 = MakeBlob({1, 0}, 2);
  EXPECT_EQ(Add(db3, {kind2.get()}), std::vector<int32_t>{0});
  ASSERT_TRUE(db3.GetFeature(0, false, &got));
  Blob back(got);
  EXPECT_EQ(back->flags, 2u);
}

// Random adds, removes and searches against a plain list of live features.
TEST(FeatureDatabaseTest, AgreesWithBruteForce) {
  constexpr int kDim = 32;
  std::mt19937 rng(2026);
  std::normal_distribution<float> g;
  FeatureDatabase db;
  std::map<int32_t, std::vector<float>> live;  // id -> normalised values
  auto random_blob = [&]() {
    std::vector<float> v(kDim);
    for (float& x : v) x = g(rng);
    return MakeBlob(v);
  };
  auto normalised = [](const cv_feature_header_t* b) {
    std::vector<float> v(fb::Values(b), fb::Values(b) + kDim);
    float s = 0.f;
    for (float x : v) s += x * x;
    for (float& x : v) x /= std::sqrt(s);
    return v;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<Blob> batch;
    std::vector<const cv_feature_header_t*> ptrs;
    for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i) {
      batch.push_back(random_blob());
      ptrs.push_back(batch.back().get());
    }
    const std::vector<int32_t> ids = Add(db, ptrs);
    for (size_t i = 0; i < ids.size(); ++i) live[ids[i]] = normalised(ptrs[i]);
    for (int i = 0, n = static_cast<int>(rng() % 6); i < n && !live.empty(); ++i) {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ASSERT_TRUE(db.RemoveFeature(it->first));
      live.erase(it);
    }
    Blob q = random_blob();
    const std::vector<float> qn = normalised(q.get());
    std::vector<std::pair<float, int32_t>> oracle;
    for (const auto& [id, v] : live) {
      // Summed in double, so that the 1e-5 tolerance is left for the rounding of the database's
      // own scores.
      double dot = 0;
      for (int i = 0; i < kDim; ++i) dot += static_cast<double>(v[static_cast<size_t>(i)]) * qn[static_cast<size_t>(i)];
      oracle.emplace_back(static_cast<float>(dot), id);
    }
    std::sort(oracle.begin(), oracle.end(), [](auto a, auto b) { return a.first > b.first; });
    for (int k : {1, 5, 50}) {
      const Result r = Search(db, q.get(), k);
      if (k == 1) {
        // k = 1 also sees the free slots, which score 0.
        const bool live_best = !oracle.empty() && (oracle[0].first > 1e-5f ||
                                                   db.slot_count() == live.size());
        // With a free slot present, a best live score of 0.3 must be found and one of -0.2 must
        // lose to the free slot's 0. Scores within 1e-5 of 0 could go either way and are not
        // checked. With no free slot the best live feature wins whatever its sign.
        if (live_best) {
          ASSERT_EQ(r.count, 1);
          EXPECT_EQ(r.ids[0], oracle[0].second);
          EXPECT_NEAR(r.scores[0], oracle[0].first, 1e-5f);
        } else if (oracle.empty() || oracle[0].first < -1e-5f) {
          EXPECT_EQ(r.count, 0);
        }
        continue;
      }
      const size_t expect = std::min<size_t>(static_cast<size_t>(k), oracle.size());
      ASSERT_EQ(r.count, static_cast<int32_t>(expect));
      for (size_t i = 0; i < expect; ++i) {
        EXPECT_NEAR(r.scores[i], oracle[i].first, 1e-5f);
        // An id is compared only if its score is more than 1e-4 away from both neighbours, the one
        // past the cut included. Scores of 0.50000 and 0.49995 may swap places through rounding,
        // so there only the scores are compared.
        if (i + 1 < oracle.size() && oracle[i].first - oracle[i + 1].first > 1e-4f &&
            (i == 0 || oracle[i - 1].first - oracle[i].first > 1e-4f)) {
          EXPECT_EQ(r.ids[i], oracle[i].second);
        }
      }
    }
  }
}

}  // namespace
}  // namespace feature_database_test
