/*
 * Loads labelled hand pictures, derives variants of them and scores what the detector reports
 * against the labels. LoadHeldOutHands moves the labels into the crop's pixels, and the mirrored,
 * halved and cut variants return new pictures of the same type, so they can be chained. Turning
 * comes last: it yields a frame and its mapping, while the labels stay in the picture's
 * coordinates until RunHand maps them, so RunHand needs the very picture the frame was turned
 * from. Points count pixel centres at whole coordinates, whereas boxes are handled as edges, which
 * is why the two follow different formulas.
 */
#include "real_hand_kit.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace real_hand_test {

// An unreadable file gives the same empty string as an empty one; callers that parse it see a
// failed parse.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// All five tips count, so this suits only hands whose tips are all labelled.
double HandSize(const std::array<Point, 5>& tips) {
  double size = 0;
  for (const Point& a : tips)
    for (const Point& b : tips) size = std::max(size, std::hypot(a[0] - b[0], a[1] - b[1]));
  return size;
}

Frame Turned(const model_convert::RgbImage& im, int turns, int margin) {
  Frame f;
  // An odd number of quarter turns swaps the sides.
  const int w = turns % 2 == 0 ? im.width : im.height, h = turns % 2 == 0 ? im.height : im.width;
  f.width = w + 2 * margin;
  f.height = h + 2 * margin;
  f.rgba.assign(static_cast<size_t>(f.width) * f.height * 4, 128);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      int tx = x, ty = y;
      // Each pass is one clockwise quarter turn. In a picture 4 wide and 3 high, (0, 0) goes to
      // (2, 0), the top right corner, and after a second turn to (3, 2), the bottom right one.
      for (int k = 0; k < turns; ++k) {
        const int h = k % 2 == 0 ? im.height : im.width;  // height before this turn
        const int nx = h - 1 - ty, ny = tx;
        tx = nx;
        ty = ny;
      }
      // Only the three colour bytes are written; alpha keeps the fill value 128, as in the margin.
      std::copy_n(&im.rgb[(static_cast<size_t>(y) * im.width + x) * 3], 3,
                  &f.rgba[(static_cast<size_t>(ty + margin) * f.width + tx + margin) * 4]);
    }
  return f;
}

// w and h are the sides of the unturned picture. The steps must match those in Turned, or labels
// drift off the pixels they mark.
Point TurnedPoint(Point p, int w, int h, int turns, int margin) {
  for (int k = 0; k < turns; ++k) {
    // The braces build a new point before p is overwritten, so both terms read the old
    // coordinates.
    p = {h - 1 - p[1], p[0]};
    std::swap(w, h);
  }
  return {p[0] + margin, p[1] + margin};
}


