// Idle fade of avatar coefficients over whole frames of faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "filter/FaceIdleFilter.h"

namespace idle_filter_test {
namespace {

using dovoradad::FaceIdleFilterList;

// A face with its coefficient list: the count as a float, then the values.
struct Face {
  std::vector<unsigned char> bytes;
  du_zadero_face_t record{};
  Face(int id, float yaw, std::vector<float> values, float stored_count = -2) {
    const float count = stored_count == -2 ? static_cast<float>(values.size()) : stored_count;
    bytes.resize(4 * (values.size() + 1) + 1);  // one spare byte: the floats sit unaligned
    std::memcpy(bytes.data() + 1, &count, 4);
    if (!values.empty()) std::memcpy(bytes.data() + 5, values.data(), 4 * values.size());
    record.face106.ID = id;
    record.face106.yaw = yaw;
    record.p_avatar_help_info = bytes.data() + 1;
    record.avatar_help_info_length = static_cast<int>(4 * (values.size() + 1));
  }
  std::vector<float> values() const {
    std::vector<float> v((bytes.size() - 5) / 4);
    std::memcpy(v.data(), bytes.data() + 5, 4 * v.size());
    return v;
  }
};

std::vector<float> Frame(FaceIdleFilterList& list, std::vector<Face>& faces) {
  std::vector<du_zadero_face_t> records;
  for (auto& f : faces) {
    records.push_back(f.record);
    records.back().p_avatar_help_info = f.bytes.data() + 1;  // the vector may have been copied
  }
  dovoradad::updateFaceIdleFilters(list, records.data(), static_cast<int>(records.size()));
  return faces.empty() ? std::vector<float>{} : faces[0].values();
}

TEST(FaceIdleFilter, FadesOutWhenTurnedAwayAndBackIn) {
  FaceIdleFilterList list;
  const std::vector<float> v = {0.5f, 1.0f};
  std::vector<Face> f = {Face(3, 0, v)};
  EXPECT_EQ(Frame(list, f), v);  // first frame passes

  // Turned to yaw 45 with new values w: step = w / 5, the output falls from
  // the last shown values, floored at 1e-8, then zeros from the sixth frame.
  const std::vector<float> w = {1.0f, 0.25f};
  std::vector<float> last = v;
  for (int frame = 0; frame < 7; ++frame) {
    std::vector<Face> t = {Face(3, 45, w)};
    const std::vector<float> out = Frame(list, t);
    for (size_t j = 0; j < 2; ++j) {
      const float expect = frame <= 4 ? std::max(last[j] - w[j] / 5, 1e-8f) : 0.f;
      EXPECT_EQ(out[j], expect) << frame << " " << j;
    }
    last = out;
  }
  // Back to yaw 10: blended with weights 0.2 ... 1.0, then raw.
  for (int frame = 0; frame < 7; ++frame) {
    std::vector<Face> t = {Face(3, 10, v)};
    const std::vector<float> out = Frame(list, t);
    for (size_t j = 0; j < 2; ++j) {
      const float wgt = static_cast<float>(frame + 1) / 5;
      const float expect = frame <= 4 ? (1 - wgt) * last[j] + wgt * v[j] : v[j];
      EXPECT_EQ(out[j], expect) << frame << " " << j;
    }
    last = out;
  }
}

TEST(FaceIdleFilter, LimitsIdsAndFirstFrames) {
  // Idle beyond 30 degrees of pitch or 40 of yaw, either way.
  const struct {
    float pitch, yaw;
    bool idle;
  } turns[] = {{-30, 40, false}, {30, -40, false}, {0, -35, false}, {25, 0, false},
               {30.5f, 0, true}, {-30.5f, 0, true}, {0, 40.5f, true}, {0, -40.5f, true}};
  for (const auto& t : turns) {
    du_zadero_106_t f{};
    f.pitch = t.pitch;
    f.yaw = t.yaw;
    EXPECT_EQ(dovoradad::face_is_idle(f), t.idle) << t.pitch << " " << t.yaw;
  }
  FaceIdleFilterList list;
  std::vector<Face> idle_first = {Face(1, -41, {0.5f, 0.5f})};
  EXPECT_EQ(Frame(list, idle_first), (std::vector<float>{0, 0}));

  // Two faces with one ID share the first filter; an absent ID loses its
  // filter; no faces release all.
  std::vector<Face> two = {Face(1, 0, {0.5f, 0.5f}), Face(2, 0, {1, 1})};
  Frame(list, two);
  EXPECT_EQ(list.size(), 2u);
  std::vector<Face> only2 = {Face(2, 0, {1, 1})};
  Frame(list, only2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->id(), 2);
  std::vector<Face> none;
  Frame(list, none);
  EXPECT_TRUE(list.empty());
}

TEST(FaceIdleFilter, UnusableListsAreSkippedAndNewCountsRestart) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float stored;
  };
  const Case cases[] = {{"NaN count", nan}, {"negative count", -1}, {"count past the bytes", 3},
                        {"huge count", 3e9f}};
  for (const Case& c : cases) {
    FaceIdleFilterList list;
    std::vector<Face> f = {Face(1, 60, {0.5f, 0.5f}, c.stored)};
    EXPECT_EQ(Frame(list, f), (std::vector<float>{0.5f, 0.5f})) << c.what;  // untouched though idle
    EXPECT_TRUE(list.empty()) << c.what;
  }
  FaceIdleFilterList list;
  du_zadero_face_t bare{};
  bare.face106.yaw = 60;
  dovoradad::updateFaceIdleFilters(list, &bare, 1);  // no list at all
  EXPECT_TRUE(list.empty());

