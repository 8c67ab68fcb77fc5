#include "face_records_generator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "face_geometry/delaunay.h"
#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"
#include "makeup/dense_mesh_points.h"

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

// The face's middle on the standard face.
constexpr double kCentreX = 375.0, kCentreY = 560.0;

Face MakeFace(int variant) {
  Face f;
  const double cx = kCentreX, cy = kCentreY;
  // The contour starts a little above the eyes and ends at the chin.
  const double rx = 250.0, ry = 400.0, contourY = cy - 70.0;
  const bool open = variant != 0;  // the open-mouth face: lips apart
  Arc(f, 0, 33, cx, contourY, rx, ry, kPi, 0.0);  // contour: 0 left, 16 chin, 32 right

  const double browY = cy - 130.0;
  // Brow lines of the extra points run from 160 to 35 pixels off the middle;
  // the key points' upper edge (33-37, 38-42) and lower edge (64-67, 68-71)
  // lie just inside them.
  auto browArch = [&](double offset) { return 12.0 * std::sin(kPi * (160.0 - offset) / 125.0); };
  for (int k = 0; k < 5; ++k) {
    const double off = 155.0 - 115.0 * k / 4.0;
    f.Set(33 + k, cx - off, browY - 10.0 - browArch(off));
    f.Set(42 - k, cx + off, browY - 10.0 - browArch(off));
    if (k < 4) {
      const double low = 150.0 - 105.0 * k / 3.0;
      f.Set(64 + k, cx - low, browY + 6.0 - browArch(low));
      f.Set(71 - k, cx + low, browY + 6.0 - browArch(low));
    }
  }
  for (int k = 0; k < 4; ++k) f.Set(43 + k, cx, cy - 90.0 + 40.0 * k);  // nose bridge 43-46
  for (int k = 0; k < 5; ++k) f.Set(47 + k, cx - 40.0 + 20.0 * k, cy + 80.0 - (k == 2 ? 0 : 6));

  // The eyes lie in the eye-mask band of the standard face, y 520-564
  // (lids from eyeY - 21 to eyeY + 23) and x 239-529 but for the first
  // eye's outer corner: the renderer keeps the eyeball layer inside that
  // mask, whose lobes sit over the eyes' middles (x 280 and 470).
  const double eyeY = cy - 19.0, eyeDx = 95.0;
  const int first[8] = {52, 53, 72, 54, 55, 56, 73, 57};
  const int second[8] = {61, 60, 75, 59, 58, 63, 76, 62};
  Eye(f, first, cx - eyeDx, eyeY, 48.0, 20.0, false);
  Eye(f, second, cx + eyeDx, eyeY, 48.0, 20.0, true);
  f.Set(74, cx - eyeDx, eyeY - 4.0);  // a little above the pupils 104, 105
  f.Set(77, cx + eyeDx, eyeY - 4.0);
  f.Set(104, cx - eyeDx, eyeY);
  f.Set(105, cx + eyeDx, eyeY);
  // 78/79 bridge sides, 80/81 wings, 82/83 the wings' lower outer ends.
  const double nose[6][2] = {{-28, 30}, {28, 30}, {-42, 55}, {42, 55}, {-50, 82}, {50, 82}};
  for (int k = 0; k < 6; ++k) f.Set(78 + k, cx + nose[k][0], cy - 20.0 + nose[k][1]);

  // Lips: outer 84 (corner) .. 90 (corner) .. 95, inner 96 .. 100 .. 103.
  // Open, the lower lip and the inner upper lip part by 30 pixels.
  const double mouthY = cy + 190.0, mouthRx = 80.0;
  const double innerUp = open ? 12.0 : 6.0, innerDown = open ? 24.0 : 6.0, lowerDrop = open ? 18.0 : 0.0;
  Arc(f, 84, 7, cx, mouthY, mouthRx, 30.0, kPi, 2.0 * kPi);
  Arc(f, 91, 5, cx, mouthY, mouthRx, 36.0 + lowerDrop, kPi / 6.0, 5.0 * kPi / 6.0);
  Arc(f, 96, 5, cx, mouthY, 60.0, innerUp, kPi, 2.0 * kPi);
  Arc(f, 101, 3, cx, mouthY, 60.0, innerDown, kPi / 4.0, 3.0 * kPi / 4.0);

  // Extra points per eye, each run from the outer end inward: lower lid
  // (10), inner corner, outer corner, upper lid (10) across from the lower.
  for (int e = 0; e < 2; ++e) {
    const int base = 106 + 22 * e;
    const double ex = e ? cx + eyeDx : cx - eyeDx, sign = e ? -1.0 : 1.0;
    for (int k = 0; k < 10; ++k) {
      const double a = kPi + (k + 1) * kPi / 11.0;
      f.Set(base + k, ex + sign * 50.0 * std::cos(a), eyeY - 21.0 * std::sin(a));
      f.Set(base + 12 + k, ex + sign * 50.0 * std::cos(a), eyeY + 23.0 * std::sin(a));
    }
    f.Set(base + 10, ex + sign * 50.0, eyeY);
    f.Set(base + 11, ex - sign * 50.0, eyeY);
  }
  // Brows, each line from the outer end inward: the upper line (150-156,
  // 163-169), then the lower line (157-162, 170-175) across from the upper
  // line's points 1-6.
  for (int e = 0; e < 2; ++e) {
    const int base = 150 + 13 * e;
    const double sign = e ? 1.0 : -1.0;
    for (int k = 0; k < 7; ++k) {
      const double t = k / 6.0;
      const double x = cx + sign * (160.0 - 125.0 * t), arch = 12.0 * std::sin(kPi * t);
      f.Set(base + k, x, browY - 14.0 - arch);
      if (k > 0) f.Set(base + 6 + k, x, browY + 10.0 - arch);
    }
  }
  // Lip runs: outer upper 176-192, inner upper 193-209, inner lower 210-224,
  // outer lower 225-239, each from one corner to the other.
  Arc(f, 176, 17, cx, mouthY, mouthRx - 2.0, 28.0, kPi, 2.0 * kPi);
  Arc(f, 193, 17, cx, mouthY, 58.0, innerUp - 1.0, kPi, 2.0 * kPi);
  Arc(f, 210, 15, cx, mouthY, 58.0, innerDown - 1.0, kPi * 15.0 / 16.0, kPi / 16.0);
  Arc(f, 225, 15, cx, mouthY, mouthRx - 2.0, 34.0 + lowerDrop, kPi * 15.0 / 16.0, kPi / 16.0);
  return f;
}

