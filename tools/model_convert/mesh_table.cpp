#include "mesh_table.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tfjs_reader.h"

namespace model_convert {

namespace {

struct Rule {
  enum Kind { kPoint, kMean, kArc, kBlend } kind;
  std::vector<int> mesh;  // the point, the points averaged or blended, or the polyline
  double fraction = 0.0;  // position along the polyline by arc length
  std::vector<double> weights;  // of a blend, summing to 1
};

Rule Point(int i) { return Rule{Rule::kPoint, {i}, 0.0, {}}; }
Rule Mean(std::vector<int> v) { return Rule{Rule::kMean, std::move(v), 0.0, {}}; }
Rule Arc(const std::vector<int>& p, double f) { return Rule{Rule::kArc, p, f, {}}; }
Rule Blend(std::vector<int> v, std::vector<double> w) {
  return Rule{Rule::kBlend, std::move(v), 0.0, std::move(w)};
}

std::vector<Rule> Rules() {
  std::vector<Rule> r(kFacePoints);
  const std::vector<int> contour_a = {127, 234, 93, 132, 58, 172, 136, 150, 149, 176, 148, 152};
  const std::vector<int> contour_b = {152, 377, 400, 378, 379, 365, 397, 288, 361, 323, 454, 356};
  for (int k = 0; k <= 16; ++k) r[k] = Arc(contour_a, k / 16.0);
  for (int k = 1; k <= 16; ++k) r[16 + k] = Arc(contour_b, k / 16.0);
  // The chin is the lowest point of the face's outline as seen. The mesh's
  // lowest midline vertex 152 lies on the skin a little above it: about 0.09
  // eye distances on every frontal face of the portrait set, against dlib's
  // 68-point chin and the hand label alike. The chin continues the midline
  // from 200 (on the chin's front) through 152 by 0.3 of that step.
  r[16] = Blend({152, 200}, {1.3, -0.3});
  // Brows.
  r[33] = Mean({70, 46});
  const int left_brow[] = {63, 105, 66, 107}, left_brow_low[] = {53, 52, 65, 55};
  const int right_brow[] = {336, 296, 334, 293}, right_brow_low[] = {285, 295, 282, 283};
  for (int k = 0; k < 4; ++k) {
    r[34 + k] = Point(left_brow[k]);
    r[64 + k] = Point(left_brow_low[k]);
    r[38 + k] = Point(right_brow[k]);
    r[68 + k] = Point(right_brow_low[k]);
  }
  r[42] = Mean({300, 276});
  // Nose. The bridge ends at the tip as seen from the front, vertex 4; the
  // mesh's vertex 1 below it sits on the tip's underside, 0.09 eye distances
  // below where dlib's and the hand-labelled nose tip are.
  const std::vector<int> bridge = {168, 6, 197, 195, 5, 4};
  for (int k = 0; k < 4; ++k) r[43 + k] = Arc(bridge, k / 3.0);
  const int nostrils[] = {98, 97, 2, 326, 327};
  for (int k = 0; k < 5; ++k) r[47 + k] = Point(nostrils[k]);
  const int nose_side[] = {196, 419, 198, 420, 129, 358};
  for (int k = 0; k < 6; ++k) r[78 + k] = Point(nose_side[k]);
  // Eyes.
  const int left_eye_at[] = {52, 53, 72, 54, 55, 56, 73, 57};
  const int left_eye[] = {33, 160, 159, 158, 133, 153, 145, 144};
  const int right_eye_at[] = {58, 59, 75, 60, 61, 62, 76, 63};
  const int right_eye[] = {362, 385, 386, 387, 263, 373, 374, 380};
  for (int k = 0; k < 8; ++k) {
    r[left_eye_at[k]] = Point(left_eye[k]);
    r[right_eye_at[k]] = Point(right_eye[k]);
  }
  r[74] = Mean({159, 145});
  r[77] = Mean({386, 374});
  r[104] = Mean({33, 246, 161, 160, 159, 158, 157, 173, 133, 155, 154, 153, 145, 144, 163, 7});
  r[105] = Mean({263, 466, 388, 387, 386, 385, 384, 398, 362, 382, 381, 380, 374, 373, 390, 249});
  // Mouth.
  r[84] = Point(61);
  r[90] = Point(291);
  r[96] = Point(78);
  r[100] = Point(308);
  const std::vector<int> upper = {61, 185, 40, 39, 37, 0, 267, 269, 270, 409, 291};
  const std::vector<int> lower = {291, 375, 321, 405, 314, 17, 84, 181, 91, 146, 61};
  const std::vector<int> inner_upper = {78, 191, 80, 81, 82, 13, 312, 311, 310, 415, 308};
  const std::vector<int> inner_lower = {308, 324, 318, 402, 317, 14, 87, 178, 88, 95, 78};
  for (int k = 1; k <= 5; ++k) {
    r[84 + k] = Arc(upper, k / 6.0);
    r[90 + k] = Arc(lower, k / 6.0);
  }
  for (int k = 1; k <= 3; ++k) {
    r[96 + k] = Arc(inner_upper, k / 4.0);
    r[100 + k] = Arc(inner_lower, k / 4.0);
  }
  return r;
}

// The mesh's lid, brow and lip contours in the runs of the face-extra
// layout: each eye's lids from the outer corner in, each brow's lines from
// the outer end in, each lip line from the image-left mouth corner across.
struct Side {
  std::vector<int> lower_lid, upper_lid, upper_brow, lower_brow;
};
const Side kSides[2] = {
    {{33, 7, 163, 144, 145, 153, 154, 155, 133},
     {33, 246, 161, 160, 159, 158, 157, 173, 133},
     {70, 63, 105, 66, 107},
     {46, 53, 52, 65, 55}},
    {{263, 249, 390, 373, 374, 380, 381, 382, 362},
     {263, 466, 388, 387, 386, 385, 384, 398, 362},
     {300, 293, 334, 296, 336},
     {276, 283, 282, 295, 285}}};

std::vector<Rule> ExtraRules() {
  std::vector<Rule> r;
  // Lips: outer upper and inner upper lines with both corners (17 points
  // each), then inner lower and outer lower lines without them (15 each).
  const std::vector<int> outer_upper = {61, 185, 40, 39, 37, 0, 267, 269, 270, 409, 291};
  const std::vector<int> inner_upper = {78, 191, 80, 81, 82, 13, 312, 311, 310, 415, 308};
  const std::vector<int> inner_lower = {78, 95, 88, 178, 87, 14, 317, 402, 318, 324, 308};
  const std::vector<int> outer_lower = {61, 146, 91, 181, 84, 17, 314, 405, 321, 375, 291};
  for (int k = 0; k <= 16; ++k) r.push_back(Arc(outer_upper, k / 16.0));
  for (int k = 0; k <= 16; ++k) r.push_back(Arc(inner_upper, k / 16.0));
  for (int k = 1; k <= 15; ++k) r.push_back(Arc(inner_lower, k / 16.0));
  for (int k = 1; k <= 15; ++k) r.push_back(Arc(outer_lower, k / 16.0));
  // Eyes, 24 points each: the outer corner, ten lower-lid points, the inner
  // and outer corners, ten upper-lid points, the inner corner.
  for (const Side& s : kSides) {
    const int outer = s.lower_lid.front(), inner = s.lower_lid.back();
    r.push_back(Point(outer));
    for (int k = 1; k <= 10; ++k) r.push_back(Arc(s.lower_lid, k / 11.0));
    r.push_back(Point(inner));
    r.push_back(Point(outer));
    for (int k = 1; k <= 10; ++k) r.push_back(Arc(s.upper_lid, k / 11.0));
    r.push_back(Point(inner));
  }
  // Brows, 13 points each: the upper line's seven, then the lower line's six
  // across from the upper line's last six.
  for (const Side& s : kSides) {
    for (int k = 0; k <= 6; ++k) r.push_back(Arc(s.upper_brow, k / 6.0));
    for (int k = 1; k <= 6; ++k) r.push_back(Arc(s.lower_brow, k / 6.0));
  }
  return r;
}

double Distance(const MeshPoint& a, const MeshPoint& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

MeshTable DeriveTable(const std::vector<Rule>& rules, const std::vector<MeshPoint>& mesh) {
  if (mesh.size() != kMeshPoints) throw ConvertError("reference mesh is not 468 points");
  MeshTable table;
  for (const Rule& rule : rules) {
    std::vector<std::pair<int, double>> w;
    if (rule.kind == Rule::kPoint) {
      w.emplace_back(rule.mesh[0], 1.0);
    } else if (rule.kind == Rule::kBlend) {
      for (size_t k = 0; k < rule.mesh.size(); ++k) w.emplace_back(rule.mesh[k], rule.weights[k]);
    } else if (rule.kind == Rule::kMean) {
      for (int i : rule.mesh) w.emplace_back(i, 1.0 / rule.mesh.size());
    } else {
      // Arc length in the image plane.
      double total = 0.0;
      for (size_t i = 1; i < rule.mesh.size(); ++i) total += Distance(mesh[rule.mesh[i - 1]], mesh[rule.mesh[i]]);
      double target = rule.fraction * total, run = 0.0;
      size_t seg = 1;
      for (; seg + 1 < rule.mesh.size(); ++seg) {
        const double len = Distance(mesh[rule.mesh[seg - 1]], mesh[rule.mesh[seg]]);
        if (run + len >= target) break;
        run += len;
      }
      const double len = Distance(mesh[rule.mesh[seg - 1]], mesh[rule.mesh[seg]]);
      double t = len > 0.0 ? std::min(1.0, std::max(0.0, (target - run) / len)) : 0.0;
      // The polyline's end is its last vertex, not a rounding away from it.
      if (rule.fraction >= 1.0) t = 1.0;
      if (t < 1.0) w.emplace_back(rule.mesh[seg - 1], 1.0 - t);
      if (t > 0.0) w.emplace_back(rule.mesh[seg], t);
    }
    table.push_back(std::move(w));
  }
  return table;
}

}  // namespace

MeshTable DeriveMeshTable(const std::vector<MeshPoint>& reference) { return DeriveTable(Rules(), reference); }

MeshTable DeriveExtraTable(const std::vector<MeshPoint>& reference) {
  return DeriveTable(ExtraRules(), reference);
}

std::string FormatMeshTable(const MeshTable& table) {
  std::ostringstream out;
  out.precision(9);
  for (const auto& point : table) {
    out << point.size();
    for (const auto& [i, w] : point) out << ' ' << i << ' ' << w;
    out << '\n';
  }
  return out.str();
}

std::vector<double> ParseNumbers(const std::string& text, size_t expected, const std::string& what) {
  std::vector<double> v;
  const char* p = text.c_str();
  while (true) {
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    if (*p == '\0') break;
    char* end = nullptr;
    const double x = std::strtod(p, &end);
    if (end == p || !std::isfinite(x)) throw ConvertError(what + ": not a number near \"" + std::string(p, 0, 16) + "\"");
    v.push_back(x);
    p = end;
  }
  if (expected != 0 && v.size() != expected) {
    throw ConvertError(what + ": " + std::to_string(v.size()) + " numbers, " + std::to_string(expected) + " expected");
  }
  return v;
}

MeshTable ParseMeshTable(const std::string& text, size_t rows) {
  const std::vector<double> v = ParseNumbers(text, 0, "mesh table");
  MeshTable table;
  size_t at = 0;
  while (at < v.size()) {
    const double n = v[at++];
    if (n < 1 || n > kMeshPoints || n != std::floor(n) || at + 2 * static_cast<size_t>(n) > v.size()) {
      throw ConvertError("mesh table: bad point " + std::to_string(table.size()));
    }
    std::vector<std::pair<int, double>> point;
    double sum = 0.0;
    for (int k = 0; k < static_cast<int>(n); ++k, at += 2) {
      const double i = v[at];
      if (i < 0 || i >= kMeshPoints || i != std::floor(i)) throw ConvertError("mesh table: bad mesh index");
      point.emplace_back(static_cast<int>(i), v[at + 1]);
      sum += v[at + 1];
    }
    if (std::fabs(sum - 1.0) > 1e-6) throw ConvertError("mesh table: weights do not sum to 1");
    table.push_back(std::move(point));
  }
  if (table.size() != rows) {
    throw ConvertError("mesh table: " + std::to_string(table.size()) + " points, " + std::to_string(rows) +
                       " expected");
  }
  return table;
}

std::vector<MeshPoint> ApplyMeshTable(const MeshTable& table, const std::vector<MeshPoint>& mesh) {
  std::vector<MeshPoint> out;
  for (const auto& point : table) {
    MeshPoint p{0.0, 0.0, 0.0};
    for (const auto& [i, w] : point) {
      for (int d = 0; d < 3; ++d) p[d] += w * mesh.at(static_cast<size_t>(i))[d];
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace model_convert
