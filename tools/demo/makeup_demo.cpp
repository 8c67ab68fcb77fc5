// du_zadero_makeup_demo: a generated look on the demo face (demo_face.h)
// through the makeup calls, drawn one layer pass after another (makeup.png)
// and in the batch pass (makeup_batch.png), and a try-on look of lipstick,
// blush and hair colour through the effect handle (tryon.png). The layer
// images are painted on the standard face (look_images.h) and packed into
// effect packages in memory, as an application hands them over. The hair
// mask comes from what the library gives for any portrait: the figure mask
// of the person-segmentation network, around and above the face, less the
// face and the pixels of its skin colour (no converted network segments
// hair).
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_figure.h"
#include "demo_gl.h"
#include "demo_effect.h"
#include "demo_package.h"
#include "du_zadero_makeup.h"
#include "look_images.h"
#include "sticker_ring.h"

namespace {

// Pixels (channels) that moved by more than 8 from the photograph.
size_t Changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += std::abs(int(a[i]) - int(b[i])) > 8;
  return n;
}

// The look's pieces on the standard face.
struct Look {
  std::vector<float> points, openMouth, eyeballs;

  bool load() { return StandardFace(points, openMouth, eyeballs); }
  double x(int i) const { return points[2 * i]; }
  double y(int i) const { return points[2 * i + 1]; }

  // The lips of the open-mouth standard face (the demo face smiles; try-on
  // draws on that face, makeup with "useOpenMouth").
  LayerImage lips(const unsigned char rgb[3]) const { return LipsLayer(openMouth, rgb); }
  // A whole-face image (375 x 667 at scale 2) and, for the lids, an image
  // around the eyes only: both passes place each image at its position.
  LayerImage cheeks(const unsigned char rgb[3], double weight) const {
    const double mouthX = 0.5 * (x(84) + x(90)), mouthY = 0.5 * (y(84) + y(90));
    return PaintLayer(0, 0, 375, 667, 2, rgb, [&, mouthX, mouthY](double px, double py) {
      double a = 0.0;
      for (int e = 0; e < 2; ++e) {
        const double ex = eyeballs[2 * e], ey = eyeballs[2 * e + 1];
        const double cx = ex + 0.45 * (ex - mouthX), cy = 0.5 * (ey + mouthY) + 15.0;
        a = std::max(a, SoftEllipse(px, py, cx, cy, 100.0, 70.0));
      }
      return weight * a;
    });
  }
  LayerImage lids(const unsigned char rgb[3]) const {
    const double left = std::min(eyeballs[0], eyeballs[2]) - 90.0;
    const double right = std::max(eyeballs[0], eyeballs[2]) + 90.0;
    const double top = std::min(eyeballs[1], eyeballs[3]) - 70.0;
    const double bottom = std::max(eyeballs[1], eyeballs[3]) + 20.0;
    const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
    return PaintLayer(x0, y0, static_cast<int>(right - left), static_cast<int>(bottom - top), 1,
                      rgb, [&](double px, double py) {
      double a = 0.0;
      for (int e = 0; e < 2; ++e)
        a = std::max(a, SoftEllipse(px, py, eyeballs[2 * e], eyeballs[2 * e + 1] - 26.0, 78.0, 40.0));
      return a;
    });
  }
  LayerImage irises(const unsigned char rgb[3]) const {
    return PaintLayer(0, 0, 375, 667, 2, rgb, [&](double px, double py) {
      double a = 0.0;
      for (int e = 0; e < 2; ++e) {
        const double r = std::hypot(px - eyeballs[2 * e], py - eyeballs[2 * e + 1]);
        a = std::max(a, std::clamp((17.0 - r) / 4.0, 0.0, 1.0) * std::clamp((r - 4.0) / 3.0, 0.0, 1.0));
      }
      return a;
    });
  }
};

std::string Png(const LayerImage& image) {
  return PngBytes(image.width, image.height, 4, image.rgba.data());
}

std::string Placement(const LayerImage& image) {
  return "\"position\":[" + std::to_string(image.x0) + "," + std::to_string(image.y0) +
         "],\"imageScale\":" + std::to_string(image.scale);
}

