/*
 * Turns heat and tag maps into scored point pairs. DecodeBUPoints walks the joints in order:
 * FindBUPointCandidates lists a joint's heat peaks and GroupJoint hands them to groups by tag, so
 * groups opened by earlier joints decide where later candidates go. RefineAndProject then moves
 * each group's points from map cells to frame pixels and fills in the mean score and area, which
 * SuppressBUPointPeople and BUPointSimilarity rely on. PairRecord comes last, on the people that
 * remain.
 */
#include "detection/bupoint_decode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "detection/MunkresAssignment.h"
#include "dz/saturate.h"

namespace vizov {
namespace detection {

namespace {

constexpr int kBUPointJoints = 4;
constexpr float kBUPointEps = 1.17549435e-38f;

// Heat with non-finite values read as 0, then every position kept only where
// it equals the maximum of its 5 x 5 window (zero padding, maximum from 0).
std::vector<float> SuppressHeat(const float* heat, int mw, int mh) {
  const size_t total = static_cast<size_t>(mw) * static_cast<size_t>(mh);
  std::vector<float> clean(total), rows(total), out(total);
  for (size_t i = 0; i < total; ++i) clean[i] = std::isfinite(heat[i]) ? heat[i] : 0.f;
  // The window maximum is separable: rows first, then columns.
  for (int y = 0; y < mh; ++y) {
    const float* src = &clean[static_cast<size_t>(y) * mw];
    float* dst = &rows[static_cast<size_t>(y) * mw];
    for (int x = 0; x < mw; ++x) {
      float m = 0.f;
      for (int k = std::max(x - 2, 0); k <= std::min(x + 2, mw - 1); ++k) m = src[k] > m ? src[k] : m;
      dst[x] = m;
    }
  }
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x) {
      float m = 0.f;
      for (int k = std::max(y - 2, 0); k <= std::min(y + 2, mh - 1); ++k) {
        const float v = rows[static_cast<size_t>(k) * mw + x];
        m = v > m ? v : m;
      }
      const size_t i = static_cast<size_t>(y) * mw + x;
      // A plateau of equal heat keeps all its positions, and negative heat becomes 0 because the
      // window maximum starts at 0. A one-row map 0.2, 0.9, 0.9, 0.4 becomes 0, 0.9, 0.9, 0.
      out[i] = std::fabs(static_cast<double>(clean[i]) - m) < 1e-16 ? clean[i] : 0.f;
    }
  return out;
}

// The key is the tag that opened the group and never changes; OpenGroup compares it exactly. The
// tags list grows with every candidate written, and its mean is what GroupJoint measures distance
// to.
struct BUPointGroup {
  float key = 0.f;
  BUPointPerson person{};
  std::vector<float> tags;
};

// A second candidate for the same joint overwrites the first, though both tags stay in the list.
// Candidates arrive in ascending value, so within one joint the stronger one wins.
void WriteCandidate(BUPointGroup* group, int joint, const BUPointCandidate& c) {
  float* kp = &group->person[static_cast<size_t>(joint) * 4];
  kp[0] = c.x;
  kp[1] = c.y;
  kp[2] = c.value;
  kp[3] = c.tag;
  group->tags.push_back(c.tag);
}

// The group keyed by the candidate's own tag (made when none has exactly
// that key), then the candidate written into it.
void OpenGroup(std::vector<BUPointGroup>* groups, int joint, const BUPointCandidate& c) {
  for (auto& g : *groups)
    if (g.key == c.tag) {
      WriteCandidate(&g, joint, c);
      return;
    }
  groups->emplace_back();
  groups->back().key = c.tag;
  WriteCandidate(&groups->back(), joint, c);
}

float MeanTag(const std::vector<float>& tags) {
  float sum = 0.f;
  for (float t : tags) sum += t;
  return tags.empty() ? 0.f : sum / static_cast<float>(tags.size());
}

void GroupJoint(std::vector<BUPointGroup>* groups, int joint,
                const std::vector<BUPointCandidate>& cands, float tag_threshold) {
  if (cands.empty()) return;
  if (groups->empty()) {
    for (const auto& c : cands) OpenGroup(groups, joint, c);
    return;
  }
  const size_t n = cands.size();
  const size_t m = groups->size();
  const size_t cols = std::max(n, m);
  // There are at least as many columns as candidates, so every candidate gets a column. Columns
  // past the real groups cost 1e10, which makes them a last resort; landing in one means no group
  // was left.
  std::vector<std::vector<double>> cost(n, std::vector<double>(cols, 1e10));
  std::vector<std::vector<float>> dist(n, std::vector<float>(m));
  std::vector<float> means(m);
  for (size_t g = 0; g < m; ++g) means[g] = MeanTag((*groups)[g].tags);
  for (size_t a = 0; a < n; ++a)
    for (size_t g = 0; g < m; ++g) {
      const float d = std::fabs(cands[a].tag - means[g]);
      dist[a][g] = d;
      // The distance is rounded to whole steps of 100, so it outweighs the heat value: 0.3 away
      // with value 0.8 costs -0.8, 1.2 away costs 99.2. The value decides when candidates
      // outnumber groups: padding columns ignore it, so at equal rounded distance the stronger
      // candidate takes the real group.
      cost[a][g] = std::trunc(static_cast<double>(d) + 0.5) * 100.0 - cands[a].value;
    }
  std::vector<int> assigned;
  MunkresAssignment().Solve(cost, &assigned);
  for (size_t a = 0; a < n; ++a) {
    const int g = assigned[a];
    // The assignment can still pair a candidate with a distant group, hence the test on the
    // unrounded distance. m and the means were fixed before this loop, so groups opened in it are
    // not matched by distance for this joint. If a cost was not finite, Solve leaves -1 everywhere
    // and each candidate goes to OpenGroup.
    if (g >= 0 && static_cast<size_t>(g) < m && dist[a][static_cast<size_t>(g)] < tag_threshold)
      WriteCandidate(&(*groups)[static_cast<size_t>(g)], joint, cands[a]);
    else
      OpenGroup(groups, joint, cands[a]);
  }
}

void RefineAndProject(BUPointPerson* p, const float* maps, int mw, int mh,
                      const BUPointGeometry& geo) {
  for (int j = 0; j < kBUPointJoints; ++j) {
    float* kp = &(*p)[static_cast<size_t>(j) * 4];
    // A joint that no candidate reached has score 0 and is skipped. This also keeps the lookup
    // within the heat maps when there are fewer than four joints, since plane j would then be a
    // tag plane or lie past the data.
    if (!(kp[2] > 0.f)) continue;
    const float* heat = maps + static_cast<size_t>(j) * mw * mh;
    const int xi = std::min(std::max(dz::saturate_f32_to_i32(kp[0]), 0), mw - 1);
    const int yi = std::min(std::max(dz::saturate_f32_to_i32(kp[1]), 0), mh - 1);
    const auto at = [&](int y, int x) { return heat[static_cast<size_t>(y) * mw + x]; };
    // Quarter-cell shift toward the warmer neighbour, plus half a cell to reach the cell centre: x
    // = 10 becomes 10.75 if the right neighbour is warmer, otherwise 10.25, ties included. The
    // neighbours come from the raw heat, as suppression would have zeroed them.
    kp[0] += (at(yi, std::min(xi + 1, mw - 1)) > at(yi, std::max(xi - 1, 0)) ? 0.25f : -0.25f) +
             0.5f;
    kp[1] += (at(std::min(yi + 1, mh - 1), xi) > at(std::max(yi - 1, 0), xi) ? 0.25f : -0.25f) +
             0.5f;
  }
  // Absent joints do not pull the mean down: scores 0.8, 0.6, 0, 0 give 0.7.
  float sum = 0.f;
  int nonzero = 0;
  for (int j = 0; j < kBUPointJoints; ++j) {
    sum += (*p)[static_cast<size_t>(j) * 4 + 2];
    nonzero += (*p)[static_cast<size_t>(j) * 4 + 2] != 0.f ? 1 : 0;
  }
  (*p)[16] = nonzero > 0 ? sum / static_cast<float>(nonzero) : 0.f;
  for (int j = 0; j < kBUPointJoints; ++j) {
    float* kp = &(*p)[static_cast<size_t>(j) * 4];
    if (!(kp[2] >= 1e-6f)) continue;
    // With mw = 64, scale_x = 1 and center_x = 320, map x 32 gives 100 + 320 - 100 = 320, the
    // centre, and x 0 gives 220.
    kp[0] = kp[0] * 200.f * geo.scale_x / static_cast<float>(mw) + geo.center_x -
            100.f * geo.scale_x;
    kp[1] = kp[1] * 200.f * geo.scale_y / static_cast<float>(mh) + geo.center_y -
            100.f * geo.scale_y;
  }
  float lo_x = (*p)[0], hi_x = (*p)[0], lo_y = (*p)[1], hi_y = (*p)[1];
  for (int j = 1; j < kBUPointJoints; ++j) {
    lo_x = std::min(lo_x, (*p)[static_cast<size_t>(j) * 4]);
    hi_x = std::max(hi_x, (*p)[static_cast<size_t>(j) * 4]);
    lo_y = std::min(lo_y, (*p)[static_cast<size_t>(j) * 4 + 1]);
    hi_y = std::max(hi_y, (*p)[static_cast<size_t>(j) * 4 + 1]);
  }
  (*p)[17] = (hi_x - lo_x) * (hi_y - lo_y);
}

cv_detection_result_t PairRecord(const BUPointPerson& p, int first, int label) {
  const float* a = &p[static_cast<size_t>(first) * 4];
  const float* b = a + 4;
  cv_detection_result_t r{};
  // The rectangle carries two points, not an ordered box: left/top is the first point and
  // right/bottom the second, so left may exceed right.
  r.rect.left = dz::saturate_f32_to_i32(a[0]);
  r.rect.top = dz::saturate_f32_to_i32(a[1]);
  r.rect.right = dz::saturate_f32_to_i32(b[0]);
  r.rect.bottom = dz::saturate_f32_to_i32(b[1]);
  r.score = std::max(a[2], b[2]);
  r.label = label;
  return r;
}

}  // namespace

std::vector<BUPointCandidate> FindBUPointCandidates(const float* heat, const float* tag, int mw,
                                                    int mh, const BUPointDecodeParams& params) {
  const std::vector<float> nms = SuppressHeat(heat, mw, mh);
  const size_t total = nms.size();
  // At least 1, because a negative count would turn into a huge size_t and a count of 0 would read
  // the front of an empty heap.
  const size_t k = static_cast<size_t>(std::max(params.max_num_people, 1));
  // Bounded min-heap of (value, position): a value replaces the smallest
  // kept one only when strictly greater.
  using Entry = std::pair<float, size_t>;
  const auto greater = [](const Entry& a, const Entry& b) { return a.first > b.first; };
  std::vector<Entry> heap;
  heap.reserve(std::min(k, total));
  for (size_t i = 0; i < total; ++i) {
    if (heap.size() < k) {
      heap.emplace_back(nms[i], i);
      std::push_heap(heap.begin(), heap.end(), greater);
    } else if (nms[i] > heap.front().first) {
      std::pop_heap(heap.begin(), heap.end(), greater);
      heap.back() = Entry(nms[i], i);
      std::push_heap(heap.begin(), heap.end(), greater);
    }
  }
  std::vector<BUPointCandidate> top;
  top.reserve(k);
  while (!heap.empty()) {  // smallest first: ascending
    std::pop_heap(heap.begin(), heap.end(), greater);
    const Entry e = heap.back();
    heap.pop_back();
    BUPointCandidate c;
    c.value = e.first;
    c.x = static_cast<float>(e.second % static_cast<size_t>(mw));
    c.y = static_cast<float>(e.second / static_cast<size_t>(mw));
    c.tag = tag[e.second];
    top.push_back(c);
  }
  // These entries have value 0, so a positive detection threshold removes them again.
  top.resize(k);  // fewer positions than K: zero entries
  std::vector<BUPointCandidate> kept;
  for (const auto& c : top)
    if (c.value >= params.detection_threshold && std::isfinite(c.tag)) kept.push_back(c);
  return kept;
}

float BUPointSimilarity(const BUPointPerson& a, const BUPointPerson& b) {
  static const float kVars[kBUPointJoints] = {0.002704f, 0.0025f, 0.0025f, 0.0049f};
  const float area = (a[17] + b[17]) / 2.f + kBUPointEps;
  float sum = 0.f;
  for (int k = 0; k < kBUPointJoints; ++k) {
    const float dx = a[static_cast<size_t>(k) * 4] - b[static_cast<size_t>(k) * 4];
    const float dy = a[static_cast<size_t>(k) * 4 + 1] - b[static_cast<size_t>(k) * 4 + 1];
    // Squared distance relative to the mean area. For joint 1, points 5 pixels apart at area 10000
    // give 25 / 0.0025 / 10000 / 2 = 0.5, which adds exp(-0.5), about 0.61; identical points add
    // 1. The epsilon in the area avoids dividing by zero when both areas are 0.
    const float e = (dx * dx + dy * dy) / kVars[k] / area / 2.f;
    sum += std::exp(-e) + kBUPointEps;
  }
  return sum / static_cast<float>(kBUPointJoints);
}

std::vector<BUPointPerson> SuppressBUPointPeople(std::vector<BUPointPerson> people) {
  std::stable_sort(people.begin(), people.end(),
                   [](const BUPointPerson& a, const BUPointPerson& b) { return a[16] > b[16]; });
  std::vector<BUPointPerson> kept;
  while (!people.empty()) {
    kept.push_back(people.front());
    std::vector<BUPointPerson> rest;
    for (size_t i = 1; i < people.size(); ++i)
      if (BUPointSimilarity(kept.back(), people[i]) <= 0.9f) rest.push_back(people[i]);
    people.swap(rest);
  }
  return kept;
}

std::vector<cv_detection_result_t> DecodeBUPoints(const float* maps, int joints, int mw, int mh,
                                                  const BUPointDecodeParams& params,
                                                  const BUPointGeometry& geometry) {
  std::vector<cv_detection_result_t> records;
  if (maps == nullptr || joints < 1 || joints > kBUPointJoints || mw < 1 || mh < 1) return records;
  const size_t plane = static_cast<size_t>(mw) * static_cast<size_t>(mh);
  // Every joint reads its tags from this one plane, the first after the heat maps.
  const float* first_tag = maps + static_cast<size_t>(joints) * plane;
  std::vector<BUPointGroup> groups;
  for (int j = 0; j < joints; ++j) {
    const auto cands =
        FindBUPointCandidates(maps + static_cast<size_t>(j) * plane, first_tag, mw, mh, params);
    GroupJoint(&groups, j, cands, params.tag_threshold);
  }
  std::vector<BUPointPerson> people;
  people.reserve(groups.size());
  for (auto& g : groups) {
    RefineAndProject(&g.person, maps, mw, mh, geometry);
    people.push_back(g.person);
  }
  for (const auto& p : SuppressBUPointPeople(std::move(people))) {
    if (p[2] >= 0.5f && p[6] >= 0.5f) records.push_back(PairRecord(p, 0, 0));
    if (p[10] >= 0.5f && p[14] >= 0.5f) records.push_back(PairRecord(p, 2, 1));
  }
  return records;
}

}  // namespace detection
}  // namespace vizov
