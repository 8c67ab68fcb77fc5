// du_zadero_face_track_demo: a face found and tracked through the exported
// human-action calls with the face package the build converts from the open
// face networks, on the bundled photograph or a picture of one's own. A few
// video-mode frames, then the box, 106 points and head pose (yaw, pitch
// and roll as axes from the nose tip) of every face found drawn over the
// picture (face_track.png) and the most confident face enlarged
// (face_track_face.png); then the
// same on the picture with spectacles and a cap drawn on (as the face tests
// dress the bundled photograph), placed by the pupils found, and cropped to
// a square around the face (face_track_portrait.png).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "demo_paint.h"
#include "du_zadero_human_action.h"
#include "portrait_dress.h"

namespace {

// An RGBA picture of the photograph region from (x0, y0), `scale` times
// enlarged (grey off the photograph, PictureView), drawn on in photograph
// pixels.
struct Picture {
  int width, height;
  double x0, y0, scale;
  std::vector<unsigned char> rgba;

  Picture(const std::vector<unsigned char>& photo, int pw, int ph, double x0_, double y0_, double scale_,
          int w, int h)
      : width(w), height(h), x0(x0_), y0(y0_), scale(scale_),
        rgba(PictureView(photo, pw, ph, x0_, y0_, scale_, w, h)) {}

  void Put(int x, int y, const unsigned char c[3]) { PaintPixel(rgba, width, height, x, y, c); }

  // A line between two photograph points, `thick` picture pixels wide.
  void Line(double ax, double ay, double bx, double by, const unsigned char c[3], int thick = 1) {
    PaintLine(rgba, width, height, (ax - x0) * scale, (ay - y0) * scale, (bx - x0) * scale, (by - y0) * scale, c,
              thick);
  }

  void Dot(double px, double py, const unsigned char c[3]) {
    const int cx = static_cast<int>(std::floor((px - x0) * scale)), cy = static_cast<int>(std::floor((py - y0) * scale));
    const int r = std::max(1, static_cast<int>(scale / 2));
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) Put(cx + dx, cy + dy, c);
  }
};

// Box, points and pose axes of one face. The axes are the head's x (red), y
// (green) and z (blue) directions seen from the camera for its yaw, pitch and
// roll (degrees; x right, y down, z towards the camera), `length` photograph
// pixels long, from the nose tip (point 46).
void DrawFace(Picture& p, const du_zadero_106_t& face) {
  const unsigned char box[3] = {255, 220, 40}, points[3] = {255, 40, 40};
  const gx_rect_t& r = face.rect;
  p.Line(r.left, r.top, r.right, r.top, box, 2);
  p.Line(r.right, r.top, r.right, r.bottom, box, 2);
  p.Line(r.right, r.bottom, r.left, r.bottom, box, 2);
  p.Line(r.left, r.bottom, r.left, r.top, box, 2);
  for (int i = 0; i < 106; ++i) p.Dot(face.points_array[i].x, face.points_array[i].y, points);

  const double d = M_PI / 180.0, yaw = face.yaw * d, pitch = face.pitch * d, roll = face.roll * d;
  // Positive yaw turns the nose to the image's left, positive pitch down,
  // positive roll turns the face counter-clockwise as seen.
  const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(roll), sr = std::sin(roll);
  // Roll after yaw after pitch, in image axes (y down, z towards the camera).
  const double Ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
  const double Rx[3][3] = {{1, 0, 0}, {0, cp, sp}, {0, -sp, cp}};
  const double Rz[3][3] = {{cr, sr, 0}, {-sr, cr, 0}, {0, 0, 1}};
  double M[3][3] = {}, R[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) M[i][j] += Ry[i][k] * Rx[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) R[i][j] += Rz[i][k] * M[k][j];
  const double length = 0.45 * std::max(r.right - r.left, r.bottom - r.top);
  const double ox = face.points_array[46].x, oy = face.points_array[46].y;
  const unsigned char colours[3][3] = {{230, 40, 40}, {40, 210, 60}, {60, 110, 255}};
  for (int axis = 0; axis < 3; ++axis) {
    p.Line(ox, oy, ox + length * R[0][axis], oy + length * R[1][axis], colours[axis], 2);
  }
}

