// A 3D glasses sticker on the bundled photograph through the exported calls:
// the face found by the human-action calls with the converted face package,
// a pair of sunglasses (a glossy frame with its bridge and hinges, tinted
// domed lenses, all with smooth normals) written here as an ASCII FBX at the
// eyes of the head model the face pose is fitted with, packed as a 3D sticker
// package with the default lights and drawn by du_zadero_effect_render
// (effect_3d_sticker.png).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_package.h"
#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"

namespace {

struct Point3 {
  double x, y, z;
};

Point3 operator+(Point3 a, Point3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 operator-(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 operator*(double k, Point3 a) { return {k * a.x, k * a.y, k * a.z}; }
double Dot(Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 Cross(Point3 a, Point3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Point3 Unit(Point3 a) {
  const double n = std::sqrt(Dot(a, a));
  return n > 0 ? (1.0 / n) * a : a;
}

// The head model the library fits the face pose with, as the source tree
// keeps it (du_zadero/resources/faceKeypoints.bin): a 32-bit count, then
// x, y, z of each of its base points (106 face points first).
std::vector<Point3> HeadModel() {
  std::ifstream in(DZ_DEMO_HEAD_MODEL, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t count = 0;
  if (bytes.size() < sizeof(count)) return {};
  std::memcpy(&count, bytes.data(), sizeof(count));
  if (count < 106 || static_cast<uint64_t>(count) * 12 > bytes.size() - sizeof(count)) return {};
  std::vector<float> xyz(static_cast<size_t>(count) * 3);
  std::memcpy(xyz.data(), bytes.data() + sizeof(count), xyz.size() * sizeof(float));
  std::vector<Point3> points(static_cast<size_t>(count));
  for (size_t i = 0; i < points.size(); ++i) points[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  return points;
}

// Mean of the head model's points [first, last].
Point3 ModelMean(const std::vector<Point3>& model, int first, int last) {
  Point3 p{0, 0, 0};
  for (int i = first; i <= last; ++i) p = p + model[static_cast<size_t>(i)];
  return (1.0 / (last - first + 1)) * p;
}

// A smooth-shaded triangle mesh: positions, one normal per position, and
// index triples wound counter-clockwise around their normals.
struct Mesh {
  std::vector<Point3> points, normals;
  std::vector<int> triangles;

  int add(Point3 p, Point3 n) {
    points.push_back(p);
    normals.push_back(Unit(n));
    return static_cast<int>(points.size()) - 1;
  }
  void triangle(int a, int b, int c) {
    const Point3 face = Cross(points[b] - points[a], points[c] - points[a]);
    if (Dot(face, normals[a] + normals[b] + normals[c]) < 0) std::swap(b, c);
    triangles.insert(triangles.end(), {a, b, c});
  }
  // Rows of `columns` vertices each, the quads between consecutive rows
  // (the last row joined to the first when `closed`).
  void grid(int first, int rows, int columns, bool closedRows, bool closedColumns) {
    for (int r = 0; r + 1 < rows || (closedRows && r < rows); ++r)
      for (int c = 0; c + 1 < columns || (closedColumns && c < columns); ++c) {
        const int r1 = (r + 1) % rows, c1 = (c + 1) % columns;
        const int a = first + r * columns + c, b = first + r1 * columns + c;
        const int d = first + r * columns + c1, e = first + r1 * columns + c1;
        triangle(a, b, e);
        triangle(a, e, d);
      }
  }
};

// A tube along `path` with an elliptic section: half-width `wide` along the
// path's side towards `reference` and `deep` across it.
void AddTube(Mesh& mesh, const std::vector<Point3>& path, bool closed, double wide, double deep,
             Point3 reference) {
  constexpr int kSides = 12;
  const int n = static_cast<int>(path.size()), first = static_cast<int>(mesh.points.size());
  for (int i = 0; i < n; ++i) {
    const Point3 next = path[closed ? (i + 1) % n : std::min(i + 1, n - 1)];
    const Point3 prev = path[closed ? (i + n - 1) % n : std::max(i - 1, 0)];
    const Point3 t = Unit(next - prev);
    const Point3 side = Unit(reference - Dot(reference, t) * t), across = Cross(t, side);
    for (int k = 0; k < kSides; ++k) {
      const double a = 2.0 * M_PI * k / kSides, c = std::cos(a), s = std::sin(a);
      mesh.add(path[i] + (wide * c) * side + (deep * s) * across, (c / wide) * side + (s / deep) * across);
    }
  }
  mesh.grid(first, n, kSides, closed, true);
}

// The glasses in head-model axes, sized by the eye distance: two rounded
// lenses in a frame that follows a gently curved front over the eyes
// (points 52-57 and 58-63), a bridge in front of the nose (point 43), and
// the hinged ends of the temples.
struct Glasses {
  Mesh frame, lenses;
};

bool MakeGlasses(Glasses& glasses) {
  const std::vector<Point3> model = HeadModel();
  if (model.size() < 106) return false;
  const Point3 left = ModelMean(model, 52, 57), right = ModelMean(model, 58, 63), bridge = ModelMean(model, 43, 43);
  const double s = std::hypot(right.x - left.x, right.y - left.y);
  const double forward = ModelMean(model, 46, 46).z > left.z ? 1.0 : -1.0;
  const double midX = 0.5 * (left.x + right.x), eyeY = 0.5 * (left.y + right.y);
  const Point3 ahead{0, 0, forward}, up{0, 1, 0};
  // The front: a cylinder of radius 2.5 eye distances, just before the nose.
  const double frontZ = bridge.z + forward * 0.06 * s;
  auto front = [&](double x, double y, double behind) {
    const double u = x - midX;
    return Point3{x, y, frontZ - forward * (u * u / (5.0 * s) + behind)};
  };
  const double a = 0.39 * s, b = 0.31 * s, centreY = eyeY - 0.04 * s;
  constexpr int kOutline = 64, kRings = 10;
  // Rounded-rectangle outline (a superellipse of exponent 2.6).
  auto outline = [&](double cx, double angle) {
    const double c = std::cos(angle), n = std::sin(angle), e = 2.0 / 2.6;
    return std::pair<double, double>{cx + a * (c < 0 ? -1 : 1) * std::pow(std::fabs(c), e),
                                     centreY + b * (n < 0 ? -1 : 1) * std::pow(std::fabs(n), e)};
  };
  const double bulge = 0.06 * s;
  for (const double side : {-1.0, 1.0}) {
    const double cx = midX + side * 0.53 * s;
    // The rim.
    std::vector<Point3> rim;
    for (int i = 0; i < kOutline; ++i) {
      const auto xy = outline(cx, 2.0 * M_PI * i / kOutline);
      rim.push_back(front(xy.first, xy.second, 0.0));
    }
    AddTube(glasses.frame, rim, true, 0.06 * s, 0.035 * s, ahead);
    // The lens: a shallow dome inside the rim, its normals from the slope.
    const int first = static_cast<int>(glasses.lenses.points.size());
    const Point3 centre = front(cx, centreY, -bulge);
    glasses.lenses.add(centre, ahead);
    for (int r = 1; r <= kRings; ++r)
      for (int i = 0; i < kOutline; ++i) {
        const auto xy = outline(cx, 2.0 * M_PI * i / kOutline);
        const double f = double(r) / kRings, x = cx + f * (xy.first - cx), y = centreY + f * (xy.second - centreY);
        const double dx = (x - cx) / a, dy = (y - centreY) / b, rho = std::min(1.0, dx * dx + dy * dy);
        // The slope of the surface along x and y (in units of the forward axis).
        const double slopeX = -(x - midX) / (2.5 * s) - (rho < 1.0 ? 2.0 * bulge * dx / a : 0.0);
        const double slopeY = rho < 1.0 ? -2.0 * bulge * dy / b : 0.0;
        glasses.lenses.add(front(x, y, -bulge * (1.0 - rho)), Point3{-slopeX, -slopeY, forward});
      }
    for (int i = 0; i < kOutline; ++i)
      glasses.lenses.triangle(first, first + 1 + i, first + 1 + (i + 1) % kOutline);
    glasses.lenses.grid(first + 1, kRings, kOutline, false, true);
    // The end piece where the temple is hinged, turning back along the head
    // (the temple itself would run behind the hair and the ear).
    const auto hinge = outline(cx, side > 0 ? 0.3 : M_PI - 0.3);
    const double hx = hinge.first + side * 0.03 * s, hy = hinge.second;
    AddTube(glasses.frame,
            {front(hx - side * 0.04 * s, hy, 0.0), front(hx + side * 0.02 * s, hy, 0.03 * s),
             front(hx + side * 0.05 * s, hy, 0.12 * s), front(hx + side * 0.06 * s, hy, 0.22 * s)},
            false, 0.045 * s, 0.03 * s, up);
  }
  // The bridge: an arch between the rims' upper inner corners.
  std::vector<Point3> arch;
  const double inner = 0.53 * s - a + 0.03 * s;
  for (int i = 0; i <= 12; ++i) {
    const double t = i / 12.0, x = midX + (2.0 * t - 1.0) * inner;
    arch.push_back(front(x, centreY + 0.45 * b + 0.12 * s * std::sin(M_PI * t), -0.01 * s));
  }
  AddTube(glasses.frame, arch, false, 0.035 * s, 0.03 * s, ahead);
  return true;
}

// One ASCII FBX document: each part its own mesh, model and phong material
// (diffuse and ambient colour, specular strength, shininess, opacity), with
// a white specular map so that the lights leave highlights.
struct FbxPart {
  const char* name;
  const Mesh* mesh;
  double colour[3];
  double specular, shininess, opacity;
};

std::string GlassesFbx(const std::vector<FbxPart>& parts) {
  std::ostringstream f;
  f << "; FBX 7.4.0 project file\n"
       "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
       "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
       "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n\t}\n}\n"
       "Objects:  {\n";
  std::ostringstream links;
  for (size_t k = 0; k < parts.size(); ++k) {
    const FbxPart& part = parts[k];
    const Mesh& mesh = *part.mesh;
    const long geometry = 1000 + k, model = 2000 + k, material = 3000 + k, texture = 4000 + k;
    f << "\tGeometry: " << geometry << ", \"Geometry::" << part.name << "\", \"Mesh\" {\n";
    f << "\t\tVertices: *" << 3 * mesh.points.size() << " {\n\t\t\ta: ";
    for (size_t i = 0; i < mesh.points.size(); ++i)
      f << (i ? "," : "") << mesh.points[i].x << "," << mesh.points[i].y << "," << mesh.points[i].z;
    f << "\n\t\t}\n\t\tPolygonVertexIndex: *" << mesh.triangles.size() << " {\n\t\t\ta: ";
    for (size_t i = 0; i < mesh.triangles.size(); ++i)
      f << (i ? "," : "") << (i % 3 == 2 ? -mesh.triangles[i] - 1 : mesh.triangles[i]);
    f << "\n\t\t}\n\t\tGeometryVersion: 124\n"
         "\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
         "\t\t\tMappingInformationType: \"ByVertice\"\n"
         "\t\t\tReferenceInformationType: \"Direct\"\n";
    f << "\t\t\tNormals: *" << 3 * mesh.normals.size() << " {\n\t\t\t\ta: ";
    for (size_t i = 0; i < mesh.normals.size(); ++i)
      f << (i ? "," : "") << mesh.normals[i].x << "," << mesh.normals[i].y << "," << mesh.normals[i].z;
    f << "\n\t\t\t}\n\t\t}\n"
         "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
         "\t\t\tMappingInformationType: \"AllSame\"\n"
         "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
         "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
         "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
         "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
         "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
         "\t\t}\n\t}\n";
    f << "\tModel: " << model << ", \"Model::" << part.name << "\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n";
    const double* c = part.colour;
    f << "\tMaterial: " << material << ", \"Material::" << part.name
      << "\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t\tProperties70:  {\n"
      << "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\"," << c[0] << "," << c[1] << "," << c[2] << "\n"
      << "\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\"," << c[0] << "," << c[1] << "," << c[2] << "\n"
      << "\t\t\tP: \"SpecularColor\", \"Color\", \"\", \"A\"," << part.specular << "," << part.specular << ","
      << part.specular << "\n"
      << "\t\t\tP: \"ShininessExponent\", \"Number\", \"\", \"A\"," << part.shininess << "\n"
      << "\t\t\tP: \"Opacity\", \"double\", \"Number\", \"\"," << part.opacity << "\n\t\t}\n\t}\n";
    f << "\tTexture: " << texture << ", \"Texture::shine\", \"\" {\n\t\tType: \"TextureVideoClip\"\n"
      << "\t\tVersion: 202\n\t\tTextureName: \"Texture::shine\"\n\t\tFileName: \"shine.png\"\n"
      << "\t\tRelativeFilename: \"shine.png\"\n\t}\n";
    links << "\tC: \"OO\"," << geometry << "," << model << "\n\tC: \"OO\"," << model << ",0\n\tC: \"OO\","
          << material << "," << model << "\n\tC: \"OP\"," << texture << "," << material << ", \"SpecularColor\"\n";
  }
  f << "}\nConnections:  {\n" << links.str() << "}\n";
  return f.str();
}

// The glasses as one FBX document: a glossy dark frame and dark grey-green
// lenses that let the eyes show faintly through; empty when the head model
// is missing.
std::string GlassesModel() {
  Glasses glasses;
  if (!MakeGlasses(glasses)) return std::string();
  return GlassesFbx({{"frame", &glasses.frame, {0.1, 0.07, 0.06}, 0.6, 20.0, 1.0},
                     {"lens", &glasses.lenses, {0.08, 0.1, 0.09}, 1.0, 30.0, 0.82}});
}

// The specular map: plain white.
std::string ShinePng() {
  const std::vector<unsigned char> pixels(2 * 2 * 4, 255);
  return PngBytes(2, 2, 4, pixels.data());
}

// A 3D sticker package: one face-placed model read from its own FBX file
// with its picture, kept in front of the face (no head occluder).
std::string GlassesPackage(const std::string& fbx) {
  const std::string json =
      R"({"version":"2.0","parts3d":{"modelList":[{"fileName":"glasses.fbx","textureSubPath":"tex","positionType":"FACE",)"
      R"("positionOcclusion":false}],"lights":{"enable":true,"envLight":[0.4,0.4,0.4,1]}}})";
  return ZipPackage({{"glasses/glasses.json", json}, {"glasses/glasses.fbx", fbx},
                     {"glasses/tex/shine.png", ShinePng()}});
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo({"effect_3d_sticker.png"});
  std::vector<unsigned char> photo;
  int W = 0, H = 0;
  std::string models;
  if (!StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, photo, W, H, models, {"face_video.model"})) return 1;
  AppContext context;
  if (!ReadyToDraw(context, W, H, PictureName(argc, argv))) return 1;

  // The face from the converted face package, tracked over a few frames
  // on this thread as a video would be.
  du_zadero_handle_t tracker = nullptr;
  if (!demo.Check(du_zadero_human_action_create((models + "/face_video.model").c_str(), 1u << 16, &tracker),
                  "du_zadero_human_action_create"))
    return 1;
  du_zadero_human_action_t faces{};
  bool detected = true;
  for (int frame = 0; frame < 3 && detected; ++frame)
    detected = demo.Check(du_zadero_human_action_detect(tracker, photo.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0,
                                                        DU_ZADERO_FACE_DETECT, &faces),
                          "du_zadero_human_action_detect");
  if (!detected || faces.face_count < 1) {
    std::fprintf(stderr, "no face found on %s: the glasses are placed on a face\n",
                 PictureName(argc, argv).c_str());
    du_zadero_human_action_destroy(tracker);
    return 1;
  }
  const du_zadero_106_t& f = faces.p_face[0].face106;
  std::printf("face at (%d, %d)-(%d, %d), yaw %.1f, pitch %.1f, roll %.1f\n", f.rect.left, f.rect.top,
              f.rect.right, f.rect.bottom, f.yaw, f.pitch, f.roll);

  const std::string fbx = GlassesModel();
  const std::string package = fbx.empty() ? std::string() : GlassesPackage(fbx);
  du_zadero_effect_handle_t effect = nullptr;
  int packageId = -1;
  std::vector<unsigned char> out(photo.size(), 0);
  gx_effect_buffer_t buffer{package.data(), static_cast<int>(package.size())};
  if (demo.Check(package.empty() ? -1 : 0, "glasses package") &&
      demo.Check(du_zadero_effect_create_handle(0, &effect), "du_zadero_effect_create_handle") &&
      demo.Check(du_zadero_effect_add_package_from_buffer(effect, &buffer, &packageId),
                 "du_zadero_effect_add_package_from_buffer")) {
    gx_image_t src{photo.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0.0};
    gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0.0};
    gx_effect_render_in_param_t input{};
    input.p_human = &faces;
    input.p_image = &src;
    gx_effect_render_out_param_t output{};
    output.p_image = &dst;
    // The first frames make the renderer and load the model.
    bool rendered = true;
    for (int frame = 0; frame < 3 && rendered; ++frame)
      rendered = demo.Check(du_zadero_effect_render(effect, &input, &output), "du_zadero_effect_render");
    if (rendered) {
      size_t changed = 0;
      for (size_t i = 0; i < out.size(); ++i) changed += out[i] != photo[i];
      std::printf("glasses: %zu channel values changed\n", changed);
      if (changed == 0) ++demo.failures;
      demo.Write("effect_3d_sticker.png", out.data(), W, H, 4, W * 4, "3D glasses sticker");
    }
  }
  if (effect) du_zadero_effect_destroy_handle(effect);
  du_zadero_human_action_destroy(tracker);
  return demo.failures == 0 ? 0 : 1;
}
