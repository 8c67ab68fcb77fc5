#include "demo_skin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

namespace {

std::pair<double, double> MedianSpread(std::vector<double> v) {
  if (v.empty()) return {0.0, 0.0};
  auto median = [](std::vector<double>& w) {
    std::nth_element(w.begin(), w.begin() + w.size() / 2, w.end());
    return w[w.size() / 2];
  };
  const double m = median(v);
  for (double& x : v) x = std::fabs(x - m);
  return {m, 1.4826 * median(v)};
}

// The convex hull of some of the face's points, grown by `grow` times its
// size about its centre (x, y pairs, counter-clockwise).
std::vector<float> GrownHull(const du_zadero_106_t& face, const std::vector<int>& indices, double grow) {
  std::vector<std::pair<double, double>> p;
  for (int i : indices) p.emplace_back(face.points_array[i].x, face.points_array[i].y);
  std::sort(p.begin(), p.end());
  auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                  const std::pair<double, double>& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<double, double>> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
    hull[k++] = p[i - 1];
  }
  hull.resize(k > 1 ? k - 1 : k);
  double mx = 0, my = 0;
  for (const auto& q : hull) mx += q.first, my += q.second;
  mx /= std::max<size_t>(1, hull.size()), my /= std::max<size_t>(1, hull.size());
  std::vector<float> out;
  for (const auto& q : hull)
    out.insert(out.end(), {static_cast<float>(mx + (1.0 + grow) * (q.first - mx)),
                           static_cast<float>(my + (1.0 + grow) * (q.second - my))});
  return out;
}

// Grows `seeds` (turned into `into`) through the 4-connected pixels of kind
// `through`, turning them into `into` too; the pixels reached, seeds
// included, in `reached`. True when the growth touched the frame's edge or
// a pixel of a kind in `stops` (bit k for kind k).
bool Grow(std::vector<unsigned char>& kind, int W, int H, std::vector<size_t> todo, unsigned char through,
          unsigned char into, unsigned stops, std::vector<size_t>* reached) {
  if (reached) reached->assign(todo.begin(), todo.end());
  for (size_t i : todo) kind[i] = into;
  bool edge = false;
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    const int x = static_cast<int>(i % W), y = static_cast<int>(i / W);
    const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      if (x + dx[k] < 0 || x + dx[k] >= W || y + dy[k] < 0 || y + dy[k] >= H) {
        edge = true;
        continue;
      }
      const size_t j = static_cast<size_t>(y + dy[k]) * W + x + dx[k];
      edge = edge || (stops >> kind[j] & 1u) != 0;
      if (kind[j] != through) continue;
      kind[j] = into;
      todo.push_back(j);
      if (reached) reached->push_back(j);
    }
  }
  return edge;
}

}  // namespace

std::vector<unsigned char> BoxMean(const std::vector<unsigned char>& in, int W, int H, int r) {
  std::vector<int> rows(in.size());
  std::vector<unsigned char> out(in.size());
  const int n = 2 * r + 1;
  for (int y = 0; y < H; ++y) {
    int sum = 0;
    for (int d = -r; d <= r; ++d) sum += in[static_cast<size_t>(y) * W + std::clamp(d, 0, W - 1)];
    for (int x = 0; x < W; ++x) {
      rows[static_cast<size_t>(y) * W + x] = sum;
      sum += in[static_cast<size_t>(y) * W + std::min(x + r + 1, W - 1)] -
             in[static_cast<size_t>(y) * W + std::max(x - r, 0)];
    }
  }
  for (int x = 0; x < W; ++x) {
    int sum = 0;
    for (int d = -r; d <= r; ++d) sum += rows[static_cast<size_t>(std::clamp(d, 0, H - 1)) * W + x];
    for (int y = 0; y < H; ++y) {
      out[static_cast<size_t>(y) * W + x] = static_cast<unsigned char>((sum + n * n / 2) / (n * n));
      sum += rows[static_cast<size_t>(std::min(y + r + 1, H - 1)) * W + x] -
             rows[static_cast<size_t>(std::max(y - r, 0)) * W + x];
    }
  }
  return out;
}

std::vector<unsigned char> Erode(const std::vector<unsigned char>& in, int W, int H, int r) {
  std::vector<unsigned char> rows(in.size()), out(in.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      unsigned char m = 255;
      for (int d = std::max(0, x - r); d <= std::min(W - 1, x + r); ++d) m = std::min(m, in[static_cast<size_t>(y) * W + d]);
      rows[static_cast<size_t>(y) * W + x] = m;
    }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      unsigned char m = 255;
      for (int d = std::max(0, y - r); d <= std::min(H - 1, y + r); ++d) m = std::min(m, rows[static_cast<size_t>(d) * W + x]);
      out[static_cast<size_t>(y) * W + x] = m;
    }
  return out;
}

Ycc YccOf(const unsigned char* rgb) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  return {y, 128.0 + 0.564 * (b - y), 128.0 + 0.713 * (r - y)};
}