// A package `name` of one makeup layer: its description (`layer`, whose
// "imagePath" names the folder of its image inside the package) and the
// image.
std::string MakeupPackage(const std::string& name, const std::string& layer,
                          const std::string& folder, const LayerImage& image) {
  const std::string json = "{\"version\":\"2.0\",\"faceMorph\":{\"makeups\":[" + layer + "]}}";
  return ZipPackage({{name + "/" + name + ".json", json},
                     {name + "/" + folder + "/" + folder + "_000.png", Png(image)}});
}

// The frame through the makeup handle: the photograph's texture in, the
// output texture read back. The handle reads the package images on its
// workers; frames are drawn until the look shows (at most 50).
std::vector<unsigned char> MakeupFrame(Demo& demo, du_zadero_makeup_handle_t handle,
                                       const std::vector<unsigned char>& photo, int W, int H,
                                       const du_zadero_human_action_t& faces, int* frames) {
  const GLuint input = MakeRgbaTexture(W, H, photo.data()), output = MakeRgbaTexture(W, H, nullptr);
  std::vector<unsigned char> out;
  for (*frames = 1; *frames <= 50; ++*frames) {
    if (!demo.Check(du_zadero_makeup_prepare(handle, photo.data(), GX_PIX_FMT_RGBA8888, W, H, W * 4, &faces),
                    "du_zadero_makeup_prepare") ||
        !demo.Check(du_zadero_makeup_process_texture(handle, input, W, H, 0, &faces, output),
                    "du_zadero_makeup_process_texture"))
      break;
    out = ReadTexture(output, W, H);
    if (Changed(out, photo) > 0) break;
  }
  glDeleteTextures(1, &input);
  glDeleteTextures(1, &output);
  return out;
}

void MakeupDemo(Demo& demo, const std::vector<unsigned char>& photo, int W, int H,
                const du_zadero_human_action_t& faces, const Look& look) {
  const unsigned char plum[3] = {120, 60, 150}, rose[3] = {235, 90, 120}, red[3] = {185, 20, 60},
                      blue[3] = {40, 150, 215};
  const LayerImage lids = look.lids(plum), cheeks = look.cheeks(rose, 0.45), lips = look.lips(red),
                   irises = look.irises(blue);
  // One package per makeup type, as the makeup calls take them.
  const struct {
    int type;
    std::string package;
  } layers[] = {
      {GX_MAKEUP_TYPE_EYE,
       MakeupPackage("shadow", "{\"tag\":\"EYE_SHADOW\",\"name\":\"shadow\",\"imagePath\":\"shadow/\",\"strength\":1.0," +
                                   Placement(lids) + "}", "shadow", lids)},
      {GX_MAKEUP_TYPE_FACE,
       MakeupPackage("blush", "{\"tag\":\"BLUSH\",\"name\":\"blush\",\"imagePath\":\"blush/\",\"strength\":0.8," +
                                  Placement(cheeks) + "}", "blush", cheeks)},
      {GX_MAKEUP_TYPE_LIP,
       MakeupPackage("lip", "{\"tag\":\"LIP\",\"name\":\"lip\",\"imagePath\":\"lip/\",\"useOpenMouth\":true,\"position\":[" +
                                std::to_string(lips.x0) + "," + std::to_string(lips.y0) + "]}", "lip", lips)},
      {GX_MAKEUP_TYPE_EYEBALL,
       MakeupPackage("iris", "{\"tag\":\"EYEBALL_BEAUTY\",\"name\":\"iris\",\"imagePath\":\"iris/\",\"strength\":0.6," +
                                 Placement(irises) + "}", "iris", irises)},
  };
  // Hint 0 draws one pass per layer, each over the previous one's output;
  // hint 1 draws all layers in the batch pass.
  std::vector<unsigned char> looks[2];
  for (int hint = 0; hint < 2; ++hint) {
    du_zadero_makeup_handle_t handle = nullptr;
    if (!demo.Check(du_zadero_makeup_create(&handle), "du_zadero_makeup_create")) return;
    demo.Check(du_zadero_makeup_set_performance_hint(handle, hint), "du_zadero_makeup_set_performance_hint");
    bool loaded = true;
    for (const auto& layer : layers) {
      int id = -1;
      loaded = loaded && !layer.package.empty() &&
               demo.Check(du_zadero_makeup_set_makeup_for_type_from_buffer(
                              handle, layer.type, layer.package.data(),
                              static_cast<int>(layer.package.size()), &id),
                          "du_zadero_makeup_set_makeup_for_type_from_buffer");
    }
    int frames = 0;
    if (loaded) looks[hint] = MakeupFrame(demo, handle, photo, W, H, faces, &frames);
    du_zadero_makeup_destroy(handle);
    if (looks[hint].empty()) return;
    std::printf("makeup (%s): %zu channel values changed, drawn on frame %d\n",
                hint ? "batch pass" : "one pass per layer", Changed(looks[hint], photo), frames);
    if (Changed(looks[hint], photo) == 0) ++demo.failures;
  }
  demo.Write("makeup.png", looks[0].data(), W, H, 4, W * 4, "makeup look, one pass per layer");
  demo.Write("makeup_batch.png", looks[1].data(), W, H, 4, W * 4, "makeup look, batch pass");
  int worst = 0;
  for (size_t i = 0; i < looks[0].size(); ++i) worst = std::max(worst, std::abs(int(looks[0][i]) - int(looks[1][i])));
  std::printf("makeup: largest difference between the two passes %d/255\n", worst);
}

