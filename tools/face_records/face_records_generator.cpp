#include "face_records_generator.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "face_geometry/delaunay.h"
#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"

namespace face_records {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Coordinates on a 1/64 grid, so the records do not depend on the last bit of
// the C library's trigonometry.
float Grid(double v) { return static_cast<float>(std::round(v * 64.0) / 64.0); }

struct Face {
  std::vector<float> xy = std::vector<float>(480, 0.0f);
  void Set(int i, double x, double y) {
    xy[2 * i] = Grid(x);
    xy[2 * i + 1] = Grid(y);
  }
  double X(int i) const { return xy[2 * i]; }
  double Y(int i) const { return xy[2 * i + 1]; }
};

// Points along an arc of the ellipse (cx, cy, rx, ry) from angle a0 to a1.
void Arc(Face& f, int first, int count, double cx, double cy, double rx, double ry, double a0,
         double a1) {
  for (int i = 0; i < count; ++i) {
    const double a = count == 1 ? a0 : a0 + (a1 - a0) * i / (count - 1);
    f.Set(first + i, cx + rx * std::cos(a), cy + ry * std::sin(a));
  }
}

// An eye: `corner0`, upper lid, `corner1`, lower lid, as the key points list
// them; angles in image coordinates (y down).
void Eye(Face& f, const int (&ring)[8], double cx, double cy, double rx, double ry, bool mirrored) {
  for (int k = 0; k < 8; ++k) {
    const double a = kPi + k * kPi / 4.0;  // 0: the outer corner, then over the top
    const double x = mirrored ? cx - rx * std::cos(a) : cx + rx * std::cos(a);
    f.Set(ring[k], x, cy + ry * std::sin(a));
  }
}

Face MakeFace(int variant) {
  Face f;
  const double cx = 375.0, cy = 560.0;
  const double rx = variant ? 265.0 : 250.0, ry = variant ? 315.0 : 330.0;
  Arc(f, 0, 33, cx, cy, rx, ry, kPi, 0.0);  // contour: 0 left, 16 chin, 32 right

  const double browY = cy - 130.0;
  for (int k = 0; k < 5; ++k) {  // brows: 33 outer .. 37 inner, 38 inner .. 42 outer
    const double t = k / 4.0, lift = 18.0 * std::sin(kPi * (0.3 + 0.7 * t));
    f.Set(33 + k, cx - 205.0 + 170.0 * t, browY - lift);
    f.Set(42 - k, cx + 205.0 - 170.0 * t, browY - lift);
    if (k < 4) {  // lower brow edge 64-67 and 68-71
      f.Set(64 + k, cx - 190.0 + 140.0 * t, browY + 14.0 - 0.5 * lift);
      f.Set(71 - k, cx + 190.0 - 140.0 * t, browY + 14.0 - 0.5 * lift);
    }
  }
  for (int k = 0; k < 4; ++k) f.Set(43 + k, cx, cy - 90.0 + 40.0 * k);  // nose bridge 43-46
  for (int k = 0; k < 5; ++k) f.Set(47 + k, cx - 40.0 + 20.0 * k, cy + 80.0 - (k == 2 ? 0 : 6));

  const double eyeY = cy - 60.0, eyeDx = 105.0;
  const int first[8] = {52, 53, 72, 54, 55, 56, 73, 57};
  const int second[8] = {61, 60, 75, 59, 58, 63, 76, 62};
  Eye(f, first, cx - eyeDx, eyeY, 48.0, 20.0, false);
  Eye(f, second, cx + eyeDx, eyeY, 48.0, 20.0, true);
  f.Set(74, cx - eyeDx, eyeY);
  f.Set(77, cx + eyeDx, eyeY);
  f.Set(104, cx - eyeDx, eyeY);
  f.Set(105, cx + eyeDx, eyeY);
  const double nose[6][2] = {{-28, 30}, {28, 30}, {-45, 65}, {45, 65}, {-30, 85}, {30, 85}};
  for (int k = 0; k < 6; ++k) f.Set(78 + k, cx + nose[k][0], cy - 20.0 + nose[k][1]);

  // Lips: outer 84 (corner) .. 90 (corner) .. 95, inner 96 .. 100 .. 103.
  const double mouthY = cy + 190.0, mouthRx = 80.0;
  Arc(f, 84, 7, cx, mouthY, mouthRx, 30.0, kPi, 2.0 * kPi);
  Arc(f, 91, 5, cx, mouthY, mouthRx, 36.0, kPi / 6.0, 5.0 * kPi / 6.0);
  Arc(f, 96, 5, cx, mouthY, 60.0, 6.0, kPi, 2.0 * kPi);
  Arc(f, 101, 3, cx, mouthY, 60.0, 6.0, kPi / 4.0, 3.0 * kPi / 4.0);

  // Extra points: eyelid runs (upper 10, two corners, lower 10) per eye.
  for (int e = 0; e < 2; ++e) {
    const int base = 106 + 22 * e;
    const double ex = e ? cx + eyeDx : cx - eyeDx, sign = e ? -1.0 : 1.0;
    for (int k = 0; k < 10; ++k) {
      const double a = kPi + (k + 1) * kPi / 11.0;
      f.Set(base + k, ex + sign * 50.0 * std::cos(a), eyeY + 23.0 * std::sin(a));
      f.Set(base + 12 + k, ex + sign * 50.0 * std::cos(a), eyeY - 21.0 * std::sin(a));
    }
    f.Set(base + 10, ex - sign * 50.0, eyeY);
    f.Set(base + 11, ex + sign * 50.0, eyeY);
  }
  // Brows: lower line toward the inner end (150-156, 163-169), then the upper
  // line back out (157-162, 170-175).
  for (int e = 0; e < 2; ++e) {
    const int base = 150 + 13 * e;
    const double sign = e ? 1.0 : -1.0;
    for (int k = 0; k < 7; ++k) {
      const double t = k / 6.0;
      f.Set(base + k, cx + sign * (200.0 - 165.0 * t), browY + 10.0 - 12.0 * std::sin(kPi * t));
    }
    for (int k = 0; k < 6; ++k) {
      const double t = (k + 1) / 7.0;
      f.Set(base + 7 + k, cx + sign * (35.0 + 165.0 * t), browY - 14.0 - 12.0 * std::sin(kPi * t));
    }
  }
  // Lip runs: outer upper 176-192, inner upper 193-209, inner lower 210-224,
  // outer lower 225-239, each from one corner to the other.
  Arc(f, 176, 17, cx, mouthY, mouthRx - 2.0, 28.0, kPi, 2.0 * kPi);
  Arc(f, 193, 17, cx, mouthY, 58.0, 5.0, kPi, 2.0 * kPi);
  Arc(f, 210, 15, cx, mouthY, 58.0, 5.0, kPi * 15.0 / 16.0, kPi / 16.0);
  Arc(f, 225, 15, cx, mouthY, mouthRx - 2.0, 34.0, kPi * 15.0 / 16.0, kPi / 16.0);
  return f;
}

void PutInt(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
template <typename T>
void PutSection(std::string& out, const std::vector<T>& v) {
  PutInt(out, static_cast<int32_t>(v.size()));
  out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// The standard face in unit form with the caller points, lips and forehead
// (305 points).
dovoradad::DensePoints DenseStandardFace(const std::vector<float>& pixels) {
  dovoradad::DensePoints dense(pixels.size());
  for (size_t i = 0; i < pixels.size(); i += 2) {
    dense[i] = pixels[i] / kStandardWidth;
    dense[i + 1] = pixels[i + 1] / kStandardHeight;
  }
  const float border[16] = {0, 0, 0, 0.5f, 0, 1, 0.5f, 1, 1, 1, 1, 0.5f, 1, 0, 0.5f, 0};
  dense.insert(dense.end(), border, border + 16);
  dovoradad::append_lip_contour_points(dense);
  dovoradad::append_forehead_points(dense, 750, 1334, 0);
  return dense;
}

// Delaunay triangles over the chosen points of a dense array, in its indices.
std::vector<uint16_t> Triangulate(const dovoradad::DensePoints& dense,
                                  const std::vector<int>& chosen) {
  std::vector<double> xy;
  for (int i : chosen) {
    xy.push_back(dense[2 * i]);
    xy.push_back(dense[2 * i + 1]);
  }
  const dovoradad::DelaunayTriangulation mesh(xy);
  std::vector<uint16_t> out;
  for (size_t t : mesh.triangles) out.push_back(static_cast<uint16_t>(chosen[t]));
  return out;
}

std::vector<int> Range(int first, int last, std::vector<int> into = {}) {
  for (int i = first; i <= last; ++i) into.push_back(i);
  return into;
}

}  // namespace

std::vector<float> StandardFacePoints(int variant) { return MakeFace(variant).xy; }

std::string FaceKeypointsRecord() {
  const std::vector<float> face = StandardFacePoints(0), face2 = StandardFacePoints(1);
  const dovoradad::DensePoints dense = DenseStandardFace(face);

  // Eyeballs: 19 contour points per eye, then the two centres; fans of
  // triangles around each centre.
  std::vector<float> eyeballs;
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 19; ++k) {
      const double a = 2.0 * kPi * k / 19.0;
      eyeballs.push_back(Grid(face[2 * (104 + e)] + 18.0 * std::cos(a)));
      eyeballs.push_back(Grid(face[2 * (104 + e) + 1] + 18.0 * std::sin(a)));
    }
  for (int e = 0; e < 2; ++e) {
    eyeballs.push_back(face[2 * (104 + e)]);
    eyeballs.push_back(face[2 * (104 + e) + 1]);
  }
  std::vector<uint16_t> eyeTriangles;
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 19; ++k)
      eyeTriangles.insert(eyeTriangles.end(), {static_cast<uint16_t>(38 + e),
                                               static_cast<uint16_t>(19 * e + k),
                                               static_cast<uint16_t>(19 * e + (k + 1) % 19)});

