#include "portrait_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face_reference.h"
#include "portrait_dress.h"

namespace portrait_set {

using face_motion::Affine;
using face_motion::Frame;
using face_motion::Photo;

const int k106Index[kFeatureCount] = {104, 105, 46, 84, 90, 16};
const char* const kFeatureName[kFeatureCount] = {"left eye", "right eye", "nose tip",
                                                 "mouth left corner", "mouth right corner", "chin"};

namespace {

// The photograph's face centre (between the hand-labelled box's sides).
constexpr double kPx = 224.0, kPy = 130.0;
constexpr int kW = 320, kH = 240;

using Map = std::function<Point(double, double)>;

Reference Through(const Reference& r, const Map& map) {
  Reference out;
  for (int i = 0; i < kFeatureCount; ++i) out.at[i] = map(r.at[i][0], r.at[i][1]);
  return out;
}

Map OfAffine(const Affine& a) {
  return [a](double x, double y) { return a.Apply(x, y); };
}

// Brightness and contrast: v -> gain (v - 128) + 128 + shift, clamped.
void Tone(Frame* f, double gain, double shift) {
  for (uint8_t& v : f->rgb) v = static_cast<uint8_t>(std::lround(std::clamp(gain * (v - 128.0) + 128.0 + shift, 0.0, 255.0)));
}

// A JPEG round trip at `quality` (OpenCV's encoder, libjpeg).
void Jpeg(Frame* f, int quality) {
  cv::Mat bgr(f->height, f->width, CV_8UC3);
  for (size_t i = 0; i < f->rgb.size(); i += 3) {
    bgr.data[i] = f->rgb[i + 2];
    bgr.data[i + 1] = f->rgb[i + 1];
    bgr.data[i + 2] = f->rgb[i];
  }
  std::vector<uint8_t> bytes;
  cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
  const cv::Mat back = cv::imdecode(bytes, cv::IMREAD_COLOR);
  if (back.rows != f->height || back.cols != f->width || !back.isContinuous()) return;
  for (size_t i = 0; i < f->rgb.size(); i += 3) {
    f->rgb[i] = back.data[i + 2];
    f->rgb[i + 1] = back.data[i + 1];
    f->rgb[i + 2] = back.data[i];
  }
}

Portrait Placed(const std::string& name, const Photo& photo, const Reference& ref, double fx, double fy,
                double scale, double roll, int width = kW, int height = kH, bool mirror = false) {
  const Affine map = face_motion::Place(photo, kPx, kPy, fx, fy, scale, roll, mirror);
  Portrait p{name, face_motion::Render(photo, map, width, height), {}};
  Reference r = Through(ref, OfAffine(map));
  // A mirror swaps what is left and right in the image.
  if (mirror) {
    std::swap(r.at[kLeftEye], r.at[kRightEye]);
    std::swap(r.at[kMouthLeft], r.at[kMouthRight]);
  }
  p.faces.push_back(r);
  return p;
}


// The photograph's face as a textured surface turned before an orthographic
// camera. Its depth is the mesh network's own on this photograph
// (tools/model_convert/data/face3d_106.txt, the aligner's patch pixels),
// placed on the photograph by the scale and shift that best take its eyes,
// nose tip, mouth corners and chin onto dlib's; points of a coarse grid
// around the face (hair, neck, background) take the depth of the nearest
// face point. A Delaunay triangulation of the photograph positions makes the
// surface; each triangle is drawn with its photograph texture and a depth
// test. What is turned is known exactly, whatever the networks read.
class TurnedHead {
 public:
  TurnedHead(const Photo& photo, const Reference& ref) : photo_(photo) {
    std::ifstream in(std::string(DZ_MODEL_CONVERT_DATA_DIR) + "/face3d_106.txt");
    std::vector<std::array<double, 3>> face;
    double x = 0, y = 0, z = 0;
    while (in >> x >> y >> z) face.push_back({x, y, z});
    if (face.size() != 106 || ref.EyeDistance() <= 0) return;
    // Least squares: photograph = origin + step * patch, over the features.
    double mx = 0, my = 0, mX = 0, mY = 0;
    for (int i = 0; i < kFeatureCount; ++i) {
      mx += face[k106Index[i]][0] / kFeatureCount, my += face[k106Index[i]][1] / kFeatureCount;
      mX += ref.at[i][0] / kFeatureCount, mY += ref.at[i][1] / kFeatureCount;
    }
    double num = 0, den = 0;
    for (int i = 0; i < kFeatureCount; ++i) {
      const double dx = face[k106Index[i]][0] - mx, dy = face[k106Index[i]][1] - my;
      num += dx * (ref.at[i][0] - mX) + dy * (ref.at[i][1] - mY);
      den += dx * dx + dy * dy;
    }
    const double step = num / den;
    for (const auto& p : face) vertices_.push_back({mX + step * (p[0] - mx), mY + step * (p[1] - my), step * p[2]});
    centre_ = {kPx, kPy, 0.0};
    for (size_t i = 0; i < 106; ++i) centre_[2] += vertices_[i][2] / 106;
    for (int gy = 0; gy <= photo.height; gy += 24) {
      for (int gx = 0; gx <= photo.width; gx += 24) {
        const double px = std::min(gx, photo.width - 1), py = std::min(gy, photo.height - 1);
        double best = 1e300, depth = 0;
        for (size_t i = 0; i < 106; ++i) {
          const double d = std::hypot(vertices_[i][0] - px, vertices_[i][1] - py);
          if (d < best) best = d, depth = vertices_[i][2];
        }
        if (best > 14.0) vertices_.push_back({px, py, depth});
      }
    }
    cv::Subdiv2D subdiv(cv::Rect(0, 0, photo.width, photo.height));
    for (const auto& v : vertices_) subdiv.insert(cv::Point2f(static_cast<float>(v[0]), static_cast<float>(v[1])));
    std::vector<cv::Vec6f> list;
    subdiv.getTriangleList(list);
    for (const cv::Vec6f& t : list) {
      std::array<int, 3> tri{-1, -1, -1};
      for (int k = 0; k < 3; ++k) {
        for (size_t i = 0; i < vertices_.size() && tri[k] < 0; ++i) {
          if (std::fabs(vertices_[i][0] - t[2 * k]) < 1e-3 && std::fabs(vertices_[i][1] - t[2 * k + 1]) < 1e-3) {
            tri[k] = static_cast<int>(i);
          }
        }
      }
      if (tri[0] >= 0 && tri[1] >= 0 && tri[2] >= 0) triangles_.push_back(tri);
    }
  }