// Luma and the two chroma differences (BT.601, 0..255) of an RGB pixel.
struct Ycc {
  double y, cb, cr;
};
Ycc YccOf(const unsigned char* rgb) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  return {y, 128.0 + 0.564 * (b - y), 128.0 + 0.713 * (r - y)};
}

// Median and spread (median absolute deviation, as a standard deviation) of
// values.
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

// A square minimum filter of radius r over a W x H byte map.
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

// The hair mask of a portrait, one byte per frame pixel, from what the
// library gives for any picture: the figure mask (255 x the person's
// probability), taken where the person is more likely than not and pulled
// in from its edge by 4% of the face's width (a segmentation mask's edge
// runs a few pixels wide of the hair), kept around and above the face: the
// head's outline (the contour of the 106 points closed over the forehead by
// a half ellipse 0.8 times as tall as the chin lies below the contour's
// ends) enlarged 1.45 times, down to the mouth, less that outline itself
// (enlarged 1.05 times) and less the pixels of the face's own skin colour
// (ears, temples, a high forehead), measured on the cheeks and the nose,
// and less what is much brighter than the hair just above the forehead
// (clothes). Fair hair near the skin's colour stays as it is. A 5 x 5 mean
// softens the mask inside the pulled-in figure.
std::vector<unsigned char> HairMask(const std::vector<unsigned char>& photo,
                                    const std::vector<unsigned char>& figure, int W, int H,
                                    const du_zadero_face_t& face) {
  const gx_pointf_t* p = face.face106.points_array;
  // The face's frame: `right` from contour point 0 to 32, `up` away from the
  // chin (point 16); coordinates (a, b) from the middle of points 0 and 32.
  const double cx = 0.5 * (p[0].x + p[32].x), cy = 0.5 * (p[0].y + p[32].y);
  const double width = std::hypot(p[32].x - p[0].x, p[32].y - p[0].y);
  if (!(width > 1.0)) return std::vector<unsigned char>(figure.size(), 0);
  double rx = (p[32].x - p[0].x) / width, ry = (p[32].y - p[0].y) / width;
  double ux = ry, uy = -rx;
  if (ux * (cx - p[16].x) + uy * (cy - p[16].y) < 0) ux = -ux, uy = -uy;
  auto along = [&](double x, double y, double dx, double dy) { return (x - cx) * dx + (y - cy) * dy; };
  const double chin = along(p[16].x, p[16].y, ux, uy);  // negative
  const double mouth = 0.5 * (along(p[84].x, p[84].y, ux, uy) + along(p[90].x, p[90].y, ux, uy));
  const double eyes = 0.5 * (along(p[74].x, p[74].y, ux, uy) + along(p[77].x, p[77].y, ux, uy));
  const double top = -0.8 * chin;
  // The head's outline scaled about the middle of points 0 and 32: the
  // contour, then the half ellipse from 32 back to 0.
  auto outline = [&](double scale) {
    std::vector<float> ring;
    for (int k = 0; k <= 32; ++k)
      ring.insert(ring.end(), {static_cast<float>(cx + scale * (p[k].x - cx)),
                               static_cast<float>(cy + scale * (p[k].y - cy))});
    for (int k = 1; k < 32; ++k) {
      const double t = M_PI * k / 32.0, a = scale * 0.5 * width * std::cos(t), b = scale * top * std::sin(t);
      ring.insert(ring.end(), {static_cast<float>(cx + a * rx + b * ux), static_cast<float>(cy + a * ry + b * uy)});
    }
    return ring;
  };
  // The face a little enlarged (its rim of skin stays out) and the head
  // with room for its hair.
  const std::vector<float> inner = outline(1.05), outer = outline(1.45);
  std::vector<int> ring(inner.size() / 2);
  for (size_t k = 0; k < ring.size(); ++k) ring[k] = static_cast<int>(k);

  // The skin colour: cheeks and nose, between the mouth and the eyes.
  std::vector<double> ys, cbs, crs;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double a = along(x + 0.5, y + 0.5, rx, ry), b = along(x + 0.5, y + 0.5, ux, uy);
      if (std::fabs(a) > 0.3 * width || b < mouth + 0.1 * (eyes - mouth) || b > eyes - 0.25 * (eyes - mouth))
        continue;
      const Ycc c = YccOf(&photo[(static_cast<size_t>(y) * W + x) * 4]);
      ys.push_back(c.y), cbs.push_back(c.cb), crs.push_back(c.cr);
    }
  const auto [my, sy] = MedianSpread(ys);
  const auto [mcb, scb] = MedianSpread(cbs);
  const auto [mcr, scr] = MedianSpread(crs);
  auto skin = [&](const unsigned char* rgb) {
    const Ycc c = YccOf(rgb);
    const bool hue = std::fabs(c.cb - mcb) <= 3.0 * scb + 3.0 && std::fabs(c.cr - mcr) <= 3.0 * scr + 3.0;
    // Lit skin (a shine) is paler: near the hue, at least as bright.
    const bool shine = c.y >= my && std::hypot(c.cb - mcb, c.cr - mcr) <= 6.0 * std::max(scb, scr) + 8.0;
    return (hue && c.y >= my - 3.0 * sy - 10.0) || shine;
  };

  std::vector<unsigned char> person(figure.size());
  for (size_t i = 0; i < figure.size(); ++i) person[i] = figure[i] >= 128 ? 255 : 0;
  person = Erode(person, W, H, std::max(2, static_cast<int>(std::lround(0.04 * width))));
  // The hair's brightness, measured just above the forehead (the person's
  // pixels between the outline enlarged 1.05 and 1.2 times, in its top
  // half): much brighter pixels around the head are not hair (a shirt,
  // another person's clothes).
  const std::vector<float> band = outline(1.2);
  std::vector<double> hairYs;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      if (!person[i] || along(x + 0.5, y + 0.5, ux, uy) < 0.5 * top || !InsideRing(band, ring, x + 0.5, y + 0.5) ||
          InsideRing(inner, ring, x + 0.5, y + 0.5) || skin(&photo[i * 4]))
        continue;
      hairYs.push_back(YccOf(&photo[i * 4]).y);
    }
  const auto [hairY, hairSpread] = MedianSpread(hairYs);
  const double brightest = hairYs.empty() ? 255.0 : hairY + 3.0 * hairSpread + 30.0;

  std::vector<float> hair(figure.size(), 0.0f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double b = along(x + 0.5, y + 0.5, ux, uy);
      const size_t i = static_cast<size_t>(y) * W + x;
      if (!person[i] || b < mouth || !InsideRing(outer, ring, x + 0.5, y + 0.5) ||
          InsideRing(inner, ring, x + 0.5, y + 0.5) ||
          skin(&photo[i * 4]) || YccOf(&photo[i * 4]).y > brightest)
        continue;
      hair[i] = 1.0f;
    }
  std::vector<unsigned char> mask(hair.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      if (!person[i]) continue;
      float sum = 0.0f;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          sum += hair[static_cast<size_t>(std::clamp(y + dy, 0, H - 1)) * W + std::clamp(x + dx, 0, W - 1)];
      mask[i] = static_cast<unsigned char>(std::lround(sum / 25.0f * 255.0f));
    }
  return mask;
}

