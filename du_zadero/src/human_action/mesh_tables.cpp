/*
 * Supplies the dense mesh's fixed index and weight tables, and builds the longer lists from short
 * inclusive ranges. Every function that returns a vector keeps it in a function-local static: C++
 * initialises it once, on the first call, even with several threads, and later calls return a
 * reference to the same read-only object. Some lists rest on others, so an edit spreads:
 * forward_list() joins the ring source arrays, backward_list() extends that result, and
 * placement_order() is derived from kPlacement.
 */
#include "human_action/mesh_tables.h"

#include <algorithm>

namespace dovoradad {
namespace mesh_tables {

namespace {

// Both ends are included, so Span(84, 103) gives 20 indices and Span(918, 918) gives one; first >
// last gives an empty list.
std::vector<int> Span(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

void Append(std::vector<int>& to, const std::vector<int>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Any function_idx other than 2, even one out of range, gets the shared table. In the row for 775
// the weights 1.8 and 1 make the result (v775 + 1.8 * v307 + v246) / 3.8. Rows with count 2 leave
// the third neighbour and weight at 0, and 0 is also a valid vertex index, so count has to bound
// the loop.
const std::vector<SmoothRow>& smooth_rows(int function_idx) {
  static const std::vector<SmoothRow> rows_106_282 = {
      {7, 2, {123, 1280}, {1.0f, 1.0f}},    {320, 2, {323, 789}, {1.0f, 1.0f}},
      {1477, 2, {1946, 1480}, {1.0f, 1.0f}}, {792, 2, {783, 787}, {1.0f, 1.0f}},
      {788, 2, {782, 786}, {1.0f, 1.0f}},   {1945, 2, {1939, 1943}, {1.0f, 1.0f}},
      {1949, 2, {1940, 1944}, {1.0f, 1.0f}}, {775, 2, {307, 246}, {1.8f, 1.0f}},
      {310, 2, {246, 1154}, {1.0f, 1.0f}},  {1932, 2, {1464, 1403}, {1.8f, 1.0f}},
      {1467, 2, {1403, 2311}, {1.0f, 1.0f}},
  };
  // Some rows here read vertices that other rows write: 789 reads 320, and 794 reads 609, whose
  // own row comes later. If the rows are applied in place, their order is therefore part of the
  // result. The shared table above has no such overlap.
  static const std::vector<SmoothRow> rows_360 = {
      {7, 2, {123, 1280}, {1.0f, 1.0f}},
      {1, 2, {178, 1335}, {1.0f, 1.0f}},
      {51, 2, {621, 1778}, {1.0f, 1.0f}},
      {311, 3, {245, 326, 803}, {1.0f, 0.7f, 0.7f}},
      {323, 2, {319, 770}, {1.0f, 1.0f}},
      {320, 2, {319, 593}, {1.0f, 1.0f}},
      {794, 2, {791, 609}, {1.0f, 0.7f}},
      {792, 2, {787, 783}, {1.0f, 1.0f}},
      {788, 2, {786, 782}, {1.0f, 1.0f}},
      {789, 2, {791, 320}, {1.0f, 1.0f}},
      {609, 2, {783, 323}, {1.0f, 1.0f}},
      {1468, 3, {1402, 1483, 1960}, {1.0f, 0.7f, 0.7f}},
      {1480, 2, {1476, 1927}, {1.0f, 1.0f}},
      {1477, 2, {1476, 1750}, {1.0f, 1.0f}},
      {1951, 2, {1948, 1766}, {1.0f, 0.7f}},
      {1949, 2, {1944, 1940}, {1.0f, 1.0f}},
      {1945, 2, {1943, 1939}, {1.0f, 1.0f}},
      {1946, 2, {1948, 1477}, {1.0f, 1.0f}},
      {1766, 2, {1940, 1480}, {1.0f, 1.0f}},
  };
  return function_idx == 2 ? rows_360 : rows_106_282;
}

int smooth_function_index(int landmark_count) {
  return landmark_count == 360 ? 2 : landmark_count == 282 ? 1 : 0;
}

// A const array at namespace scope is local to its file by default. The extern declarations in the
// included header give these tables external linkage, so a new table needs one there too.
const std::array<int, 20> kEyeGroupA = {2000, 970, 1798, 1861, 1830, 841, 779,  832,  748, 736,
                                        712,  704, 1765, 1789, 1820, 1896, 857, 852, 770, 768};
const std::array<int, 16> kEyeGroupB = {1331, 1335, 1317, 1310, 1306, 1322, 1320, 1324,
                                        239,  245,  263,  255,  249,  235,  237,  248};

// Each half lists 78 vertices, 156 together. The second half is the first shifted by 1157 (573
// becomes 1730, 933 becomes 2090), so a range changed in one half needs the same change in the
// other.
const std::vector<int>& seam_vertices() {
  static const std::vector<int> list = [] {
    std::vector<int> v;
    for (const auto& half : {std::vector<std::pair<int, int>>{{573, 574}, {910, 912}, {918, 918},
                                                             {921, 921}, {924, 924}, {933, 988},
                                                             {991, 993}, {995, 996}, {999, 1000},
                                                             {1006, 1007}, {1010, 1011},
                                                             {1103, 1104}, {1115, 1115}},
                             std::vector<std::pair<int, int>>{{1730, 1731}, {2067, 2069},
                                                              {2075, 2075}, {2078, 2078},
                                                              {2081, 2081}, {2090, 2145},
                                                              {2148, 2150}, {2152, 2153},
                                                              {2156, 2157}, {2163, 2164},
                                                              {2167, 2168}, {2260, 2261},
                                                              {2272, 2272}}})
      for (const auto& r : half) Append(v, Span(r.first, r.second));
    return v;
  }();
  return list;
}

// The included file is pasted between the braces, so it may hold only comma-separated SeamRow
// initialisers, with no declarations of its own.
const std::vector<SeamRow>& seam_rows() {
  static const std::vector<SeamRow> rows = {
#include "human_action/mesh_seam_rows.inc"
  };
  return rows;
}

// Entries i and 16 - i are counterparts 1157 apart, such as 837 and 1994, around the middle entry
// 69. The lower sources follow the same pattern around 73, and the two corners 866 and 2023 are
// such a pair as well.
const std::array<int, 17> kUpperSources = {837, 836, 835, 834,  833,  839,  838,  832, 69,
                                           1989, 1995, 1996, 1990, 1991, 1992, 1993, 1994};
// One factor for each upper source: full strength inside, fading to 0.6 and 0.1 over the last two
// entries at either end.
const std::array<float, 17> kUpperFactors = {0.1f, 0.6f, 1, 1, 1, 1, 1, 1, 1,
                                             1,    1,    1, 1, 1, 1, 0.6f, 0.1f};
const std::array<int, 2> kCornerSources = {866, 2023};
const std::array<int, 17> kLowerSources = {872, 871, 870, 863,  864,  869,  868,  867, 73,
                                           2024, 2025, 2026, 2021, 2020, 2027, 2028, 2029};
const std::array<float, 17> kLowerLateral = {0, 0, 0, 0, 0, 0, 1, 1, -1, -1, -1, 0, 0, 0, 0, 0, 0};
// Up to the middle the values are the squares of 0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.7 and 0.8; the
// middle is 0.8, and the second half mirrors the first.
const std::array<float, 17> kOpenProfile = {0,    0.01f, 0.04f, 0.09f, 0.16f, 0.36f,
                                            0.49f, 0.64f, 0.8f,  0.64f, 0.49f, 0.36f,
                                            0.16f, 0.09f, 0.04f, 0.01f, 0};
const std::array<float, 17> kClosedProfile = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// 17 + 2 + 17 + 1 = 37 entries. Only kMeasureP1 is appended, because kMeasureP2 (69) and
// kMeasureP3 (73) are already the middle entries of the upper and lower sources; adding them again
// would list them twice.
const std::vector<int>& forward_list() {
  static const std::vector<int> list = [] {
    std::vector<int> v(kUpperSources.begin(), kUpperSources.end());
    v.insert(v.end(), kCornerSources.begin(), kCornerSources.end());
    v.insert(v.end(), kLowerSources.begin(), kLowerSources.end());
    v.push_back(kMeasureP1);
    return v;
  }();
  return list;
}

const std::vector<int>& backward_list() {
  static const std::vector<int> list = [] {
    std::vector<int> v = forward_list();
    // Span includes its last index, hence the - 1: 2396 to 2503 adds 108 vertices to the 37,
    // giving 145.
    Append(v, Span(kMesh2396, kExtendedCount - 1));
    return v;
  }();
  return list;
}

// Entry i is the final position of vertex 2396 + i. The entries run as three rows of 17, then six
// single positions, then three more rows of 17. They must be distinct and below kExtendedCount: a
// repeat would leave an extra free position and push the whole list out of step in
// placement_order().
const std::array<int, 108> kPlacement = {
    851,  850,  849,  848,  847,  853,  852,  846,  70,   2054, 2060, 2061, 2055, 2056, 2057, 2058,
    2059, 1174, 1177, 1179, 1181, 1183, 1185, 1187, 1189, 81,   2397, 2395, 2393, 2391, 2389, 2387,
    2385, 2382, 1191, 1194, 1196, 1198, 1200, 1202, 1204, 1206, 83,   2414, 2412, 2410, 2408, 2406,
    2404, 2402, 2399, 895,  2103, 1176, 2384, 1193, 2401, 894,  892,  890,  888,  887,  886,  884,
    881,  74,   2089, 2092, 2094, 2095, 2096, 2098, 2100, 2102, 1175, 1178, 1180, 1182, 1184, 1186,
    1188, 1190, 82,   2398, 2396, 2394, 2392, 2390, 2388, 2386, 2383, 1192, 1195, 1197, 1199, 1201,
    1203, 1205, 1207, 84,   2415, 2413, 2411, 2409, 2407, 2405, 2403, 2400};

const std::vector<int>& placement_order() {
  static const std::vector<int> order = [] {
    std::vector<bool> placed(kExtendedCount, false);
    for (int p : kPlacement) placed[static_cast<size_t>(p)] = true;
    std::vector<int> k;
    // The positions kPlacement does not claim go to the 2396 mesh vertices in ascending order. The
    // lowest claimed position is 70, so vertices 0 to 69 stay put, vertex 70 moves to 71, and
    // vertex 73 moves to 75 because 74 is claimed too.
    for (int i = 0; i < kExtendedCount; ++i)
      if (!placed[static_cast<size_t>(i)]) k.push_back(i);
    k.insert(k.end(), kPlacement.begin(), kPlacement.end());
    return k;
  }();
  return order;
}

// The groups hold 84, 34, 34, 22, 22 and 15 points. With the 33 contour points and the 38 iris
// points left out, that accounts for all 282 with no index in two groups.
const std::vector<std::vector<int>>& feature_groups_282() {
  static const std::vector<std::vector<int>> groups = [] {
    std::vector<std::vector<int>> g(6);
    Append(g[0], Span(84, 103));
    Append(g[0], Span(106, 169));
    Append(g[1], Span(52, 57));
    Append(g[1], Span(72, 74));
    g[1].push_back(104);
    Append(g[1], Span(170, 193));
    Append(g[2], Span(58, 63));
    Append(g[2], Span(75, 77));
    g[2].push_back(105);
    Append(g[2], Span(194, 217));
    // The eyebrows' further points of the 282-point layout (218-255 are the
    // irises).
    Append(g[3], Span(33, 37));
    Append(g[3], Span(64, 67));
    Append(g[3], Span(256, 268));
    Append(g[4], Span(38, 42));
    Append(g[4], Span(68, 71));
    Append(g[4], Span(269, 281));
    Append(g[5], Span(43, 51));
    Append(g[5], Span(78, 83));
    return g;
  }();
  return groups;
}

}  // namespace mesh_tables
}  // namespace dovoradad