// A few video-mode frames of one picture with all tracking on this thread
// (the first detects, the following track the face from its own points),
// then the box, points and pose of every face found drawn over it
// (<name>.png) and, when `enlarge`, the followed face enlarged (FaceCloseUp)
// (<name>_face.png): the most confident face of the first frame, followed
// by its id. False, after a
// message naming `what`, when a frame finds no face or a step fails; the
// last frame's face in `found`.
bool TrackAndDraw(Demo& demo, const std::string& models, const std::vector<unsigned char>& photo, int W, int H,
                  const std::string& name, const std::string& what, bool enlarge, du_zadero_106_t* found) {
  du_zadero_handle_t handle = nullptr;
  if (!demo.Check(du_zadero_human_action_create((models + "/face_video.model").c_str(), 1u << 16, &handle),
                  "du_zadero_human_action_create"))
    return false;
  du_zadero_human_action_t result{};
  du_zadero_106_t face{};
  std::vector<du_zadero_106_t> others;  // the other faces of the last frame
  int id = -1;
  bool tracked = true;
  for (int frame = 0; frame < 5 && tracked; ++frame) {
    tracked = demo.Check(du_zadero_human_action_detect(handle, photo.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, 0,
                                                       DU_ZADERO_FACE_DETECT, &result),
                         "du_zadero_human_action_detect");
    if (!tracked) break;
    if (result.face_count < 1) {
      std::fprintf(stderr, "%s: no face found on %s (frame %d)\n", name.c_str(), what.c_str(), frame);
      ++demo.failures;
      tracked = false;
      break;
    }
    // The most confident face on the first frame, then the face with its id.
    const du_zadero_face_t* chosen = result.p_face;
    for (int i = 0; i < result.face_count; ++i) {
      const du_zadero_106_t& g = result.p_face[i].face106;
      if (id >= 0 ? g.ID == id : g.score > chosen->face106.score) chosen = &result.p_face[i];
    }
    const du_zadero_106_t& f = chosen->face106;
    if (id >= 0 && f.ID != id) {
      std::fprintf(stderr, "%s, frame %d: the face lost its id (%d, was %d)\n", name.c_str(), frame, f.ID, id);
      ++demo.failures;
    }
    id = f.ID;
    face = f;
    others.clear();
    for (int i = 0; i < result.face_count; ++i)
      if (&result.p_face[i] != chosen) others.push_back(result.p_face[i].face106);
    std::printf("%s, frame %d: face %d at (%d, %d)-(%d, %d), score %.3f, yaw %.1f, pitch %.1f, roll %.1f\n",
                name.c_str(), frame, f.ID, f.rect.left, f.rect.top, f.rect.right, f.rect.bottom, f.score, f.yaw,
                f.pitch, f.roll);
  }
  if (tracked) {
    *found = face;
    // Every face found is drawn, as an application shows what it tracks.
    if (!others.empty()) std::printf("%s: faces found and drawn besides it: %zu\n", name.c_str(), others.size());
    Picture whole(photo, W, H, 0.0, 0.0, 1.0, W, H);
    for (const du_zadero_106_t& other : others) DrawFace(whole, other);
    DrawFace(whole, face);
    demo.Write(name + ".png", whole.rgba.data(), W, H, 4, W * 4, "box, 106 points and head pose");
    if (enlarge) {
      const gx_rect_t& b = face.rect;
      const double side = 1.6 * std::max(b.right - b.left, b.bottom - b.top);
      const double cx = 0.5 * (b.left + b.right), cy = 0.5 * (b.top + b.bottom);
      const CloseUp view = FaceCloseUp(side);
      Picture enlarged(photo, W, H, cx - side / 2, cy - side / 2, view.scale, view.side, view.side);
      for (const du_zadero_106_t& other : others) DrawFace(enlarged, other);
      DrawFace(enlarged, face);
      demo.Write(name + "_face.png", enlarged.rgba.data(), view.side, view.side, 4, view.side * 4,
                 view.what.c_str());
    }
  }
  du_zadero_human_action_destroy(handle);
  return tracked;
}

// The square of the picture around the face: 2.4 times the face box's
// larger side (the bundled photograph's 221 x 221 around its face), centred
// on the box and moved inside the picture; the largest square the picture
// holds when it is smaller than that. Origin in (x0, y0).
int PortraitSquare(const gx_rect_t& box, int W, int H, int* x0, int* y0) {
  const double face = std::max(box.right - box.left, box.bottom - box.top);
  const int side = std::min({static_cast<int>(std::lround(2.4 * face)), W, H});
  const double cx = 0.5 * (box.left + box.right), cy = 0.5 * (box.top + box.bottom);
  *x0 = std::clamp(static_cast<int>(std::lround(cx - 0.5 * side)), 0, W - side);
  *y0 = std::clamp(static_cast<int>(std::lround(cy - 0.5 * side)), 0, H - side);
  return side;
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo({"face_track.png", "face_track_face.png", "face_track_portrait.png"});
  std::vector<unsigned char> photo;
  int W = 0, H = 0;
  std::string models;
  if (!StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, photo, W, H, models, {"face_video.model"})) return 1;

  // The picture, then the same picture with spectacles and a cap drawn on
  // the face found there (carried by its pupils, points 104 and 105) and
  // cropped to a square around that face.
  const std::string input = argc > 2 ? argv[2] : "the bundled photograph";
  du_zadero_106_t face{};
  if (!TrackAndDraw(demo, models, photo, W, H, "face_track", input, true, &face)) return 1;
  std::vector<unsigned char> dressed = photo;
  const gx_pointf_t* p = face.points_array;
  portrait_set::DrawSpectaclesAndCap(dressed.data(), W, H, 4, W * 4,
                                     portrait_set::PlaceDressOnPupils(p[104].x, p[104].y, p[105].x, p[105].y));
  int x0 = 0, y0 = 0;
  const int side = PortraitSquare(face.rect, W, H, &x0, &y0);
  const double share = std::max(face.rect.right - face.rect.left, face.rect.bottom - face.rect.top) / double(side);
  if (share > 0.45)
    std::printf("face_track_portrait: the picture is too tight around the face for the usual crop; "
                "the largest square it holds is used (%d x %d, the face %.0f%% of its width)\n",
                side, side, 100.0 * share);
  std::vector<unsigned char> crop(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    std::copy_n(&dressed[(static_cast<size_t>(y + y0) * W + x0) * 4], side * 4, &crop[static_cast<size_t>(y) * side * 4]);
  TrackAndDraw(demo, models, crop, side, side, "face_track_portrait",
               "the picture with spectacles and a cap drawn on, cropped to " + std::to_string(side) + " x " +
                   std::to_string(side) + " around the face",
               false, &face);
  return demo.failures == 0 ? 0 : 1;
}