void TryOnDemo(Demo& demo, const std::vector<unsigned char>& photo, int W, int H,
               du_zadero_human_action_t& faces, const Look& look, const std::string& models) {
  // The package: white masks whose alpha is the region, as try-on parts use.
  const unsigned char white[3] = {255, 255, 255};
  const LayerImage lips = look.lips(white), cheeks = look.cheeks(white, 1.0);
  // One package with the three products, shown while there is a face.
  std::string transitions;
  for (const char* part : {"l", "b", "h"})
    transitions += std::string(transitions.empty() ? "" : ",") + "\"" + part +
                   "\":{\"triggers\":\"H.face.appear\",\"targetPart\":\"" + part + "\",\"targetState\":\"playing\"}";
  const std::string package = ZipPackage(
      {{"look/look.json",
        "{\"version\":\"3.0\",\"tryOn\":{\"types\":["
        "{\"tag\":\"lipstick\",\"name\":\"l\",\"imagePath\":\"lip\",\"color\":[200,25,70],\"strength\":0.6," +
            Placement(lips) + "},"
            "{\"tag\":\"blush\",\"name\":\"b\",\"imagePath\":\"blush\",\"color\":[240,100,120],\"strength\":0.35," +
            Placement(cheeks) + "},"
            "{\"tag\":\"haircolor\",\"name\":\"h\",\"color\":[150,40,110],\"strength\":0.8,\"midtone\":0.5,"
            "\"highlight\":0.5}]},\"transitions\":{" + transitions + "}}"},
       {"look/lip/m_000.png", Png(lips)},
       {"look/blush/b_000.png", Png(cheeks)}});

  // The hair mask goes with the detection, in the hair entry of its
  // segments, as a hair network's mask would.
  std::vector<unsigned char> figure;
  if (!RealFigureMask(models, photo, W, H, &figure)) {
    ++demo.failures;
    return;
  }
  std::vector<unsigned char> mask = HairMask(photo, figure, W, H, faces.p_face[0]);
  demo.Write("tryon_hair_mask.png", mask.data(), W, H, 1, W, "the hair mask of the try-on look");
  FrameMask hair(mask, W, H);
  gx_segment_set_t segments{};
  segments.p_hair = &hair.entry;
  faces.p_segments = &segments;

  du_zadero_effect_handle_t handle = nullptr;
  if (!demo.Check(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &handle),
                  "du_zadero_effect_create_handle"))
    return;
  const gx_effect_buffer_t buffer{package.data(), static_cast<int>(package.size())};
  int packageId = -1;
  const bool loaded = !package.empty() && demo.Check(du_zadero_effect_add_package_from_buffer(handle, &buffer, &packageId),
                 "du_zadero_effect_add_package_from_buffer");
  std::vector<unsigned char> out;
  if (loaded && demo.Check(RenderRgba(handle, &faces, photo, W, H, out), "du_zadero_effect_render")) {
    demo.Write("tryon.png", out.data(), W, H, 4, W * 4, "try-on lipstick, blush and hair colour");
    std::printf("try-on: %zu channel values changed\n", Changed(out, photo));
    if (Changed(out, photo) == 0) ++demo.failures;
  }
  demo.Check(du_zadero_effect_destroy_handle(handle), "du_zadero_effect_destroy_handle");
  faces.p_segments = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  std::string models;
  DemoFace face;
  Look look;
  if (!StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, photo, W, H, models) ||
      !FindDemoFace(demo, models, photo, W, H, face))
    return 1;
  if (!look.load()) {
    std::fprintf(stderr, "the standard face record cannot be read\n");
    return 1;
  }
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no EGL context\n");
    return 1;
  }
  du_zadero_human_action_t faces{};
  faces.p_face = &face.face;
  faces.face_count = 1;
  MakeupDemo(demo, photo, W, H, faces, look);
  TryOnDemo(demo, photo, W, H, faces, look, models);
  return demo.failures == 0 ? 0 : 1;
}
