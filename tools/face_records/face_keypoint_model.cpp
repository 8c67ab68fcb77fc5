// The 106 points of an adult face in metres: the face key-point model
// ("faceKeypoints") the face pose is solved with, and the face of the head
// pose model ("pose_model") fitted for orthographic placement and avatars.
//
// The standard face's layout is drawn for the makeup meshes, not measured: its
// brows sit twice as far above the eyes as on a real face and its nose ends
// half-way to where a real one does. Solved against tracked points, those
// heights read as a head pitched by more than 50 degrees. So the model keeps
// only the layout's widths and the shapes of the eyes, brows and lips; the
// heights and depths below are those of an average adult face (the eyes
// 61 mm apart), in the meanings the tracker gives its points: 43-46 run
// evenly from the eyes' line down the nose to its tip, 47-51 are the lower
// edge of the nose.
#include <array>
#include <cmath>
#include <cstdint>

#include "face_records_generator.h"

namespace face_records {

namespace {

// Millimetres on a 1/4096 m grid, in metres: the record does not depend on
// the last bit of the C library's square roots.
float KeypointGridMetres(double mm) {
  return static_cast<float>(std::round(mm * 4.096) / 4096.0);
}

// Millimetres per pixel of the standard face (750 pixels are 240 mm).
constexpr double kMmPerPixel = 0.32;

// Where the pupils' midpoint lies in the model (mm): the model's origin stays
// where the head turns, about 10 cm behind the eyes.
constexpr double kPupilsY = 6.25, kPupilsZ = 52.5;

// How far a point at distance x (mm) from the midline lies behind the
// midline's depth: the face's horizontal curve, a half-ellipse 85 mm across
// each side and 80 mm deep.
double FaceCurve(double x) {
  const double u = std::fabs(x) / 85.0;
  return -80.0 * (1.0 - std::sqrt(u < 1.0 ? 1.0 - u * u : 0.0));
}

struct NosePoint {
  int index;
  double height, depth;  // mm above and in front of the pupils
};

// The nose: heights and depths by point (the layout's nose is short and flat).
constexpr NosePoint kNose[] = {
    {43, 2.5, 14.0},   {44, -11.5, 21.0}, {45, -25.5, 28.0}, {46, -39.5, 33.0},  // bridge to tip
    {47, -41.5, 8.0},  {48, -42.5, 12.0}, {49, -43.5, 15.0}, {50, -42.5, 12.0},  // lower edge
    {51, -41.5, 8.0},  {78, -13.5, 19.0}, {79, -13.5, 19.0}, {80, -24.0, 15.0},  // sides
    {81, -24.0, 15.0}, {82, -32.0, 7.0},  {83, -32.0, 7.0},                      // wings
};

// The brows lie this much lower than the layout draws them.
constexpr double kBrowDrop = 21.5;

}  // namespace

std::vector<double> AdultFacePoints() {
  constexpr int kPoints = 106;
  const std::vector<float> face = StandardFacePoints(0);
  const double pupilX = 0.5 * (face[2 * 104] + face[2 * 105]);
  const double pupilY = 0.5 * (face[2 * 104 + 1] + face[2 * 105 + 1]);
  const double pupilOffset = (face[2 * 105] - face[2 * 104]) * 0.5 * kMmPerPixel;
  // Millimetres from the pupils' midpoint, y up, z toward the viewer.
  std::array<std::array<double, 3>, kPoints> p{};
  for (int i = 0; i < kPoints; ++i) {
    const double x = (face[2 * i] - pupilX) * kMmPerPixel;
    const double y = (pupilY - face[2 * i + 1]) * kMmPerPixel;
    p[i] = {x, y, 0.0};
  }
  // Contour 0-32: the face's outline from beside the eyes (136 mm across) to
  // the chin 112 mm below them. The outline lies where the face turns away
  // from the viewer: 59 mm behind the pupils at the top, 13 mm at the chin.
  for (int j = 0; j <= 32; ++j) {
    const double a = 3.14159265358979323846 * (1.0 - j / 32.0);
    const double k = (16.0 - std::fabs(j - 16.0)) / 16.0;  // 0 at the top, 1 at the chin
    p[j] = {68.0 * std::cos(a), -112.0 * std::sin(a), -13.0 - 46.0 * (1.0 - k * k)};
  }
  // Brows: upper edge 33-42, lower edge 64-71; the brow ridge stands 16 mm in
  // front of the eyes at the midline.
  for (int i = 33; i <= 71; ++i) {
    if (i > 42 && i < 64) continue;
    p[i][1] -= kBrowDrop;
    p[i][2] = 16.0 + FaceCurve(p[i][0]);
  }
  for (const NosePoint& n : kNose) p[n.index] = {p[n.index][0], n.height, n.depth};
  // Eyes 52-63, 72-77, 104, 105: the lids bulge over the eyeball, the corners
  // lie behind it, the outer corner 9 mm and the inner 4 mm.
  for (int i : {52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 72, 73, 74, 75, 76, 77, 104, 105}) {
    const double d = (std::fabs(p[i][0]) - pupilOffset) / 15.0;  // + outward
    p[i][2] = -(d > 0.0 ? 9.0 : 4.0) * d * d;
  }
  // Lips 84-103: the midline of the upper lip 14 mm in front of the eyes, the
  // inner lips 9, the lower lip 11; the corners 14 mm further back.
  const double mouthHalf = std::fabs(p[84][0]);
  for (int i = 84; i <= 103; ++i) {
    const double front = i <= 90 ? 14.0 : i <= 95 ? 11.0 : 9.0;
    const double u = p[i][0] / mouthHalf;
    p[i][2] = front - 14.0 * u * u;
  }

  std::vector<double> out;
  for (const auto& q : p)
    out.insert(out.end(), {q[0] / 1000.0, (q[1] + kPupilsY) / 1000.0, (q[2] + kPupilsZ) / 1000.0});
  return out;
}

std::string FaceKeypointModelRecord() {
  constexpr int kPoints = 106;
  const std::vector<double> face = AdultFacePoints();
  std::vector<float> base;
  for (double v : face) base.push_back(KeypointGridMetres(1000.0 * v));
  std::string out;
  auto putInt = [&out](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto putFloats = [&out](const std::vector<float>& v) {
    out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
  };
  putInt(kPoints);
  putFloats(base);
  // Contour points 0-32: candidates further round the side of the head, the
  // point itself first, each turned by a further 0.15 rad about the vertical
  // axis through the head's centre, 10 cm behind the eyes, away from the
  // midline.
  constexpr int kCandidates = 5;
  constexpr double kCentreZ = kPupilsZ - 100.5;
  for (int j = 0; j <= 32; ++j) {
    const double x = 1000.0 * face[3 * j], y = 1000.0 * face[3 * j + 1],
                 z = 1000.0 * face[3 * j + 2] - kCentreZ;
    const double side = x < 0.0 ? -1.0 : 1.0;
    std::vector<float> set;
    for (int k = 0; k < kCandidates; ++k) {
      const double a = side * 0.15 * k, c = std::cos(a), sn = std::sin(a);
      set.push_back(KeypointGridMetres(c * x + sn * z));
      set.push_back(KeypointGridMetres(y));
      set.push_back(KeypointGridMetres(-sn * x + c * z + kCentreZ));
    }
    putInt(kCandidates);
    putFloats(set);
  }
  return out;
}

}  // namespace face_records