  bool ready() const { return !triangles_.empty(); }

  // A photograph point on the turned surface, in a frame whose centre shows
  // the photograph's face centre; z grows away from the camera.
  std::array<double, 3> Turn(double x, double y, double z, double yaw, double pitch, int width, int height) const {
    const double a = yaw * M_PI / 180.0, b = pitch * M_PI / 180.0;
    const double u = x - centre_[0], v = y - centre_[1], w = z - centre_[2];
    // Yaw about the vertical axis (positive: the nose towards the image's
    // left), then pitch about the horizontal one (positive: the face down).
    const double x1 = std::cos(a) * u + std::sin(a) * w, z1 = -std::sin(a) * u + std::cos(a) * w;
    const double y2 = std::cos(b) * v - std::sin(b) * z1, z2 = std::sin(b) * v + std::cos(b) * z1;
    return {width / 2.0 + x1, height / 2.0 + y2, z2};
  }

  // The depth of the surface under a photograph point.
  double Depth(double x, double y) const {
    for (const auto& t : triangles_) {
      double l[3];
      if (Barycentric(vertices_[t[0]], vertices_[t[1]], vertices_[t[2]], x, y, l)) {
        return l[0] * vertices_[t[0]][2] + l[1] * vertices_[t[1]][2] + l[2] * vertices_[t[2]][2];
      }
    }
    return 0.0;
  }

