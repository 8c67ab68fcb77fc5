// Decoding of heat and tag maps into key-point pair records, on maps built
// by the test; expected records worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "detection/bupoint_decode.h"

namespace {

using vizov::detection::BUPointDecodeParams;
using vizov::detection::BUPointGeometry;
using vizov::detection::BUPointPerson;
using vizov::detection::DecodeBUPoints;
using vizov::detection::FindBUPointCandidates;

struct Peak {
  int joint, x, y;
  float value, tag;
};

// J heat maps then J tag maps of mw x mh; every tag goes into the first tag
// map (the one the decoder reads for every key point).
struct Maps {
  int joints, mw, mh;
  std::vector<float> v;
  Maps(int j, int w, int h, const std::vector<Peak>& peaks)
      : joints(j), mw(w), mh(h), v(static_cast<size_t>(2 * j * w * h), 0.f) {
    for (const Peak& p : peaks) {
      Heat(p.joint, p.x, p.y) = p.value;
      v[static_cast<size_t>(j * w * h + p.y * w + p.x)] = p.tag;
    }
  }
  float& Heat(int j, int x, int y) { return v[static_cast<size_t>((j * mh + y) * mw + x)]; }
};

struct Rec {
  int left, top, right, bottom;
  float score;
  int label;
};

void ExpectRecords(const std::vector<cv_detection_result_t>& got, const std::vector<Rec>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].rect.left, want[i].left);
    EXPECT_EQ(got[i].rect.top, want[i].top);
    EXPECT_EQ(got[i].rect.right, want[i].right);
    EXPECT_EQ(got[i].rect.bottom, want[i].bottom);
    EXPECT_FLOAT_EQ(got[i].score, want[i].score);
    EXPECT_EQ(got[i].label, want[i].label);
    EXPECT_EQ(got[i].rotation, 0);
    EXPECT_EQ(got[i].reserved[0], 0);
    EXPECT_EQ(got[i].reserved[1], 0);
  }
}

constexpr int kW = 16, kH = 12;

// Frame = 2 x map: scale 2 * side / 200 around center (side, side).
BUPointGeometry Doubling() {
  BUPointGeometry g;
  g.scale_x = 2.f * kW / 200.f;
  g.scale_y = 2.f * kH / 200.f;
  g.center_x = kW;
  g.center_y = kH;
  return g;
}

// Person A (tag 1, value 0.9) on the left, person B (tag 5, value 0.8) on
// the right; A's first point has a brighter right neighbour, so it refines
// by +0.75 in x, every other point by +0.25.
std::vector<Peak> TwoPeople() {
  return {{0, 2, 2, 0.9f, 1.f},  {1, 5, 2, 0.9f, 1.f},  {2, 2, 7, 0.9f, 1.f},
          {3, 5, 7, 0.9f, 1.f},  {0, 3, 2, 0.1f, 0.f},  {0, 10, 2, 0.8f, 5.f},
          {1, 13, 2, 0.8f, 5.f}, {2, 10, 7, 0.8f, 5.f}, {3, 13, 7, 0.8f, 5.f}};
}

const std::vector<Rec> kTwoPeople = {{5, 4, 10, 4, 0.9f, 0},
                                     {4, 14, 10, 14, 0.9f, 1},
                                     {20, 4, 26, 4, 0.8f, 0},
                                     {20, 14, 26, 14, 0.8f, 1}};

TEST(BUPointDecode, ScenesGiveTheRecordsWorkedOutByHand) {
  struct Case {
    const char* name;
    std::vector<Peak> extra;
    std::vector<Rec> want;
    int retag_joint = -1;  // A's peak of this joint gets tag `retag`
    float retag = 2.2f;
  };
  const Case cases[] = {
      {"two people", {}, kTwoPeople},
      // A's last point is 1.2 from A's mean tag: its column is A's, but it
      // opens a person of its own (no pair), and A loses its second pair.
      {"tag over the threshold", {}, {kTwoPeople[0], kTwoPeople[2], kTwoPeople[3]}, 3},
      // 1.0 from A's mean tag is not within the threshold either.
      {"tag at the threshold", {}, {kTwoPeople[0], kTwoPeople[2], kTwoPeople[3]}, 3, 2.f},
      // Three candidates of point 1 for two people: the surplus row takes a
      // filler column and becomes a person with no pair.
      {"surplus candidate", {{1, 8, 9, 0.7f, 9.f}}, kTwoPeople},
      // A lone key point of point 2 far from everyone: no record.
      {"lone key point", {{2, 14, 11, 0.95f, 30.f}}, kTwoPeople},
      // Same tag as A: the brighter candidate (emitted later) overwrites A's
      // first point; the pair's score is the larger one.
      {"equal tags",
       {{0, 2, 10, 0.95f, 1.f}},
       {{4, 20, 10, 4, 0.95f, 0}, kTwoPeople[1], kTwoPeople[2], kTwoPeople[3]}},
  };
  BUPointDecodeParams params;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Peak> peaks = TwoPeople();
    peaks.insert(peaks.end(), c.extra.begin(), c.extra.end());
    if (c.retag_joint >= 0)
      for (Peak& p : peaks)
        if (p.joint == c.retag_joint && p.tag == 1.f) p.tag = c.retag;
    Maps maps(4, kW, kH, peaks);
    ExpectRecords(DecodeBUPoints(maps.v.data(), 4, kW, kH, params, Doubling()), c.want);
  }
}

