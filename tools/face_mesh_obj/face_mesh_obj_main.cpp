// Writes the default face mesh as OBJ text into the named file: 2530 "v" lines
// in the order the tracker delivers a 2422-vertex dense face mesh (2396 core
// vertices placed among the 108 mouth-ring vertices, then the model's 26
// further vertices), and "f" lines (1-based) covering every vertex.
//
// Model space is the reference space of the dense mesh's pose fit: x to the
// face's left side of the picture, y up, z towards the camera, the face's
// front near z = 1. The fit's anchor vertices sit exactly on their reference
// points, so a tracked mesh equal to this one fits with the identity. The
// core is a sunflower sampling of a face-shaped height field around the
// named vertices (anchors, inner lip edges, mouth corners), triangulated by
// Delaunay; the mouth rings are built by the tracker's own extension step.
// Deterministic: no random numbers, fixed output precision.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "face_geometry/delaunay.h"
#include "human_action/GXMesh.h"
#include "human_action/mesh_tables.h"

namespace {

namespace mt = dovoradad::mesh_tables;

constexpr int kCore = mt::kMesh2396;
constexpr int kFurther = mt::kMesh2422 - mt::kMesh2396;  // 26
constexpr int kTotal = mt::kMesh2422 + mt::kExtension;   // 2530

struct Point {
  double x, y, z;
};

// Face-shaped height field: a rounded front with a nose ridge.
double SurfaceZ(double x, double y) {
  const double nose = 0.24 * std::exp(-(x * x) / (2 * 0.07 * 0.07) -
                                      (y - 0.08) * (y - 0.08) / (2 * 0.16 * 0.16));
  return 1.0 - 0.55 * x * x - 0.12 * y * y + nose;
}

Point OnSurface(double x, double y, double dz = 0.0) { return {x, y, SurfaceZ(x, y) + dz}; }

// Inner lip edges, from the corner at negative x to the one at positive x.
double UpperLipY(double x) { return -0.300 + 0.012 * (1 - (x / 0.186) * (x / 0.186)); }
double LowerLipY(double x) { return -0.330 - 0.012 * (1 - (x / 0.186) * (x / 0.186)); }
double LipX(int i) { return -0.17 + 0.34 * i / 16.0; }

const Point kEyeCentres[2] = {{-0.303, 0.333, 0}, {0.303, 0.333, 0}};
constexpr double kEyeRadius = 0.05;
constexpr double kKeepAway = 0.02;

bool InMouth(double x, double y, double margin) {
  if (x < -0.1863 - margin || x > 0.1863 + margin) return false;
  return y < UpperLipY(std::clamp(x, -0.186, 0.186)) + margin &&
         y > LowerLipY(std::clamp(x, -0.186, 0.186)) - margin;
}

// Point in polygon (x, y), even-odd rule.
bool Inside(const std::vector<Point>& polygon, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dz_face_mesh_obj <file>\n");
    return 1;
  }
  // ---- named core vertices (raw tracker order) ----
  std::map<int, Point> named;
  const int anchors[] = {1, 51, 42, 805, 607, 1764, 2085, 866, 2023};
  const Point anchorPoints[] = {{0, 0.2853, 1.087},          {0, 0.1331, 1.1872},
                                {0, 0.04, 1.2416},           {-0.4172, 0.3342, 0.9148},
                                {-0.1884, 0.3321, 0.9522},   {0.1884, 0.3321, 0.9522},
                                {0.4196, 0.3303, 0.9118},    {-0.1863, -0.315, 1.0108},
                                {0.1863, -0.315, 1.0108}};
  for (int k = 0; k < 9; ++k) named[anchors[k]] = anchorPoints[k];
  // The inner lip edges lie a little behind the surface; the mouth rings go
  // back from them.
  for (int i = 0; i < 17; ++i) {
    named[mt::kUpperSources[size_t(i)]] = OnSurface(LipX(i), UpperLipY(LipX(i)), -0.03);
    named[mt::kLowerSources[size_t(i)]] = OnSurface(LipX(i), LowerLipY(LipX(i)), -0.03);
  }
  named[mt::kMeasureP1] = OnSurface(0.0, -0.25);