ColourModel::ColourModel(const std::vector<Ycc>& pixels, double chroma) {
  std::vector<double> v[3];
  for (const Ycc& c : pixels) v[0].push_back(c.y), v[1].push_back(c.cb), v[2].push_back(c.cr);
  std::tie(median.y, spread.y) = MedianSpread(v[0]);
  std::tie(median.cb, spread.cb) = MedianSpread(v[1]);
  std::tie(median.cr, spread.cr) = MedianSpread(v[2]);
  spread = {std::max(spread.y, 8.0), std::max(spread.cb, chroma), std::max(spread.cr, chroma)};
}

double ColourModel::distance(const Ycc& c, double weight, bool lit) const {
  const double white = lit && c.y > median.y ? (c.y - median.y) / (255.0 - median.y) : 0.0;
  const double cb = median.cb + white * (128.0 - median.cb), cr = median.cr + white * (128.0 - median.cr);
  return std::hypot(weight * (c.y - median.y) / spread.y, (c.cb - cb) / spread.cb, (c.cr - cr) / spread.cr);
}

FaceFrame::FaceFrame(const du_zadero_106_t& face) {
  const gx_pointf_t* p = face.points_array;
  cx = 0.5 * (p[0].x + p[32].x), cy = 0.5 * (p[0].y + p[32].y);
  width = std::hypot(p[32].x - p[0].x, p[32].y - p[0].y);
  if (!(width > 4.0) || !std::isfinite(width)) return;
  rx = (p[32].x - p[0].x) / width, ry = (p[32].y - p[0].y) / width;
  ux = ry, uy = -rx;
  if (up(p[16].x, p[16].y) > 0) ux = -ux, uy = -uy;
  valid = true;
}

double ForeheadTop(const du_zadero_106_t& face, const FaceFrame& frame) {
  const gx_pointf_t* p = face.points_array;
  const double top = frame.up(p[43].x, p[43].y), bridge = top - frame.up(p[49].x, p[49].y);
  return top + 1.3 * std::max(bridge, 0.0);
}

std::vector<float> FaceOutline(const du_zadero_106_t& face, const FaceFrame& frame) {
  std::vector<float> ring;
  for (int k = 0; k <= 32; ++k) ring.insert(ring.end(), {face.points_array[k].x, face.points_array[k].y});
  const double top = ForeheadTop(face, frame), half = 0.5 * frame.width;
  for (int k = 1; k < 32; ++k) {
    const double a = half * std::cos(M_PI * k / 32.0), b = top * std::sin(M_PI * k / 32.0);
    ring.insert(ring.end(), {static_cast<float>(frame.x(a, b)), static_cast<float>(frame.y(a, b))});
  }
  return ring;
}

std::vector<float> WidenOutline(const std::vector<float>& outline, const FaceFrame& frame, double factor) {
  std::vector<float> wide(outline.size());
  for (size_t i = 0; i + 1 < outline.size(); i += 2) {
    const double a = frame.across(outline[i], outline[i + 1]), b = frame.up(outline[i], outline[i + 1]);
    wide[i] = static_cast<float>(frame.x(factor * a, b));
    wide[i + 1] = static_cast<float>(frame.y(factor * a, b));
  }
  return wide;
}

bool InsidePolygon(const std::vector<float>& p, double x, double y) {
  bool in = false;
  const size_t n = p.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

bool SkinColour(const std::vector<unsigned char>& rgba, int W, int H, const du_zadero_106_t& face,
                ColourModel* skin) {
  const FaceFrame f(face);
  if (!f.valid) return false;
  const gx_pointf_t* p = face.points_array;
  const double mouth = 0.5 * (f.up(p[84].x, p[84].y) + f.up(p[90].x, p[90].y));
  const double eyes = 0.5 * (f.up(p[74].x, p[74].y) + f.up(p[77].x, p[77].y));
  std::vector<Ycc> pixels;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double a = f.across(x + 0.5, y + 0.5), b = f.up(x + 0.5, y + 0.5);
      if (std::fabs(a) > 0.3 * f.width || b < mouth + 0.1 * (eyes - mouth) || b > eyes - 0.25 * (eyes - mouth))
        continue;
      pixels.push_back(YccOf(&rgba[(static_cast<size_t>(y) * W + x) * 4]));
    }
  if (pixels.size() < 16) return false;
  *skin = ColourModel(pixels, 3.0);
  return true;
}

double SkinDistance(const ColourModel& skin, const Ycc& c) { return skin.distance(c, 0.4, true); }

