// Framing sweep of labelled photographs through the exported human-action
// calls: every picture as given, scaled (0.5, 0.8, 0.9, 1.1, 1.25), turned in
// the frame (+-2 to +-20 degrees) and every 30 degrees (quarter turns given as
// the rotation argument, the rest turned in the frame), each mirrored or not
// and with or without a grey margin of 15% of the longer side, in image mode
// and in video mode (the same frame twelve times). For each framing, each
// labelled face is found or not (the nearest face by the eyes' centre, within
// 0.6 eye distances) and its mean error over the eyes, nose tip and mouth
// corners in eye distances; a face whose labels fall within an eye distance
// of the frame's edge is left out. A found face near no labelled face (the
// same 0.6 eye distances, edge faces included) is counted apart: a face that
// is not one, or one the labels leave out.
//
//   dz_face_sweep <face_video.model> <labels.json> <picture folder> <file|all> [image|video|both] [full|rule]
//
// "rule" leaves out the half size and the 30-degree steps. DZ_SWEEP_FRAMES=<n>
// feeds video mode n frames instead of twelve (the fourth detection frame,
// the first to take the mirror view of the 512 input's second strip, is the
// 28th). DZ_SWEEP_POINTS=1
// prints each found face's five point errors (frame pixels, x and y);
// DZ_SWEEP_DUMP=<folder> writes the upright framing's picture and zoomed faces
// with the found points and the labels drawn. Labels: the format
// of tests/data/group_faces_labels.json (left eye, right eye, nose tip, left
// and right mouth corner per face, picture pixels, left as seen).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"