void PutInt(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
template <typename T>
void PutSection(std::string& out, const std::vector<T>& v) {
  PutInt(out, static_cast<int32_t>(v.size()));
  out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

using Indices = std::vector<uint16_t>;

double Cross(const dovoradad::DensePoints& a, int i, int j, int k) {
  return (double(a[2 * j]) - a[2 * i]) * (double(a[2 * k + 1]) - a[2 * i + 1]) -
         (double(a[2 * j + 1]) - a[2 * i + 1]) * (double(a[2 * k]) - a[2 * i]);
}

bool InsidePolygon(const dovoradad::DensePoints& a, const std::vector<int>& polygon, double x,
                   double y) {
  bool in = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const double xi = a[2 * polygon[i]], yi = a[2 * polygon[i] + 1];
    const double xj = a[2 * polygon[j]], yj = a[2 * polygon[j] + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Delaunay triangles over the chosen points of a list, in its indices, kept
// when their centroid lies inside `outline` and outside `hole`, turned to
// the orientation of `like` (a triangle list whose first triangle sets it).
Indices Triangulate(const dovoradad::DensePoints& a, const std::vector<int>& chosen,
                    const std::vector<int>& outline, const std::vector<int>& hole,
                    const Indices& like) {
  std::vector<double> xy;
  for (int i : chosen) {
    xy.push_back(a[2 * i]);
    xy.push_back(a[2 * i + 1]);
  }
  const dovoradad::DelaunayTriangulation mesh(xy);
  const bool positive = Cross(a, like[0], like[1], like[2]) > 0;
  Indices out;
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    int v[3] = {chosen[mesh.triangles[t]], chosen[mesh.triangles[t + 1]],
                chosen[mesh.triangles[t + 2]]};
    double x = 0, y = 0;
    for (int i : v) {
      x += a[2 * i] / 3.0;
      y += a[2 * i + 1] / 3.0;
    }
    if (!InsidePolygon(a, outline, x, y) || (!hole.empty() && InsidePolygon(a, hole, x, y)))
      continue;
    if ((Cross(a, v[0], v[1], v[2]) > 0) != positive) std::swap(v[1], v[2]);
    for (int i : v) out.push_back(static_cast<uint16_t>(i));
  }
  return out;
}

// The outline the ring triangles close in on: the contour 0-32, then the
// brows back from 32 to 0 as the ring stitches them (305 is the ring's
// first point).
std::vector<int> Outline(bool dense) {
  std::vector<int> out;
  for (int i = 0; i <= 32; ++i) out.push_back(i);
  const std::vector<int> brows =
      dense ? std::vector<int>{163, 164, 165, 166, 167, 168, 169, 355, 156, 155, 154, 153, 152, 151, 150}
            : std::vector<int>{356, 42, 41, 40, 39, 38, 357, 355, 358, 37, 36, 35, 34, 33, 359};
  out.insert(out.end(), brows.begin(), brows.end());
  return out;
}

// The opening between the inner lips.
std::vector<int> MouthOpening() {
  std::vector<int> out;
  for (int i = 193; i <= 209; ++i) out.push_back(i);
  for (int i = 224; i >= 210; --i) out.push_back(i);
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
  const float size[2] = {kStandardWidth, kStandardHeight};

  // The makeup meshes: the ring triangles come first, the record's lists
  // fill the outline inside them without overlap.
  dovoradad::DensePoints normalList = face, denseList = face, openList = face2;
  dovoradad::prepareStandardPoints(normalList, size, false);
  dovoradad::prepareStandardPoints(denseList, size, true);
  dovoradad::prepareStandardPoints(openList, size, true);
  Indices normalRing, denseRing;
  dovoradad::DensePoints chain(normalList.begin(), normalList.begin() + 2 * 305);
  dovoradad::append_face_outer_ring(chain, &normalRing, 0, 750, 1334, 0, 0.5f);
  chain.assign(denseList.begin(), denseList.begin() + 2 * 305);
  dovoradad::append_face_outer_ring(chain, &denseRing, 1, 750, 1334, 0, 0.5f);
  const std::vector<int> normalPoints = Range(248, 287, Range(0, 105));
  const std::vector<int> densePoints = Range(355, 461, Range(0, 239));

  // Eyeballs: 19 contour points per eye, then the two centres; fans of
  // triangles around each centre. The first eye's point k lies at the angle
  // 2 pi k / 19 from +x towards +y, the second eye's is its mirror image, as
  // the face records' contours run (the mirror operation pairs them so).
  std::vector<float> eyeballs;
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 19; ++k) {
      const double along = 2.0 * kPi * k / 19.0, a = e == 0 ? along : kPi - along;
      eyeballs.push_back(Grid(face[2 * (104 + e)] + 18.0 * std::cos(a)));
      eyeballs.push_back(Grid(face[2 * (104 + e) + 1] + 18.0 * std::sin(a)));
    }
  for (int e = 0; e < 2; ++e) {
    eyeballs.push_back(face[2 * (104 + e)]);
    eyeballs.push_back(face[2 * (104 + e) + 1]);
  }
  // Both fans wind the same way round: the second eye's points run the
  // other way.
  std::vector<uint16_t> eyeTriangles;
  for (int e = 0; e < 2; ++e)
    for (int k = 0; k < 19; ++k) {
      const int a = 19 * e + k, b = 19 * e + (k + 1) % 19;
      eyeTriangles.insert(eyeTriangles.end(), {static_cast<uint16_t>(38 + e),
                                               static_cast<uint16_t>(e == 0 ? a : b),
                                               static_cast<uint16_t>(e == 0 ? b : a)});
    }

  // Stretch points: the 118-point list the face stretch indexes (the key
  // points, midpoints and every second forehead point) in pixels of the
  // standard image, so eye distances compare with a face 750 pixels wide.
  auto pixel = [&](int i) {
    return std::array<double, 2>{double(normalList[2 * i]) * kStandardWidth,
                                 double(normalList[2 * i + 1]) * kStandardHeight};
  };
  auto key = [&](int i) { return std::array<double, 2>{face[2 * i], face[2 * i + 1]}; };
  auto mid = [](std::array<double, 2> a, std::array<double, 2> b) {
    return std::array<double, 2>{(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0};
  };
  std::vector<std::array<double, 2>> list;
  for (int i = 0; i < 106; ++i) list.push_back(key(i));
  list.push_back(mid(key(5), key(82)));
  list.push_back(mid(key(27), key(83)));
  list.push_back(mid(key(37), key(38)));
  for (int k = 2; k <= 14; k += 2) list.push_back(pixel(288 + k));
  list.push_back(mid(key(36), pixel(288 + 10)));
  list.push_back(mid(key(39), pixel(288 + 6)));
  std::vector<float> stretch;
  for (const auto& p : list) {
    stretch.push_back(Grid(p[0]));
    stretch.push_back(Grid(p[1]));
  }

  std::string out;
  PutSection(out, face);
  PutSection(out, Triangulate(normalList, normalPoints, Outline(false), {}, normalRing));
  PutSection(out, Triangulate(denseList, densePoints, Outline(true), {}, denseRing));
  PutSection(out, face2);
  PutSection(out, Triangulate(openList, densePoints, Outline(true), MouthOpening(), denseRing));
  PutSection(out, eyeballs);
  PutSection(out, eyeTriangles);
  PutSection(out, stretch);
  return out;
}

namespace {

constexpr int kModelLandmarks = 106, kModelBack = 14, kModelVertices = kModelLandmarks + kModelBack;

// The head model is in centimetres: a fit turns it into a model matrix for
// scenes in metres by scaling its translation by 0.01 and whatever it places
// by 100, so any other unit draws every fitted model that many times too
// large or too small (in 4 cm units, four times the face's width).
constexpr double kModelUnit = 0.01;  // metres

// The fitted model matrix places its models 1.5 cm up the head from the head
// model's origin (a translation by (0, -0.015, 0) metres of what it places).
// 3D stickers are modelled in the key-point model's frame, the frame the
// perspective camera places them in; the head model lies that far below it,
// or every model placed from the fit is drawn 1.5 cm (a quarter of the eyes'
// distance) below the face.
constexpr double kFitLift = 0.015;  // metres

// The parametric face's mean shape: the adult face of the key-point model
// (y up, z toward the viewer), then the back of the head, lowered by the
// fit's lift.
std::vector<float> PoseModelMean() {
  const std::vector<double> face = AdultFacePoints();
  std::vector<float> mean(3 * kModelVertices);
  for (int i = 0; i < 3 * kModelLandmarks; ++i)
    mean[i] = Grid((i % 3 == 1 ? face[i] - kFitLift : face[i]) / kModelUnit);
  for (int k = 0; k < kModelBack; ++k) {  // the back of the head
    const double a = 2.0 * kPi * k / kModelBack;
    mean[3 * (kModelLandmarks + k)] = Grid(0.08 / kModelUnit * std::cos(a));
    mean[3 * (kModelLandmarks + k) + 1] = Grid((0.096 * std::sin(a) - kFitLift) / kModelUnit);
    mean[3 * (kModelLandmarks + k) + 2] = Grid(-0.048 / kModelUnit);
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
  // Moves in metres.
  auto shape = [&](int k, int v, double dx, double dy, double dz) {
    float* p = &blend[3 * (static_cast<size_t>(k) * N + v)];
    p[0] = Grid(dx / kModelUnit);
    p[1] = Grid(dy / kModelUnit);
    p[2] = Grid(dz / kModelUnit);
  };
  for (int v : Range(91, 95, Range(101, 103))) shape(0, v, 0.0, -0.01, 0.0);  // jaw open
  for (int v = 0; v <= 16; ++v) shape(0, v, 0.0, -0.004 * (1.0 - std::fabs(v - 16) / 16.0), 0.0);
  for (int v = 33; v <= 42; ++v) shape(1, v, 0.0, 0.006, 0.0);                 // brows up
  for (int v : {53, 72, 54, 59, 75, 60}) shape(2, v, 0.0, -0.0048, 0.0);       // lids close

  std::string out;
  PutInt(out, N);
  PutInt(out, K);
  PutFloats(out, mean);
  PutFloats(out, blend);
  return out;
}

}  // namespace face_records