  Frame Render(double yaw, double pitch, int width, int height) const {
    // Per frame pixel: the photograph point it shows and the depth there.
    std::vector<std::array<double, 2>> source(static_cast<size_t>(width) * height, {-1.0, -1.0});
    std::vector<double> depth(source.size(), 1e300);
    for (const auto& t : triangles_) {
      std::array<std::array<double, 3>, 3> q;
      for (int k = 0; k < 3; ++k) {
        const auto& v = vertices_[t[k]];
        q[k] = Turn(v[0], v[1], v[2], yaw, pitch, width, height);
      }
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({q[0][0], q[1][0], q[2][0]}))));
      const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({q[0][0], q[1][0], q[2][0]}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({q[0][1], q[1][1], q[2][1]}))));
      const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({q[0][1], q[1][1], q[2][1]}))));
      for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
          double l[3];
          if (!Barycentric(q[0], q[1], q[2], px, py, l)) continue;
          const double d = l[0] * q[0][2] + l[1] * q[1][2] + l[2] * q[2][2];
          const size_t at = static_cast<size_t>(py) * width + px;
          if (d >= depth[at]) continue;
          depth[at] = d;
          source[at] = {l[0] * vertices_[t[0]][0] + l[1] * vertices_[t[1]][0] + l[2] * vertices_[t[2]][0],
                        l[0] * vertices_[t[0]][1] + l[1] * vertices_[t[1]][1] + l[2] * vertices_[t[2]][1]};
        }
      }
    }
    return face_motion::RenderInverse(
        photo_,
        [&](double x, double y) {
          const int ix = static_cast<int>(x), iy = static_cast<int>(y);
          return source[static_cast<size_t>(iy) * width + ix];
        },
        width, height);
  }

  Map Forward(double yaw, double pitch, int width, int height) const {
    return [=](double x, double y) {
      const auto q = Turn(x, y, Depth(x, y), yaw, pitch, width, height);
      return Point{q[0], q[1]};
    };
  }

 private:
  template <typename P>
  static bool Barycentric(const P& a, const P& b, const P& c, double x, double y, double l[3]) {
    const double det = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    if (std::fabs(det) < 1e-12) return false;
    l[0] = ((b[1] - c[1]) * (x - c[0]) + (c[0] - b[0]) * (y - c[1])) / det;
    l[1] = ((c[1] - a[1]) * (x - c[0]) + (a[0] - c[0]) * (y - c[1])) / det;
    l[2] = 1.0 - l[0] - l[1];
    const double e = -1e-9;
    return l[0] >= e && l[1] >= e && l[2] >= e;
  }

  const Photo& photo_;
  std::vector<std::array<double, 3>> vertices_;
  std::vector<std::array<int, 3>> triangles_;
  std::array<double, 3> centre_{};
};
}  // namespace

double Reference::EyeDistance() const {
  return std::hypot(at[kRightEye][0] - at[kLeftEye][0], at[kRightEye][1] - at[kLeftEye][1]);
}

namespace {

// dlib's 68 points of each face in a file written by tools/landmark_reference
// (tests/data); empty when the file is missing or malformed.
std::vector<Reference> DlibReferences(const std::string& file) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/" + file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  std::vector<Reference> out;
  if (doc.is_discarded() || !doc.contains("faces") || !doc["faces"].is_array()) return out;
  for (const nlohmann::json& face : doc["faces"]) {
    const nlohmann::json& p = face["points68"];
    if (!p.is_array() || p.size() != 68) return {};
    auto at = [&](int i) { return Point{p[i][0].get<double>(), p[i][1].get<double>()}; };
    auto mean = [&](int from) {
      Point m{0, 0};
      for (int i = from; i < from + 6; ++i) m = {m[0] + at(i)[0] / 6, m[1] + at(i)[1] / 6};
      return m;
    };
    // dlib's 36-41 is the eye on the image's left, 42-47 the other; 30 the
    // nose tip, 48 and 54 the mouth corners, 8 the chin.
    Reference r;
    r.at = {mean(36), mean(42), at(30), at(48), at(54), at(8)};
    out.push_back(r);
  }
  return out;
}