namespace {

constexpr int k106[5] = {104, 105, 46, 84, 90};
// A found face stands for a labelled one when the centres of their eyes lie
// within this many of the label's eye distances.
constexpr double kMatchEyes = 0.6;
constexpr uint32_t kVideoCalling = 1u << 16, kImage = 1u << 18;

using Points = std::array<cv::Point2d, 5>;

cv::Point2d EyesCentre(const du_zadero_human_action_t& r, int face) {
  const gx_pointf_t* p = r.p_face[face].face106.points_array;
  return {(p[104].x + p[105].x) / 2, (p[104].y + p[105].y) / 2};
}

struct Face {
  std::string name;
  Points at;
};

struct Variant {
  double scale, degrees;
  bool mirror, margin;
  std::string label;
};

std::vector<Variant> Variants(const std::string& set) {
  std::vector<Variant> out;
  for (const bool mirror : {false, true}) {
    for (const bool margin : {false, true}) {
      auto add = [&](double s, double a) {
        char b[64];
        std::snprintf(b, sizeof b, "s%.2f a%+.0f%s%s", s, a, mirror ? " mirrored" : "", margin ? " margin" : "");
        out.push_back({s, a, mirror, margin, b});
      };
      for (const double s : {1.0, 0.5, 0.8, 0.9, 1.1, 1.25}) {
        if (set == "full" || s != 0.5) add(s, 0);
      }
      for (const double a : {-20, -15, -10, -5, -4, -3, -2, 2, 3, 4, 5, 10, 15, 20}) add(1.0, a);
      if (set == "full") {
        for (int a = 30; a < 360; a += 30) {
          add(1.0, a);
          add(0.5, a);
        }
      }
    }
  }
  return out;
}

// The frame of a variant and the map of picture pixels onto it: mirrored,
// scaled about the centre, turned clockwise as seen, centred in the frame.
struct Framed {
  cv::Mat frame;
  int rotate = 0;  // the rotation argument that stands the frame upright
  cv::Matx23d map;
};

Framed Frame(const cv::Mat& photo, const Variant& v) {
  const double W = photo.cols, H = photo.rows, sw = W * v.scale, sh = H * v.scale;
  const double margin = v.margin ? std::round(0.15 * std::max(sw, sh)) : 0.0;
  const long quarters = std::lround(v.degrees / 90.0);
  int fw = static_cast<int>(std::lround(sw + 2 * margin)), fh = static_cast<int>(std::lround(sh + 2 * margin));
  if (quarters % 2 != 0) std::swap(fw, fh);
  const double t = v.degrees * M_PI / 180.0, c = std::cos(t) * v.scale, s = std::sin(t) * v.scale;
  const double m = v.mirror ? -1.0 : 1.0;
  // x' = c m (x - cx) - s (y - cy) + fcx; y' = s m (x - cx) + c (y - cy) + fcy.
  const double cx = (W - 1) / 2, cy = (H - 1) / 2, fcx = (fw - 1) / 2.0, fcy = (fh - 1) / 2.0;
  Framed out;
  out.map = cv::Matx23d(c * m, -s, fcx - c * m * cx + s * cy, s * m, c, fcy - s * m * cx - c * cy);
  cv::Mat source = photo;
  cv::Matx23d warp = out.map;
  if (v.scale < 1) {
    // Area-averaged first, so that the half-size frame is not aliased.
    cv::resize(photo, source, cv::Size(), v.scale, v.scale, cv::INTER_AREA);
    const double back = 1.0 / v.scale, shift = 0.5 / v.scale - 0.5;  // small pixel -> picture pixel
    const cv::Matx33d p(back, 0, shift, 0, back, shift, 0, 0, 1);
    const cv::Matx33d full(out.map(0, 0), out.map(0, 1), out.map(0, 2), out.map(1, 0), out.map(1, 1), out.map(1, 2), 0,
                           0, 1);
    const cv::Matx33d w = full * p;
    warp = cv::Matx23d(w(0, 0), w(0, 1), w(0, 2), w(1, 0), w(1, 1), w(1, 2));
  }
  cv::warpAffine(source, out.frame, cv::Mat(warp), cv::Size(fw, fh), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar(128, 128, 128));
  out.rotate = static_cast<int>((4 - ((quarters % 4) + 4) % 4) % 4);
  return out;
}

// The upright framing's picture with every found point (green, the five
// compared ones red) and the labels (blue), whole as <prefix>.png and each
// labelled face 3.2 eye distances wide at 512 pixels as <prefix>_<n>.png.
void DumpViews(const std::string& prefix, const cv::Mat& frame, const du_zadero_human_action_t& r,
               const std::vector<Face>& faces) {
  auto draw = [&](cv::Mat& image, const std::function<cv::Point2d(double, double)>& at, int dot) {
    for (int j = 0; j < r.face_count; ++j) {
      const gx_pointf_t* p = r.p_face[j].face106.points_array;
      for (int k = 0; k < 106; ++k) cv::circle(image, at(p[k].x, p[k].y), dot / 2, cv::Scalar(0, 255, 0), -1);
      for (const int k : k106) cv::circle(image, at(p[k].x, p[k].y), dot, cv::Scalar(0, 0, 255), -1);
    }
    for (const Face& face : faces)
      for (const cv::Point2d& q : face.at) cv::circle(image, at(q.x, q.y), dot, cv::Scalar(255, 0, 0), -1);
  };
  cv::Mat shown = frame.clone();
  draw(shown, [](double x, double y) { return cv::Point2d(x, y); }, 0);
  cv::imwrite(prefix + ".png", shown);
  for (size_t i = 0; i < faces.size(); ++i) {
    const cv::Point2d c = (faces[i].at[0] + faces[i].at[1]) * 0.5;
    const double e = cv::norm(faces[i].at[1] - faces[i].at[0]);
    const cv::Rect box(cv::Point(static_cast<int>(c.x - 1.6 * e), static_cast<int>(c.y - 1.4 * e)),
                       cv::Size(static_cast<int>(3.2 * e), static_cast<int>(3.2 * e)));
    const cv::Rect cut = box & cv::Rect(0, 0, frame.cols, frame.rows);
    if (cut.width < 1 || cut.height < 1) continue;
    const double z = 512.0 / cut.width;
    cv::Mat tile;
    cv::resize(frame(cut), tile, cv::Size(512, static_cast<int>(cut.height * z)), 0, 0, cv::INTER_NEAREST);
    draw(tile, [&](double x, double y) { return cv::Point2d((x - cut.x + 0.5) * z, (y - cut.y + 0.5) * z); }, 2);
    cv::imwrite(prefix + "_" + std::to_string(i + 1) + ".png", tile);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s package labels.json folder file|all [image|video|both] [full|rule]\n", argv[0]);
    return 2;
  }
  const std::string package = argv[1], folder = argv[3], only = argv[4];
  const std::string modes = argc > 5 ? argv[5] : "both", set = argc > 6 ? argv[6] : "full";
  nlohmann::json labels;
  try {
    std::ifstream(argv[2]) >> labels;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[2], e.what());
    return 2;
  }
  const std::vector<Variant> variants = Variants(set);
  for (const auto& picture : labels["pictures"]) {
    const std::string file = picture["file"];
    if (only != "all" && only != file) continue;
    const cv::Mat photo = cv::imread(folder + "/" + file, cv::IMREAD_COLOR);
    if (photo.empty()) {
      std::fprintf(stderr, "cannot read %s/%s\n", folder.c_str(), file.c_str());
      return 1;
    }
    std::vector<Face> faces;
    for (const auto& f : picture["faces"]) {
      Face face{f["name"], {}};
      for (int k = 0; k < 5; ++k) face.at[k] = {f["at"][k][0].get<double>(), f["at"][k][1].get<double>()};
      faces.push_back(face);
    }
    for (const bool video : {false, true}) {
      if ((video && modes == "image") || (!video && modes == "video")) continue;
      const char* mode = video ? "video" : "image";
      int present = 0, found = 0, within = 0, unlabelled = 0, framings_unlabelled = 0;
      std::vector<int> misses(faces.size(), 0);
      const char* frames_set = std::getenv("DZ_SWEEP_FRAMES");
      const int video_frames = frames_set != nullptr && std::atoi(frames_set) > 0 ? std::atoi(frames_set) : 12;
      for (const Variant& v : variants) {
        const Framed f = Frame(photo, v);
        du_zadero_handle_t h = nullptr;
        if (du_zadero_human_action_create(package.c_str(), video ? kVideoCalling : kImage, &h) != 0) {
          std::fprintf(stderr, "cannot load %s\n", package.c_str());
          return 1;
        }
        du_zadero_human_action_t r{};
        for (int i = 0; i < (video ? video_frames : 1); ++i) {
          du_zadero_human_action_detect(h, f.frame.data, GX_PIX_FMT_BGR888, f.frame.cols, f.frame.rows,
                                        static_cast<int>(f.frame.step), f.rotate, DU_ZADERO_FACE_DETECT, &r);
        }
        if (const char* dump = std::getenv("DZ_SWEEP_DUMP"); dump != nullptr && v.label == "s1.00 a+0") {
          DumpViews(std::string(dump) + "/" + mode + "_" + file, f.frame, r, faces);
        }
        std::string line;
        int n = 0, hit = 0, good = 0;
        std::vector<bool> labelled(static_cast<size_t>(std::max(0, r.face_count)), false);
        for (size_t i = 0; i < faces.size(); ++i) {
          Points ref;
          for (int k = 0; k < 5; ++k) {
            const cv::Point2d& p = faces[i].at[k];
            ref[k] = {f.map(0, 0) * p.x + f.map(0, 1) * p.y + f.map(0, 2),
                      f.map(1, 0) * p.x + f.map(1, 1) * p.y + f.map(1, 2)};
          }
          // A mirror swaps what is left and right in the picture.
          if (v.mirror) std::swap(ref[0], ref[1]), std::swap(ref[3], ref[4]);
          const double eyes = cv::norm(ref[1] - ref[0]);
          const cv::Point2d centre = (ref[0] + ref[1]) * 0.5;
          for (int j = 0; j < r.face_count; ++j)
            if (cv::norm(EyesCentre(r, j) - centre) < kMatchEyes * eyes) labelled[static_cast<size_t>(j)] = true;
          const bool inside = std::all_of(ref.begin(), ref.end(), [&](const cv::Point2d& p) {
            return p.x > eyes && p.y > eyes && p.x < f.frame.cols - eyes && p.y < f.frame.rows - eyes;
          });
          if (!inside) {
            line += " -";
            continue;
          }
          ++n;
          int best = -1;
          double nearest = kMatchEyes * eyes;
          for (int j = 0; j < r.face_count; ++j) {
            const double d = cv::norm(EyesCentre(r, j) - centre);
            if (d < nearest) nearest = d, best = j;
          }
          if (best < 0) {
            line += " X";
            ++misses[i];
            continue;
          }
          ++hit;
          const gx_pointf_t* p = r.p_face[best].face106.points_array;
          double mean = 0;
          for (int k = 0; k < 5; ++k) mean += cv::norm(cv::Point2d(p[k106[k]].x, p[k106[k]].y) - ref[k]) / eyes / 5;
          good += mean <= 0.08;
          if (std::getenv("DZ_SWEEP_POINTS") != nullptr) {
            std::printf("  %s %s [%s] %s eyes %.1f px:", file.c_str(), mode, v.label.c_str(), faces[i].name.c_str(), eyes);
            for (int k = 0; k < 5; ++k) {
              const cv::Point2d d = cv::Point2d(p[k106[k]].x, p[k106[k]].y) - ref[k];
              std::printf(" (%+.1f,%+.1f)", d.x, d.y);
            }
            std::printf("\n");
          }
          char b[16];
          std::snprintf(b, sizeof b, " %.3f", mean);
          line += b;
        }
        const int extra = static_cast<int>(std::count(labelled.begin(), labelled.end(), false));
        present += n, found += hit, within += good, unlabelled += extra, framings_unlabelled += extra > 0;
        std::printf("%s %s [%s] faces %d found %d/%d within 0.08 %d unlabelled %d:%s\n", file.c_str(), mode,
                    v.label.c_str(), r.face_count, hit, n, good, extra, line.c_str());
        du_zadero_human_action_destroy(h);
      }
      std::printf("== %s %s: found %d of %d, %d within 0.08 of the eye distance; misses per face:", file.c_str(), mode,
                  found, present, within);
      for (const int m : misses) std::printf(" %d", m);
      std::printf("; %d faces near no label, in %d of %zu framings\n", unlabelled, framings_unlabelled,
                  variants.size());
      std::fflush(stdout);
    }
  }
  return 0;
}