TurnedFrame TurnedOnCanvas(const model_convert::RgbImage& im, double degrees, int side, int height, Point shift) {
  TurnedFrame t;
  const double a = degrees * M_PI / 180;
  t.cos_a = std::cos(a);
  t.sin_a = std::sin(a);
  const int width = side;
  if (height == 0) height = side;
  // Pixel centres at whole coordinates.
  t.cx = (im.width - 1) / 2.0;
  // With centres at whole coordinates, the middle of 5 rows is 2 and that of 4 rows is 1.5.
  t.cy = (im.height - 1) / 2.0;
  t.canvas_cx = (width - 1) / 2.0 + shift[0];
  t.canvas_cy = (height - 1) / 2.0 + shift[1];
  t.frame.width = width;
  t.frame.height = height;
  t.frame.rgba.assign(static_cast<size_t>(width) * height * 4, 128);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Going from each canvas pixel back to its source leaves no holes. This is the same inverse
      // as Unmap and must stay in step with Map: at 90 degrees the pixel right of the centre (u =
      // 1, v = 0) comes from the one above it, a clockwise turn.
      const double u = x - t.canvas_cx, v = y - t.canvas_cy;
      const double sx = t.cx + t.cos_a * u + t.sin_a * v, sy = t.cy - t.sin_a * u + t.cos_a * v;
      // floor, unlike a plain cast, sends -0.3 to -1, so samples just outside the picture are
      // rejected below.
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      // Blending needs the right and lower neighbours, so a sample on the last column or row also
      // stays grey.
      if (x0 < 0 || y0 < 0 || x0 + 1 >= im.width || y0 + 1 >= im.height) continue;
      const double fx = sx - x0, fy = sy - y0;
      unsigned char* out = &t.frame.rgba[(static_cast<size_t>(y) * width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int px, int py) {
          return static_cast<double>(im.rgb[(static_cast<size_t>(py) * im.width + px) * 3 + c]);
        };
        const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
        const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
        // A weighted mean of bytes stays within 0 to 255, so the rounded value fits the cast.
        out[c] = static_cast<unsigned char>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  return t;
}


std::vector<HeldOutHand> LoadHeldOutHands(const std::string& label_file) {
  const nlohmann::json doc =
      nlohmann::json::parse(Slurp(std::string(DZ_TEST_DATA_DIR) + "/" + label_file), nullptr, false);
  std::vector<HeldOutHand> hands;
  if (!doc.is_object()) return hands;
  for (const nlohmann::json& p : doc.value("pictures", nlohmann::json::array())) {
    // kDocData already ends in a slash; the test data directory gets one here.
    const std::string dir = p.value("source", "opencv-doc") == "tests/data" ? std::string(DZ_TEST_DATA_DIR) + "/"
                                                                              : std::string(kDocData);
    model_convert::RgbImage whole;
    try {
      whole = model_convert::LoadPng(dir + p.at("file").get<std::string>());
    } catch (const std::exception&) {
      // One unreadable picture empties the whole list, so a caller sees the failure instead of a
      // silently shorter set.
      return {};
    }
    const int left = p.at("crop")[0], top = p.at("crop")[1], w = p.at("crop")[2], h = p.at("crop")[3];
    // The row copy below has no bounds check of its own and relies on this one.
    if (left < 0 || top < 0 || w <= 0 || h <= 0 || left + w > whole.width || top + h > whole.height) return {};
    HeldOutHand hand;
    hand.name = p.at("name").get<std::string>();
    hand.image.width = w;
    hand.image.height = h;
    for (int y = 0; y < h; ++y) {
      const auto row = whole.rgb.begin() + (static_cast<ptrdiff_t>(top + y) * whole.width + left) * 3;
      hand.image.rgb.insert(hand.image.rgb.end(), row, row + static_cast<ptrdiff_t>(w) * 3);
    }
    // Labelled tips are what marks a picture as showing a hand; such a record must also carry a
    // wrist.
    hand.has_hand = p.contains("tips");
    for (size_t k = 0; hand.has_hand && k < 5; ++k) {
      const nlohmann::json& tip = p.at("tips")[k];
      // A null tip is a finger that cannot be judged; its point stays at (0, 0) and must not be
      // read as a label.
      hand.judged[k] = !tip.is_null();
      // Labels are given in the whole picture's pixels: with the crop starting at x = 200, a tip
      // at 260 becomes 60.
      if (hand.judged[k]) hand.tips[k] = {tip[0].get<double>() - left, tip[1].get<double>() - top};
    }
    if (hand.has_hand) hand.wrist = {p.at("wrist")[0].get<double>() - left, p.at("wrist")[1].get<double>() - top};
    hand.side = p.value("side", 1);
    if (p.contains("box"))
      hand.box = {p["box"][0].get<double>() - left, p["box"][1].get<double>() - top,
                  p["box"][2].get<double>() - left, p["box"][3].get<double>() - top};
    // A hand with no tip to judge is as large as its box.
    if (std::none_of(hand.judged.begin(), hand.judged.end(), [](bool j) { return j; }))
      hand.size = std::max(hand.box[2] - hand.box[0], hand.box[3] - hand.box[1]);
    for (const nlohmann::json& b : p.value("not_hand", nlohmann::json::array()))
      hand.not_hand.push_back({b[0].get<double>() - left, b[1].get<double>() - top, b[2].get<double>() - left,
                               b[3].get<double>() - top});
    hands.push_back(std::move(hand));
  }
  return hands;
}

HeldOutHand Mirrored(const HeldOutHand& in) {
  HeldOutHand out = in;
  const model_convert::RgbImage& im = in.image;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      std::copy_n(&im.rgb[(static_cast<size_t>(y) * im.width + x) * 3], 3,
                  &out.image.rgb[(static_cast<size_t>(y) * im.width + (im.width - 1 - x)) * 3]);
  // Pixel centres run from 0 to width - 1, so in a picture 100 wide x = 0 becomes 99.
  for (Point& p : out.tips) p[0] = im.width - 1 - p[0];
  out.wrist[0] = im.width - 1 - out.wrist[0];
  // Edges run from 0 to width, and left and right trade places to keep left below right: 10 to 30
  // in a width of 100 becomes 70 to 90.
  for (Box* b : out.Boxes()) *b = {im.width - (*b)[2], (*b)[1], im.width - (*b)[0], (*b)[3]};
  return out;
}

HeldOutHand Halved(const HeldOutHand& in) {
  HeldOutHand out = in;
  const model_convert::RgbImage& im = in.image;
  // An odd last column or row is dropped: 101 becomes 50.
  out.image.width = im.width / 2;
  out.image.height = im.height / 2;
  out.image.rgb.assign(static_cast<size_t>(out.image.width) * out.image.height * 3, 0);
  for (int y = 0; y < out.image.height; ++y)
    for (int x = 0; x < out.image.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        // k / 2 picks the row and k % 2 the column of the 2 x 2 block.
        for (int k = 0; k < 4; ++k) sum += im.rgb[(static_cast<size_t>(2 * y + k / 2) * im.width + 2 * x + k % 2) * 3 + c];
        // Adding 2 rounds to nearest: a sum of 10 gives 3.
        out.image.rgb[(static_cast<size_t>(y) * out.image.width + x) * 3 + c] = static_cast<unsigned char>((sum + 2) / 4);
      }
  // Pixel centre x of the half picture sits at 2x + 0.5 of the whole.
  for (Point& p : out.tips) p = {(p[0] - 0.5) / 2, (p[1] - 0.5) / 2};
  // A size of 0 stays 0 and so still means the spread of the tips.
  out.size /= 2;
  out.wrist = {(out.wrist[0] - 0.5) / 2, (out.wrist[1] - 0.5) / 2};
  // Edges scale without the half-pixel shift that centres need.
  for (Box* b : out.Boxes()) *b = {(*b)[0] / 2, (*b)[1] / 2, (*b)[2] / 2, (*b)[3] / 2};
  return out;
}

TurnedFrame TurnedInMargin(const model_convert::RgbImage& im, int degrees, int margin) {
  const double a = degrees * M_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
  // The sides of the upright rectangle around the turned picture: 40 x 30 at 90 degrees gives 30 x
  // 40. The small subtraction keeps a value at a half, or a hair above it, from rounding up.
  const int w = static_cast<int>(std::lround(c * im.width + s * im.height - 1e-6));
  const int h = static_cast<int>(std::lround(s * im.width + c * im.height - 1e-6));
  return TurnedOnCanvas(im, degrees, w + 2 * margin, h + 2 * margin);
}


HeldOutHand Cut(const HeldOutHand& in, int edge, int depth) {
  HeldOutHand out = in;
  const model_convert::RgbImage& im = in.image;
  // Only a left or top cut moves the origin. Cutting 10 off the left of a picture 100 wide moves a
  // tip from x = 25 to 15; cutting the right leaves it at 25. Both leave a width of 90.
  const int dx = edge == 0 ? depth : 0, dy = edge == 1 ? depth : 0;
  out.image.width = im.width - (edge % 2 == 0 ? depth : 0);
  out.image.height = im.height - (edge % 2 == 1 ? depth : 0);
  out.image.rgb.clear();
  for (int y = 0; y < out.image.height; ++y) {
    const auto row = im.rgb.begin() + (static_cast<ptrdiff_t>(y + dy) * im.width + dx) * 3;
    out.image.rgb.insert(out.image.rgb.end(), row, row + static_cast<ptrdiff_t>(out.image.width) * 3);
  }
  for (size_t k = 0; k < 5; ++k) {
    out.tips[k] = {in.tips[k][0] - dx, in.tips[k][1] - dy};
    // Tips are only ever switched off here, so a finger that was hidden before the cut stays
    // unjudged.
    if (out.tips[k][0] < 0 || out.tips[k][1] < 0 || out.tips[k][0] > out.image.width - 1 ||
        out.tips[k][1] > out.image.height - 1)
      out.judged[k] = false;
  }
  out.wrist = {in.wrist[0] - dx, in.wrist[1] - dy};
  // Boxes and the wrist are shifted but not clipped, so they may reach outside the cut picture.
  for (Box* b : out.Boxes()) *b = {(*b)[0] - dx, (*b)[1] - dy, (*b)[2] - dx, (*b)[3] - dy};
  return out;
}

SweepOutcome RunHand(du_zadero_handle_t h, bool video, const TurnedFrame& t, const HeldOutHand& pic,
                     int left_right, int rotate) {
  SweepOutcome o;
  // The reset drops the track of an earlier run. If it or a detect call fails, the outcome keeps
  // its defaults and reads as no hand found.
  if (video && du_zadero_human_action_reset(h) != 0) return o;
  du_zadero_human_action_t r{};
  // Video mode passes the same frame twice, and the result judged is that of the second call.
  for (int frame = 0; frame < (video ? 2 : 1); ++frame)
    if (du_zadero_human_action_detect(h, t.frame.rgba.data(), GX_PIX_FMT_RGBA8888, t.frame.width, t.frame.height,
                                      t.frame.width * 4, rotate, DU_ZADERO_HAND_DETECT | kSkeleton, &r) != 0)
      return o;
  for (int i = 0; i < r.hand_count; ++i) {
    const gx_rect_t& box = r.p_hand[i].rect;
    // The centre is taken back to the picture because the regions are upright there, not on a
    // turned canvas.
    const Point centre = t.Unmap({(box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0});
    const bool in_free = std::any_of(pic.not_hand.begin(), pic.not_hand.end(), [&](const Box& b) {
      return centre[0] >= b[0] && centre[0] <= b[2] && centre[1] >= b[1] && centre[1] <= b[3];
    });
    o.false_hands += in_free ? 1 : 0;
  }
  // False hands are already counted, so a picture without a hand still reports them.
  if (!pic.has_hand) return o;
  std::array<Point, 5> want;
  std::vector<Point> judged;
  for (size_t k = 0; k < 5; ++k) {
    want[k] = t.Map(pic.tips[k]);
    if (pic.judged[k]) judged.push_back(want[k]);
  }
  const Point wrist = t.Map(pic.wrist);
  // The tips' spread, or where a cut leaves fewer than two, the box's side.
  double size = pic.size;
  // Measured on the canvas, which is sound because a turn keeps distances.
  for (const Point& a : judged)
    for (const Point& b : judged)
      if (pic.size <= 0) size = std::max(size, std::hypot(a[0] - b[0], a[1] - b[1]));
  if (size <= 0 || (pic.size <= 0 && judged.size() < 2))
    size = std::max(pic.box[2] - pic.box[0], pic.box[3] - pic.box[1]);
  double extent = size;
  for (const Point& p : judged) extent = std::max(extent, std::hypot(p[0] - wrist[0], p[1] - wrist[1]));
  for (int i = 0; i < r.hand_count; ++i) {
    const gx_hand_record_t& hand = r.p_hand[i];
    // The tip indices reach 20, so a hand without the full skeleton cannot be judged.
    if (hand.skeleton_keypoints_count != 21) continue;
    double worst = 0;
    for (size_t k = 0; k < 5; ++k) {
      if (!pic.judged[k]) continue;
      const gx_pointf_t got = hand.p_skeleton_keypoints[kTipIndex[k]];
      worst = std::max(worst, std::hypot(got.x - want[k][0], got.y - want[k][1]) / size);
    }
    // With no tip to judge, the wrist is.
    if (judged.empty())
      worst = std::hypot(hand.p_skeleton_keypoints[0].x - wrist[0], hand.p_skeleton_keypoints[0].y - wrist[1]) / size;
    // A hand scores by its worst tip, and the hand with the smallest such error wins; on a tie the
    // first stays.
    if (!o.found || worst < o.error) {
      o.found = true;
      o.error = worst;
      // worst * size is the error in pixels again: 10 pixels off on a size of 100 and an extent of
      // 200 gives 0.1 and 0.05.
      o.extent_error = worst * size / extent;
      // The expected side comes from the argument, not from pic.side; 0 accepts either.
      o.side_right = left_right == 0 || hand.left_right == left_right;
    }
  }
  return o;
}

}  // namespace real_hand_test