std::vector<unsigned char> FaceSkinMask(const std::vector<unsigned char>& rgba, int W, int H,
                                        const du_zadero_106_t& face) {
  const FaceFrame f(face);
  ColourModel skin({}, 3.0);
  if (!f.valid || !SkinColour(rgba, W, H, face, &skin)) return {};
  const std::vector<float> outline = FaceOutline(face, f);
  const std::vector<float> cutOut[] = {
      GrownHull(face, {33, 34, 35, 36, 37, 64, 65, 66, 67}, 0.25),
      GrownHull(face, {38, 39, 40, 41, 42, 68, 69, 70, 71}, 0.25),
      GrownHull(face, {52, 53, 54, 55, 56, 57, 72, 73}, 0.3),
      GrownHull(face, {58, 59, 60, 61, 62, 63, 75, 76}, 0.3),
      GrownHull(face, {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95}, 0.12)};
  float x0 = W, y0 = H, x1 = 0, y1 = 0;
  for (size_t i = 0; i < outline.size(); i += 2)
    x0 = std::min(x0, outline[i]), x1 = std::max(x1, outline[i]), y0 = std::min(y0, outline[i + 1]),
    y1 = std::max(y1, outline[i + 1]);
  // Per pixel: outside the outline, on a feature, skin-coloured (within 3
  // spreads of the cheeks' colour), near it (within 4.5), further (within
  // 8: skin in shadow or light, or not skin), far (hair, a moustache), and,
  // once its patch is looked at, seen.
  enum : unsigned char { kOut, kFeature, kSkin, kNear, kOther, kFar, kSeen };
  std::vector<unsigned char> kind(static_cast<size_t>(W) * H, kOut);
  // Above the brows' middle line hair may hang over the forehead in the
  // shade of the skin (a fair fringe): there only the skin's own colour
  // grows.
  double brows = 0.0;
  for (int k = 33; k <= 42; ++k) brows += f.up(face.points_array[k].x, face.points_array[k].y) / 10.0;
  for (int y = std::max(0, static_cast<int>(y0)); y < std::min(H, static_cast<int>(y1) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(x0)); x < std::min(W, static_cast<int>(x1) + 1); ++x) {
      if (!InsidePolygon(outline, x + 0.5, y + 0.5)) continue;
      bool feature = false;
      for (const auto& part : cutOut) feature = feature || InsidePolygon(part, x + 0.5, y + 0.5);
      const size_t i = static_cast<size_t>(y) * W + x;
      const double d = feature ? 0.0 : SkinDistance(skin, YccOf(&rgba[i * 4]));
      const bool forehead = f.up(x + 0.5, y + 0.5) > brows;
      kind[i] = feature ? kFeature : d < 3.0 ? kSkin : d < 4.5 && !forehead ? kNear : d < 8.0 ? kOther : kFar;
    }
  // Colours a little further from the cheeks' (skin turning away from the
  // light, toward the nose's side or the temples) are skin where they join
  // the skin.
  std::vector<size_t> seeds;
  for (size_t i = 0; i < kind.size(); ++i)
    if (kind[i] == kSkin) seeds.push_back(i);
  Grow(kind, W, H, seeds, kNear, kSkin, 0u, nullptr);
  for (unsigned char& k : kind)
    if (k == kNear) k = kOther;
  // A patch somewhat off the skin's colour that neither the outline's edge
  // nor a far colour reaches (skin and features all round it: a shadow
  // beside the nose or under an eye, a highlight, freckles) is skin too, so
  // the face is whitened evenly; one they reach (hair over the forehead,
  // the background beside a cheek, the rim of a moustache) stays out.
  std::vector<unsigned char> mask(kind.size(), 0);
  std::vector<size_t> patch;
  for (size_t start = 0; start < kind.size(); ++start) {
    if (kind[start] == kSkin) mask[start] = 255;
    if (kind[start] != kOther) continue;
    if (!Grow(kind, W, H, {start}, kOther, kSeen, 1u << kOut | 1u << kFar, &patch))
      for (size_t i : patch) mask[i] = 255;
  }
  // The share of skin around each pixel, kept where it is above 5/8 and
  // rising to full at 7/8, then smoothed a little: single pixels off the
  // skin's colour (freckles, a shadow) stay covered, the mask's edges fade
  // out inward over the outline's last stretch (a hard edge shows as a line
  // at the jaw once the face is lighter than the neck), and what it covers
  // lies inside the outline.
  const int r = std::max(1, static_cast<int>(std::lround(0.04 * f.width)));
  std::vector<unsigned char> share = BoxMean(mask, W, H, r);
  for (unsigned char& v : share) v = static_cast<unsigned char>(std::clamp(4 * (v - 160), 0, 255));
  return BoxMean(share, W, H, std::max(1, r / 3));
}

std::vector<unsigned char> SkinMaskOfFaces(const std::vector<unsigned char>& rgba, int W, int H,
                                           const std::vector<du_zadero_face_t>& faces) {
  std::vector<unsigned char> all;
  for (const du_zadero_face_t& face : faces) {
    const std::vector<unsigned char> one = FaceSkinMask(rgba, W, H, face.face106);
    if (one.empty()) {
      const gx_rect_t& r = face.face106.rect;
      std::printf("skin mask: the face at (%d, %d)-(%d, %d) shows too little skin to measure its colour; it "
                  "is left out\n", r.left, r.top, r.right, r.bottom);
      continue;
    }
    if (all.empty()) all.assign(one.size(), 0);
    for (size_t i = 0; i < one.size(); ++i) all[i] = std::max(all[i], one[i]);
  }
  return all;
}