TEST(BUPointDecode, PairsBelowHalfAndThresholdsAndBadValues) {
  BUPointDecodeParams params;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  {
    // Points 2 and 3 under 0.5: one record, label 0.
    Maps maps(4, kW, kH,
              {{0, 2, 2, 0.6f, 1.f}, {1, 5, 2, 0.7f, 1.f}, {2, 2, 7, 0.4f, 1.f}, {3, 5, 7, 0.3f, 1.f}});
    ExpectRecords(DecodeBUPoints(maps.v.data(), 4, kW, kH, params, Doubling()),
                  {{4, 4, 10, 4, 0.7f, 0}});
  }
  {
    // Point 1 under 0.5: only the second pair, label 1.
    Maps maps(4, kW, kH,
              {{0, 2, 2, 0.6f, 1.f}, {1, 5, 2, 0.4f, 1.f}, {2, 2, 7, 0.9f, 1.f}, {3, 5, 7, 0.8f, 1.f}});
    ExpectRecords(DecodeBUPoints(maps.v.data(), 4, kW, kH, params, Doubling()),
                  {{4, 14, 10, 14, 0.9f, 1}});
  }
  {
    // Candidates under the detection threshold do not count; a non-finite
    // tag drops its peak; a NaN or infinite heat value never becomes one.
    Maps maps(4, kW, kH,
              {{0, 2, 2, 0.19f, 1.f}, {0, 10, 2, 0.9f, nan}, {1, 5, 2, 0.9f, 1.f},
               {2, 2, 7, nan, 1.f}, {3, 5, 7, std::numeric_limits<float>::infinity(), 1.f}});
    ExpectRecords(DecodeBUPoints(maps.v.data(), 4, kW, kH, params, Doubling()), {});
  }
  // Fewer than one or more than four key points: nothing.
  Maps maps(4, kW, kH, TwoPeople());
  EXPECT_TRUE(DecodeBUPoints(maps.v.data(), 0, kW, kH, params, Doubling()).empty());
  EXPECT_TRUE(DecodeBUPoints(maps.v.data(), 5, kW, kH / 2, params, Doubling()).empty());
}

TEST(BUPointDecode, PeaksSuppressionAndTopK) {
  // A plateau of two equal neighbours keeps both; a smaller neighbour within
  // two positions is suppressed; three positions away it stays.
  Maps maps(1, 12, 3,
            {{0, 1, 1, 0.5f, 0.f}, {0, 2, 1, 0.5f, 0.f}, {0, 4, 1, 0.4f, 0.f},
             {0, 7, 1, 0.3f, 3.f}, {0, 11, 0, 0.6f, 4.f}});
  const float* tags = maps.v.data() + 36;
  BUPointDecodeParams params;
  params.max_num_people = 30;
  auto c = FindBUPointCandidates(maps.v.data(), tags, 12, 3, params);
  // Ascending values: the far peak, the plateau, the largest.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_FLOAT_EQ(c[0].value, 0.3f);
  EXPECT_EQ(c[0].x, 7.f);
  EXPECT_EQ(c[0].tag, 3.f);
  EXPECT_FLOAT_EQ(c[3].value, 0.6f);
  EXPECT_EQ(c[3].x, 11.f);
  EXPECT_EQ(c[3].y, 0.f);
  // K = 2 keeps the two largest; an equal later value does not replace.
  params.max_num_people = 2;
  c = FindBUPointCandidates(maps.v.data(), tags, 12, 3, params);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FLOAT_EQ(c[0].value, 0.5f);
  EXPECT_EQ(c[0].x, 1.f);
  EXPECT_FLOAT_EQ(c[1].value, 0.6f);
  // The window reaches two rows down as well as up.
  Maps column(1, 3, 5, {{0, 1, 0, 0.4f, 0.f}, {0, 1, 2, 0.5f, 0.f}, {0, 1, 4, 0.45f, 0.f}});
  params.max_num_people = 30;
  c = FindBUPointCandidates(column.v.data(), column.v.data() + 15, 3, 5, params);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].y, 2.f);
  // Threshold 0 with K above the 36 positions: the zero fillers count too.
  params.max_num_people = 40;
  params.detection_threshold = 0.f;
  EXPECT_EQ(FindBUPointCandidates(maps.v.data(), tags, 12, 3, params).size(), 40u);
}