  // Stretch coordinates: the key points and the forehead in unit form.
  std::vector<float> stretch;
  for (int i : Range(288, 304, Range(0, 105))) {
    stretch.push_back(dense[2 * i]);
    stretch.push_back(dense[2 * i + 1]);
  }

  std::string out;
  PutSection(out, face);
  PutSection(out, Triangulate(dense, Range(248, 287, Range(0, 105))));
  PutSection(out, Triangulate(dense, Range(0, 239)));
  PutSection(out, face2);
  PutSection(out, Triangulate(dense, Range(288, 304, Range(0, 239))));
  PutSection(out, eyeballs);
  PutSection(out, eyeTriangles);
  PutSection(out, stretch);
  return out;
}

namespace {

constexpr int kModelLandmarks = 106, kModelBack = 14, kModelVertices = kModelLandmarks + kModelBack;

// The parametric face's mean shape: the standard face lifted onto an
// ellipsoid (model units: about 4 across; y up, z toward the viewer), then
// the back of the head.
std::vector<float> PoseModelMean() {
  const std::vector<float> face = StandardFacePoints(0);
  std::vector<float> mean(3 * kModelVertices);
  for (int i = 0; i < kModelLandmarks; ++i) {
    const double X = (face[2 * i] - 375.0) / 125.0, Y = -(face[2 * i + 1] - 560.0) / 125.0;
    const double r = (X / 2.2) * (X / 2.2) + (Y / 2.9) * (Y / 2.9);
    double Z = 1.4 * std::sqrt(r < 1.0 ? 1.0 - r : 0.0);
    if ((i >= 43 && i <= 51) || (i >= 78 && i <= 83)) Z += 0.35;  // the nose stands out
    mean[3 * i] = Grid(X);
    mean[3 * i + 1] = Grid(Y);
    mean[3 * i + 2] = Grid(Z);
  }
  for (int k = 0; k < kModelBack; ++k) {  // the back of the head
    const double a = 2.0 * kPi * k / kModelBack;
    mean[3 * (kModelLandmarks + k)] = Grid(2.0 * std::cos(a));
    mean[3 * (kModelLandmarks + k) + 1] = Grid(2.4 * std::sin(a));
    mean[3 * (kModelLandmarks + k) + 2] = Grid(-1.2);
  }
  return mean;
}

void PutFloats(std::string& out, const std::vector<float>& v) {
  out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

}  // namespace

std::string PoseModelRecord() {
  constexpr int N = kModelVertices, K = 3;
  const std::vector<float> mean = PoseModelMean();
  std::vector<float> blend(3 * N * K, 0.0f);
  auto shape = [&](int k, int v, double dx, double dy, double dz) {
    float* p = &blend[3 * (static_cast<size_t>(k) * N + v)];
    p[0] = Grid(dx);
    p[1] = Grid(dy);
    p[2] = Grid(dz);
  };
  for (int v : Range(91, 95, Range(101, 103))) shape(0, v, 0.0, -0.25, 0.0);  // jaw open
  for (int v = 0; v <= 16; ++v) shape(0, v, 0.0, -0.1 * (1.0 - std::fabs(v - 16) / 16.0), 0.0);
  for (int v = 33; v <= 42; ++v) shape(1, v, 0.0, 0.15, 0.0);                 // brows up
  for (int v : {53, 72, 54, 59, 75, 60}) shape(2, v, 0.0, -0.12, 0.0);        // lids close

  std::string out;
  PutInt(out, N);
  PutInt(out, K);
  PutFloats(out, mean);
  PutFloats(out, blend);
  return out;
}

std::string FaceKeypointModelRecord() {
  // The 106 landmarks of the parametric face in metres (4 model units ->
  // 16 cm), y up and z toward the viewer.
  constexpr double kMetres = 0.04;
  const std::vector<float> mean = PoseModelMean();
  std::vector<float> base(3 * kModelLandmarks);
  for (size_t i = 0; i < base.size(); ++i) base[i] = Grid(mean[i] * kMetres * 64.0) / 64.0f;
  std::string out;
  PutInt(out, kModelLandmarks);
  PutFloats(out, base);
  // Contour points 0-32: candidates further round the side of the head, the
  // point itself first, each turned by a further 0.15 rad about the vertical
  // axis through the head's centre (z = -1.2 units), away from the midline.
  constexpr int kCandidates = 5;
  const double centreZ = -1.2 * kMetres;
  for (int j = 0; j <= 32; ++j) {
    const double x = mean[3 * j] * kMetres, y = mean[3 * j + 1] * kMetres,
                 z = mean[3 * j + 2] * kMetres - centreZ;
    const double side = x < 0.0 ? -1.0 : 1.0;
    std::vector<float> set;
    for (int k = 0; k < kCandidates; ++k) {
      const double a = side * 0.15 * k, c = std::cos(a), sn = std::sin(a);
      set.push_back(Grid((c * x + sn * z) * 64.0) / 64.0f);
      set.push_back(Grid(y * 64.0) / 64.0f);
      set.push_back(Grid((-sn * x + c * z + centreZ) * 64.0) / 64.0f);
    }
    PutInt(out, kCandidates);
    PutFloats(out, set);
  }
  return out;
}

}  // namespace face_records