  // ---- the model's further vertices: a ring round each eye ----
  std::vector<Point> further;
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < kFurther / 2; ++k) {
      const double a = 2 * M_PI * k / (kFurther / 2);
      const double x = kEyeCentres[e].x + kEyeRadius * std::cos(a);
      const double y = kEyeCentres[e].y + kEyeRadius * std::sin(a);
      further.push_back(OnSurface(x, y, 0.005));
    }

  // ---- the rest of the core: a sunflower over the face's outline ----
  const size_t wanted = size_t(kCore) - named.size();
  auto excluded = [&](double x, double y) {
    if (InMouth(x, y, kKeepAway)) return true;
    for (const Point& c : kEyeCentres)
      if (std::hypot(x - c.x, y - c.y) < kEyeRadius + kKeepAway) return true;
    for (const auto& entry : named)
      if (std::hypot(x - entry.second.x, y - entry.second.y) < kKeepAway) return true;
    return false;
  };
  std::vector<Point> filler;
  for (size_t candidates = wanted;; candidates += 8) {
    filler.clear();
    for (size_t k = 0; k < candidates && filler.size() < wanted; ++k) {
      const double r = std::sqrt((k + 0.5) / candidates);
      const double a = 2.399963229728653 * k;
      const double x = 0.78 * r * std::cos(a), y = -0.05 + 0.98 * r * std::sin(a);
      if (!excluded(x, y)) filler.push_back(OnSurface(x, y));
    }
    if (filler.size() == wanted) break;
  }

  // ---- raw vertex list as the tracker hands it to the extension step ----
  std::vector<gx_point3f_t> raw(kTotal, gx_point3f_t{0, 0, 0});
  size_t next = 0;
  for (int k = 0; k < kCore; ++k) {
    const auto it = named.find(k);
    const Point p = it != named.end() ? it->second : filler[next++];
    raw[size_t(k)] = {float(p.x), float(p.y), float(p.z)};
  }
  for (int a = 0; a < kFurther; ++a)
    raw[size_t(kCore + a)] = {float(further[size_t(a)].x), float(further[size_t(a)].y),
                              float(further[size_t(a)].z)};

  // ---- faces in the extension step's numbering: core 0..2395, rings
  // 2396..2503, further vertices 2504..2529 ----
  std::vector<int> faces;
  {
    std::vector<double> xy;
    std::vector<int> ids;
    for (int k = 0; k < kCore; ++k) {
      xy.insert(xy.end(), {raw[size_t(k)].x, raw[size_t(k)].y});
      ids.push_back(k);
    }
    for (int a = 0; a < kFurther; ++a) {
      xy.insert(xy.end(), {raw[size_t(kCore + a)].x, raw[size_t(kCore + a)].y});
      ids.push_back(kCore + mt::kExtension + a);
    }
    std::vector<Point> mouth;
    mouth.push_back(named[mt::kCornerSources[0]]);
    for (int i = 0; i < 17; ++i) mouth.push_back(named[mt::kUpperSources[size_t(i)]]);
    mouth.push_back(named[mt::kCornerSources[1]]);
    for (int i = 16; i >= 0; --i) mouth.push_back(named[mt::kLowerSources[size_t(i)]]);
    dovoradad::DelaunayTriangulation d(xy);
    for (size_t t = 0; t + 2 < d.triangles.size(); t += 3) {
      const size_t a = d.triangles[t], b = d.triangles[t + 1], c = d.triangles[t + 2];
      const double cx = (xy[2 * a] + xy[2 * b] + xy[2 * c]) / 3;
      const double cy = (xy[2 * a + 1] + xy[2 * b + 1] + xy[2 * c + 1]) / 3;
      if (Inside(mouth, cx, cy)) continue;
      // Counter-clockwise seen from the front (+z).
      const double cross = (xy[2 * b] - xy[2 * a]) * (xy[2 * c + 1] - xy[2 * a + 1]) -
                           (xy[2 * b + 1] - xy[2 * a + 1]) * (xy[2 * c] - xy[2 * a]);
      if (cross >= 0)
        faces.insert(faces.end(), {ids[a], ids[b], ids[c]});
      else
        faces.insert(faces.end(), {ids[a], ids[c], ids[b]});
    }
    // The mouth: four rows on each lip (the edge, then the three rings the
    // extension grows behind it), joined at the corners and closed at the back.
    int upper[4][17], lower[4][17];
    const int corner[4][2] = {{mt::kCornerSources[0], mt::kCornerSources[1]},
                              {2447, 2448}, {2449, 2450}, {2451, 2452}};
    for (int i = 0; i < 17; ++i) {
      upper[0][i] = mt::kUpperSources[size_t(i)];
      lower[0][i] = mt::kLowerSources[size_t(i)];
      for (int r = 1; r < 4; ++r) {
        upper[r][i] = 2396 + 17 * (r - 1) + i;
        lower[r][i] = 2453 + 17 * (r - 1) + i;
      }
    }
    auto quad = [&](int a, int b, int c, int e) { faces.insert(faces.end(), {a, b, c, a, c, e}); };
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; i < 16; ++i) {
        quad(upper[r][i], upper[r + 1][i], upper[r + 1][i + 1], upper[r][i + 1]);
        quad(lower[r][i], lower[r][i + 1], lower[r + 1][i + 1], lower[r + 1][i]);
      }
      quad(corner[r][0], corner[r + 1][0], upper[r + 1][0], upper[r][0]);
      quad(upper[r][16], upper[r + 1][16], corner[r + 1][1], corner[r][1]);
      quad(corner[r][0], lower[r][0], lower[r + 1][0], corner[r + 1][0]);
      quad(lower[r][16], corner[r][1], corner[r + 1][1], lower[r + 1][16]);
    }
    for (int i = 0; i < 16; ++i) quad(upper[3][i], lower[3][i], lower[3][i + 1], upper[3][i + 1]);
    faces.insert(faces.end(), {corner[3][0], lower[3][0], upper[3][0]});
    faces.insert(faces.end(), {upper[3][16], lower[3][16], corner[3][1]});
  }

  // ---- the tracker's extension step and placement ----
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  dovoradad::GXMesh::extendMesh(raw, mt::kMesh2422, identity);
  if (raw.size() != size_t(kTotal)) {
    std::fprintf(stderr, "dz_face_mesh_obj: extension gave %zu vertices\n", raw.size());
    return 1;
  }
  const std::vector<int>& K = mt::placement_order();
  for (int& v : faces) v = v < mt::kExtendedCount ? K[size_t(v)] : v;

  // ---- checks: distinct vertices (as printed), every vertex in a face ----
  std::vector<Point> out;
  for (const gx_point3f_t& p : raw) {
    char text[96];
    std::snprintf(text, sizeof(text), "%.6f %.6f %.6f", p.x, p.y, p.z);
    Point q{};
    std::sscanf(text, "%lf %lf %lf", &q.x, &q.y, &q.z);
    out.push_back(q);
  }
  for (size_t i = 0; i < out.size(); ++i)
    for (size_t j = i + 1; j < out.size(); ++j) {
      const double d = std::sqrt((out[i].x - out[j].x) * (out[i].x - out[j].x) +
                                 (out[i].y - out[j].y) * (out[i].y - out[j].y) +
                                 (out[i].z - out[j].z) * (out[i].z - out[j].z));
      if (d < 1e-3) {
        std::fprintf(stderr, "dz_face_mesh_obj: vertices %zu and %zu are %g apart\n", i, j, d);
        return 1;
      }
    }
  std::set<int> used(faces.begin(), faces.end());
  if (used.size() != size_t(kTotal) || *used.begin() != 0 || *used.rbegin() != kTotal - 1) {
    std::fprintf(stderr, "dz_face_mesh_obj: %zu vertices in faces\n", used.size());
    return 1;
  }

  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) {
    std::fprintf(stderr, "dz_face_mesh_obj: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(file, "# default face mesh: %d vertices in the dense face mesh's order "
              "(2422-vertex model), %zu faces\n", kTotal, faces.size() / 3);
  for (const gx_point3f_t& p : raw) std::fprintf(file, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
  for (size_t f = 0; f < faces.size(); f += 3)
    std::fprintf(file, "f %d %d %d\n", faces[f] + 1, faces[f + 1] + 1, faces[f + 2] + 1);
  return std::fclose(file) == 0 ? 0 : 1;
}