  // Two coefficients, then three: the filter starts anew (passes through).
  std::vector<Face> a = {Face(4, 0, {0.2f, 0.2f})};
  Frame(list, a);
  std::vector<Face> b = {Face(4, 0, {0.9f, 0.9f, 0.9f})};
  EXPECT_EQ(Frame(list, b), (std::vector<float>{0.9f, 0.9f, 0.9f}));
  // A shorter count than the list holds reads only that many.
  std::vector<Face> c = {Face(4, 0, {0.9f, 0.9f, 0.9f}, 1)};
  Frame(list, c);
  EXPECT_EQ(list[0]->stored_count(), 1u);
  // A list of no coefficients (a part aligner that answered nothing): the
  // face keeps its filter and nothing is copied.
  Face empty(4, 60, {});
  dovoradad::updateFaceIdleFilters(list, &empty.record, 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->stored_count(), 0u);
}

// A restarted filter forgets the frames it spent in its state too: it fades
// the fresh coefficients in as a new filter does.
TEST(FaceIdleFilter, ARestartedFilterDealsAsANewOne) {
  struct Step {
    std::vector<float> v;
    bool idle;
  };
  const std::vector<Step> before = {{{0.1f, 0.2f}, false}, {{0.3f, 0.1f}, false},
                                    {{0.5f, 0.5f}, true},  {{0.2f, 0.4f}, false},
                                    {{0.7f, 0.7f}, false}, {{0.6f, 0.1f}, false},
                                    {{0.6f, 0.2f}, false}, {{0.5f, 0.3f}, false}};
  const std::vector<Step> after = {{{0.9f, 0.8f}, false}, {{0.1f, 0.6f}, false},
                                   {{0.4f, 0.2f}, false}, {{0.8f, 0.3f}, true},
                                   {{0.2f, 0.9f}, false}, {{0.3f, 0.3f}, false}};
  dovoradad::FaceIdleFilter used(1), fresh(2);
  for (Step s : before) used.update(s.v.data(), 2, s.idle);
  used.restart();
  EXPECT_EQ(used.stored_count(), 0u);
  for (size_t i = 0; i < after.size(); ++i) {
    std::vector<float> a = after[i].v, b = after[i].v;
    used.update(a.data(), 2, after[i].idle);
    fresh.update(b.data(), 2, after[i].idle);
    EXPECT_EQ(a, b) << i;
  }
}

}  // namespace
}  // namespace idle_filter_test