// Tag distances count in whole steps, rounded: point 1's candidate (tag
// 0.45) is 0.95 from A (tag 1.4) and 0.45 from B (tag 0), one step and none,
// and goes to B though A comes first. B's pair: its points (10, 2) and
// (5, 2), refined by +0.25 and doubled.
TEST(BUPointDecode, TagDistancesRoundToWholeSteps) {
  Maps maps(4, kW, kH, {{0, 2, 2, 0.8f, 1.4f}, {0, 10, 2, 0.9f, 0.f}, {1, 5, 2, 0.9f, 0.45f}});
  ExpectRecords(DecodeBUPoints(maps.v.data(), 4, kW, kH, BUPointDecodeParams(), Doubling()),
                {{20, 4, 10, 4, 0.9f, 0}});
}

// Two people one map row apart, each a long thin line of points (63 map
// pixels wide, one high, tags 0 and 5): by the area of their extent they
// are far apart for their size (similarity about 0.5) and both stay, four
// records; by a square of the width they would be one.
TEST(BUPointDecode, ThePeoplesAreaIsWidthTimesHeight) {
  constexpr int w = 64, h = 8;
  const std::vector<Peak> peaks = {{0, 0, 2, 0.9f, 0.f},  {1, 60, 2, 0.9f, 0.f}, {2, 3, 3, 0.9f, 0.f},
                                   {3, 63, 3, 0.9f, 0.f}, {0, 0, 3, 0.9f, 5.f},  {1, 60, 3, 0.9f, 5.f},
                                   {2, 3, 4, 0.9f, 5.f},  {3, 63, 4, 0.9f, 5.f}};
  Maps maps(4, w, h, peaks);
  BUPointGeometry g;  // two frame pixels per map pixel both ways
  g.scale_x = 2.f * w / 200.f;
  g.scale_y = 2.f * h / 200.f;
  g.center_x = w;
  g.center_y = h;
  const std::vector<cv_detection_result_t> records = DecodeBUPoints(maps.v.data(), 4, w, h, BUPointDecodeParams(), g);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].label, 0);
  EXPECT_EQ(records[1].label, 1);
  EXPECT_NE(records[0].rect.top, records[2].rect.top);
}

BUPointPerson Person(float x0, float y0, float mean) {
  BUPointPerson p{};
  for (int k = 0; k < 4; ++k) {
    p[static_cast<size_t>(4 * k)] = x0 + 10.f * (k % 2);
    p[static_cast<size_t>(4 * k + 1)] = y0 + 10.f * (k / 2);
    p[static_cast<size_t>(4 * k + 2)] = mean;
  }
  p[16] = mean;
  p[17] = 100.f;
  return p;
}

TEST(BUPointDecode, SimilarityDropsCoincidentPeople) {
  using vizov::detection::BUPointSimilarity;
  using vizov::detection::SuppressBUPointPeople;
  EXPECT_NEAR(BUPointSimilarity(Person(0, 0, 1), Person(0, 0, 1)), 1.f, 1e-6f);
  EXPECT_LT(BUPointSimilarity(Person(0, 0, 1), Person(100, 0, 1)), 1e-6f);
  // Coincident: the lower mean score goes, wherever it stands.
  auto kept = SuppressBUPointPeople({Person(0, 0, 0.6f), Person(100, 0, 0.5f), Person(0, 0, 0.7f)});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0][16], 0.7f);
  EXPECT_EQ(kept[1][0], 100.f);
  // Equal scores keep their order.
  kept = SuppressBUPointPeople({Person(0.1f, 0, 0.5f), Person(0, 0, 0.5f)});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0][0], 0.1f);
  // Area 100: every point moved by 0.2 gives a similarity of about 0.93 and
  // by 0.28 about 0.87; point 0 alone moved by 0.52 gives (3 + exp(-0.52^2 /
  // 0.002704 / 200)) / 4 = (3 + exp(-0.5)) / 4, about 0.902. Above 0.9 the
  // later person goes.
  const struct {
    float all, first;
    size_t kept;
  } moves[] = {{0.2f, 0.f, 1}, {0.28f, 0.f, 2}, {0.f, 0.52f, 1}, {0.f, 0.56f, 2}};
  for (const auto& m : moves) {
    BUPointPerson moved = Person(m.all, 0, 0.5f);
    moved[0] += m.first;
    EXPECT_EQ(SuppressBUPointPeople({Person(0, 0, 0.6f), moved}).size(), m.kept) << m.all << " " << m.first;
  }
  // Zero-area people at one place: similarity about 1 without a division by 0.
  BUPointPerson a{};
  EXPECT_NEAR(BUPointSimilarity(a, a), 1.f, 1e-6f);
}

}  // namespace