// A photograph among the installed dlib package's examples, as it is, with
// dlib's points of its faces (tests/data). The photograph is read where the
// package put it rather than copied here: its pictures come with the
// package's terms. No frame when the package is missing, so the set's tests
// fail rather than skip it.
Portrait RealPhoto(const std::string& name, const std::string& file, const std::string& reference) {
  const Photo photo = DlibExample(file);
  Portrait p{name, {}, DlibReferences(reference)};
  p.frame.width = photo.width;
  p.frame.height = photo.height;
  p.frame.rgb = photo.rgb;
  return p;
}

}  // namespace

Photo DlibExample(const std::string& file, const std::array<int, 4>& crop, const std::array<int, 2>& size) {
  std::string path;
  try {
    path = model_convert::DlibExamplePhoto(file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return {};
  }
  cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  if (bgr.empty()) return {};
  if (crop[2] > 0 && crop[3] > 0) {
    if (crop[0] < 0 || crop[1] < 0 || crop[0] + crop[2] > bgr.cols || crop[1] + crop[3] > bgr.rows) return {};
    bgr = bgr(cv::Rect(crop[0], crop[1], crop[2], crop[3])).clone();
  }
  if (size[0] > 0 && size[1] > 0) cv::resize(bgr, bgr, cv::Size(size[0], size[1]), 0, 0, cv::INTER_AREA);
  if (!bgr.isContinuous()) bgr = bgr.clone();
  Photo out{bgr.cols, bgr.rows, std::vector<uint8_t>(static_cast<size_t>(bgr.cols) * bgr.rows * 3)};
  for (size_t i = 0; i < out.rgb.size(); i += 3) {
    out.rgb[i] = bgr.data[i + 2];
    out.rgb[i + 1] = bgr.data[i + 1];
    out.rgb[i + 2] = bgr.data[i];
  }
  return out;
}

Reference PhotoReference() {
  const std::vector<Reference> faces = DlibReferences("astronaut_dlib68.json");
  return faces.size() == 1 ? faces[0] : Reference{};
}

Photo Dressed(const Photo& photo) {
  Photo out = photo;
  DrawSpectaclesAndCap(out.rgb.data(), out.width, out.height, 3, out.width * 3);
  return out;
}

std::vector<Portrait> MakeSet(const Photo& photo) {
  const Reference ref = PhotoReference();
  std::vector<Portrait> set;
  set.push_back({"photograph", face_motion::Render(photo, Affine{}, photo.width, photo.height), {ref}});
  for (const double s : {0.3, 0.5, 2.0}) {
    set.push_back(Placed("scale " + std::to_string(s).substr(0, 3), photo, ref, kW / 2, kH / 2, s, 0.0));
  }
  for (const double r : {30.0, -30.0}) {
    set.push_back(Placed(std::string("rotated ") + (r > 0 ? "+30" : "-30"), photo, ref, kW / 2, kH / 2, 1.0, r));
  }
  struct ToneCase {
    const char* name;
    double gain, shift;
  };
  for (const ToneCase& t : {ToneCase{"dark", 0.7, -60}, ToneCase{"bright", 1.0, 70}, ToneCase{"low contrast", 0.45, 0},
                            ToneCase{"high contrast", 1.8, 0}}) {
    Portrait p = Placed(t.name, photo, ref, kW / 2, kH / 2, 1.0, 0.0);
    Tone(&p.frame, t.gain, t.shift);
    set.push_back(std::move(p));
  }
  Portrait jpeg = Placed("jpeg quality 15", photo, ref, kW / 2, kH / 2, 1.0, 0.0);
  Jpeg(&jpeg.frame, 15);
  set.push_back(std::move(jpeg));
  // The labelled face box's left side 4 pixels inside the frame.
  set.push_back(Placed("near the left border", photo, ref, 48.0, kH / 2, 1.0, 0.0));
  // Spectacles and a cap, the face 40% of the frame's width; mirrored in a
  // wider frame.
  const Photo dressed = Dressed(photo);
  set.push_back(Placed("spectacles and cap", dressed, ref, 110, 112, 1.0, 0.0, 220, 220));
  set.push_back(Placed("spectacles and cap mirrored", dressed, ref, kW / 2, kH / 2, 1.0, 0.0, kW, kH, true));
  // Two faces side by side, each half of the frame showing its own copy.
  const std::array<Affine, 2> two = {face_motion::Place(photo, kPx, kPy, 80, 120, 0.75, 0.0),
                                     face_motion::Place(photo, kPx, kPy, 240, 125, 0.75, 0.0)};
  const std::array<Affine, 2> back = {two[0].Inverse(), two[1].Inverse()};
  set.push_back({"two faces",
                 face_motion::RenderInverse(photo, [&](double x, double y) { return back[x < kW / 2 ? 0 : 1].Apply(x, y); },
                                            kW, kH),
                 {Through(ref, OfAffine(two[0])), Through(ref, OfAffine(two[1]))}});
  // Another real photograph, as it is.
  set.push_back(
      RealPhoto("mother and daughter", "2008_001009.jpg", "mother_daughter_dlib68.json"));
  // The face turned as a head: its upright rendering, then yaw and pitch.
  const TurnedHead head(photo, ref);
  if (head.ready()) {
    struct Turn {
      const char* name;
      double yaw, pitch;
    };
    for (const Turn& t : {Turn{"head upright", 0, 0}, Turn{"head turned +30", 30, 0}, Turn{"head turned -30", -30, 0},
                          Turn{"head pitched +20", 0, 20}, Turn{"head pitched -20", 0, -20}}) {
      set.push_back({t.name, head.Render(t.yaw, t.pitch, kW, kH), {Through(ref, head.Forward(t.yaw, t.pitch, kW, kH))},
                     t.yaw, t.pitch, true});
    }
  }
  return set;
}

Portrait Find(const Photo& photo, const std::string& name) {
  for (Portrait& p : MakeSet(photo)) {
    if (p.name == name) return std::move(p);
  }
  return {};
}

std::array<double, kFeatureCount> Errors(const Reference& reference, const float* xy106) {
  std::array<double, kFeatureCount> out{};
  const double eyes = std::max(reference.EyeDistance(), 1e-9);
  for (int i = 0; i < kFeatureCount; ++i) {
    const int k = k106Index[i];
    out[i] = std::hypot(xy106[2 * k] - reference.at[i][0], xy106[2 * k + 1] - reference.at[i][1]) / eyes;
  }
  return out;
}

const Reference* Nearest(const std::vector<Reference>& faces, const float* xy106) {
  const Reference* best = nullptr;
  double best_d = 1e300;
  const double cx = 0.5 * (xy106[2 * 104] + xy106[2 * 105]), cy = 0.5 * (xy106[2 * 104 + 1] + xy106[2 * 105 + 1]);
  for (const Reference& r : faces) {
    const double d = std::hypot(0.5 * (r.at[kLeftEye][0] + r.at[kRightEye][0]) - cx,
                                0.5 * (r.at[kLeftEye][1] + r.at[kRightEye][1]) - cy);
    if (d < best_d) {
      best_d = d;
      best = &r;
    }
  }
  return best;
}

}  // namespace portrait_set
