// du_zadero_makeup_demo: a generated look on the demo face (demo_face.h)
// through the makeup calls, drawn one layer pass after another (makeup.png)
// and in the batch pass (makeup_batch.png), and a try-on look of lipstick,
// blush and hair colour through the effect handle (tryon.png). The layer
// images are painted on the standard face (look_images.h) and packed into
// effect packages in memory, as an application hands them over. The hair
// mask comes from what the library gives for any portrait (no converted
// network segments hair): the figure mask of the person-segmentation
// network around and above the face, and above the brows for a fringe, kept
// where a pixel is nearer the hair's colour, measured around the top of the
// head, than the skin's, measured on the cheeks, and joins the top of the
// head; nothing on a bald head.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_figure.h"
#include "demo_gl.h"
#include "demo_effect.h"
#include "demo_package.h"
#include "demo_skin.h"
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

// The hair mask of a portrait, one byte per frame pixel, from what the
// library gives for any picture: the figure mask (255 x the person's
// probability) and the face's 106 points.
//
// Where hair may be: the person's pixels (the figure more likely than not,
// pulled in from its edge by 2% of the face's width, as a segmentation
// mask's edge runs a little wide) down to the mouth, inside the head's
// outline grown 1.8 times across and 1.48 times up, and outside the face's
// outline except above the brows, where a fringe lies. The face's outline
// is the contour of the 106 points closed over the forehead by a half
// ellipse 0.8 times as tall as the chin lies below the contour's ends. It
// grows less on the side the face turns to (not at all on a face in three
// quarters view): the head ends by the cheek there, and what lies beyond is
// background or someone else; on the other side are the ear and the back
// of the head.
//
// Which of it is hair: two colours, each the median and spread of Y, Cb and
// Cr. The skin's is measured on the cheeks and the nose; the hair's on the
// person's pixels around the top of the head (outside the face, inside its
// outline grown 1.3 times across, above the contour's ends) more than 3
// spreads off the skin's colour. Skin lit otherwise than the cheeks is
// still skin, so its luma counts 0.4 times and a brighter pixel is compared
// with the skin in a highlight. A pixel is hair when it lies nearer the
// hair's colour than the skin's and within 4 spreads of the hair's, and
// joins the top of the head through hair (a patch of dark clothes or of
// someone else's hair on its own is not).
//
// Nothing is coloured when the figure mask covers under a third of the top
// of the head (the segmentation missed this head, and what it holds there
// may be someone else), or when under a quarter of what it covers there is
// off the skin's colour or the hair's colour comes out within 3 spreads of
// the skin's (a bald head: its scalp is no hair to colour). A 5 x 5 mean
// softens the mask inside the pulled-in figure.
std::vector<unsigned char> HairMask(const std::vector<unsigned char>& photo,
                                    const std::vector<unsigned char>& figure, int W, int H,
                                    const du_zadero_face_t& face) {
  std::vector<unsigned char> mask(figure.size(), 0);
  const gx_pointf_t* p = face.face106.points_array;
  // The face's frame: `right` from contour point 0 to 32, `up` away from the
  // chin (point 16); coordinates (a, b) from the middle of points 0 and 32.
  const double cx = 0.5 * (p[0].x + p[32].x), cy = 0.5 * (p[0].y + p[32].y);
  const double width = std::hypot(p[32].x - p[0].x, p[32].y - p[0].y);
  if (!(width > 1.0)) return mask;
  double rx = (p[32].x - p[0].x) / width, ry = (p[32].y - p[0].y) / width;
  double ux = ry, uy = -rx;
  if (ux * (cx - p[16].x) + uy * (cy - p[16].y) < 0) ux = -ux, uy = -uy;
  auto along = [&](double x, double y, double dx, double dy) { return (x - cx) * dx + (y - cy) * dy; };
  const double chin = along(p[16].x, p[16].y, ux, uy);  // negative
  const double mouth = 0.5 * (along(p[84].x, p[84].y, ux, uy) + along(p[90].x, p[90].y, ux, uy));
  const double eyes = 0.5 * (along(p[74].x, p[74].y, ux, uy) + along(p[77].x, p[77].y, ux, uy));
  double brows = eyes;  // the highest point of the brows (33 to 42)
  for (int k = 33; k <= 42; ++k) brows = std::max(brows, along(p[k].x, p[k].y, ux, uy));
  const double top = -0.8 * chin;
  // How far the face turns: the nose tip's offset from the middle in half
  // widths, positive toward point 32.
  const double turn = std::clamp(along(p[46].x, p[46].y, rx, ry) / (0.5 * width), -1.0, 1.0);
  // The face's outline about the middle of points 0 and 32, the contour and
  // then the half ellipse from 32 back to 0, grown across by `grow` times
  // its half width on each side as far as the turn allows, and up by 0.6
  // times that.
  auto outline = [&](double grow) {
    const double right = 1.0 + grow * std::clamp(1.0 - 1.5 * turn, 0.0, 1.0);
    const double left = 1.0 + grow * std::clamp(1.0 + 1.5 * turn, 0.0, 1.0);
    std::vector<float> ring;
    auto add = [&](double a, double b) {
      a *= a > 0.0 ? right : left, b *= 1.0 + 0.6 * grow;
      ring.insert(ring.end(), {static_cast<float>(cx + a * rx + b * ux), static_cast<float>(cy + a * ry + b * uy)});
    };
    for (int k = 0; k <= 32; ++k) add(along(p[k].x, p[k].y, rx, ry), along(p[k].x, p[k].y, ux, uy));
    for (int k = 1; k < 32; ++k) add(0.5 * width * std::cos(M_PI * k / 32.0), top * std::sin(M_PI * k / 32.0));
    return ring;
  };
  const std::vector<float> inner = outline(0.0), band = outline(0.3), outer = outline(0.8);
  std::vector<int> ring(inner.size() / 2);
  for (size_t k = 0; k < ring.size(); ++k) ring[k] = static_cast<int>(k);

  // The skin: cheeks and nose, between the mouth and the eyes.
  std::vector<Ycc> pixels;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double a = along(x + 0.5, y + 0.5, rx, ry), b = along(x + 0.5, y + 0.5, ux, uy);
      if (std::fabs(a) > 0.3 * width || b < mouth + 0.1 * (eyes - mouth) || b > eyes - 0.25 * (eyes - mouth))
        continue;
      pixels.push_back(YccOf(&photo[(static_cast<size_t>(y) * W + x) * 4]));
    }
  if (pixels.empty()) return mask;
  const ColourModel skin(pixels, 3.0);
  auto skinDistance = [&](const Ycc& c) { return skin.distance(c, 0.4, true); };

  std::vector<unsigned char> person(figure.size());
  for (size_t i = 0; i < figure.size(); ++i) person[i] = figure[i] >= 128 ? 255 : 0;
  person = Erode(person, W, H, std::max(2, static_cast<int>(std::lround(0.02 * width))));

  // Where each of the person's pixels lies: 0 where no hair is looked for,
  // 1 where it may be, 2 on the top of the head, where the hair's colour is
  // measured. `area` counts the top of the head inside the frame, `measured`
  // the person's part of it.
  std::vector<unsigned char> where(figure.size(), 0);
  pixels.clear();
  size_t area = 0, measured = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      const double b = along(x + 0.5, y + 0.5, ux, uy);
      if (b < mouth || !InsideRing(outer, ring, x + 0.5, y + 0.5)) continue;
      const bool onFace = InsideRing(inner, ring, x + 0.5, y + 0.5);
      if (onFace && b < brows + 0.02 * width) continue;
      const bool headTop = !onFace && b >= 0.0 && InsideRing(band, ring, x + 0.5, y + 0.5);
      area += headTop;
      if (!person[i]) continue;
      where[i] = headTop ? 2 : 1;
      if (!headTop) continue;
      ++measured;
      const Ycc c = YccOf(&photo[i * 4]);
      if (skinDistance(c) > 3.0) pixels.push_back(c);
    }
  if (3 * measured < area || 4 * pixels.size() < measured) return mask;
  const ColourModel hair(pixels, 4.0);
  if (skinDistance(hair.median) < 3.0) return mask;

  // 1: hair, 2: hair joined to the top of the head.
  std::vector<unsigned char> isHair(figure.size(), 0);
  std::vector<size_t> todo;
  for (size_t i = 0; i < where.size(); ++i) {
    if (!where[i]) continue;
    const Ycc c = YccOf(&photo[i * 4]);
    const double d = hair.distance(c, 1.0, false);
    if (d < 4.0 && d < skinDistance(c)) isHair[i] = where[i];
    if (isHair[i] == 2) todo.push_back(i);
  }
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    const int x = static_cast<int>(i % W), y = static_cast<int>(i / W);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (x + dx < 0 || x + dx >= W || y + dy < 0 || y + dy >= H) continue;
        const size_t j = static_cast<size_t>(y + dy) * W + x + dx;
        if (isHair[j] == 1) isHair[j] = 2, todo.push_back(j);
      }
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      if (!person[i]) continue;
      int sum = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          sum += isHair[static_cast<size_t>(std::clamp(y + dy, 0, H - 1)) * W + std::clamp(x + dx, 0, W - 1)] == 2;
      mask[i] = static_cast<unsigned char>(std::lround(sum * 255.0 / 25.0));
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
      !FindDemoFace(demo, models, photo, W, H, face, PictureName(argc, argv)))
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
