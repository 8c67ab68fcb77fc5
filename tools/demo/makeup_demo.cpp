// du_zadero_makeup_demo: a generated look on the demo face (demo_face.h)
// through the makeup calls, drawn one layer pass after another (makeup.png)
// and in the batch pass (makeup_batch.png), and a try-on look of lipstick,
// blush and hair colour through the effect handle (tryon.png). The layer
// images are painted on the standard face (look_images.h) and packed into
// effect packages in memory, as an application hands them over. The hair
// mask is a stand-in made from what the library gives for any portrait (no
// converted network segments hair): the figure mask of the
// person-segmentation network around and above the face, kept where a pixel
// is near the hair's colour, measured on the top of the head, and off the
// skin's, measured on the cheeks, and joins the top of the head; never on a
// face's skin, nothing where it cannot tell (HairMask below).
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

// The hair mask of a portrait, one byte per frame pixel: a stand-in for the
// hair network the library does not have, made from what it gives for any
// picture, the figure mask (255 x the person's probability) and the faces'
// 106 points. It colours only what it can tell is hair, and nothing where
// it cannot (it says why on standard output).
//
// Never hair: the face's skin (inside its outline, the contour closed over
// the forehead up to where a hairline lies, demo_skin.h; below the eyes,
// where the contour may run inside the cheek and the jaw, the outline 1.4
// times as wide), every other face found (as wide), and whatever has the
// skin's colour; what the figure mask is not sure is the person (below 0.8,
// and 3% of the face's width in from that edge: there hair and a dark
// background look alike); anything below the chin, higher than 0.9 face
// widths above the hairline, or further out across than the head reaches
// (1.1 face widths from the middle, less on the side the face turns to).
// The mask fades over the last 15% of that reach, so no straight cut shows.
//
// Which of the rest is hair: the hair's colour, the median and spread of Y,
// Cb and Cr, is measured on the top of the head (the person's pixels from
// just below the hairline to 30% of the face's width above it, off the
// skin's colour). It must be a colour hair has (black, grey, brown, fair or
// red: not bluish, not a strong red or green, as a cap or a hood may be),
// of one kind (a narrow spread: else the top of the head holds something
// else too) and off the skin's. A pixel is hair when it lies within 4
// spreads of that colour and more than 3 off the skin's (luma counting less
// there: skin in shadow or light is still skin), and joins the top of the
// head through hair (a patch of dark clothes or of someone else's hair on
// its own is not); gaps that most hair around them close (a highlight, a
// strand of another shade) are hair too. A head whose top the figure mask
// mostly misses, or whose top shows too little off the skin's colour (a
// bald head), gets nothing. A 3 x 3 mean softens the mask, which stays off
// the skin.
std::vector<unsigned char> HairMask(const std::vector<unsigned char>& photo,
                                    const std::vector<unsigned char>& figure, int W, int H,
                                    const std::vector<du_zadero_face_t>& faces, size_t target) {
  std::vector<unsigned char> mask(figure.size(), 0);
  const du_zadero_106_t& f106 = faces[target].face106;
  const FaceFrame f(f106);
  ColourModel skin({}, 3.0);
  if (!f.valid || !SkinColour(photo, W, H, f106, &skin)) {
    std::printf("try-on hair mask: none, too little of the face's skin shows\n");
    return mask;
  }
  const gx_pointf_t* p = f106.points_array;
  const double width = f.width, chin = f.up(p[16].x, p[16].y), top = ForeheadTop(f106, f);
  // How far the face turns: the nose tip's offset from the middle in half
  // widths, positive toward point 32. The head reaches less far on that
  // side (the cheek ends it in three-quarter view) than on the other (the
  // ear and the back of the head).
  const double turn = std::clamp(f.across(p[46].x, p[46].y) / (0.5 * width), -1.0, 1.0);
  const double reachRight = width * (0.5 + 0.6 * std::clamp(1.0 - 1.5 * turn, 0.0, 1.0));
  const double reachLeft = width * (0.5 + 0.6 * std::clamp(1.0 + 1.5 * turn, 0.0, 1.0));
  const double eyes = 0.5 * (f.up(p[74].x, p[74].y) + f.up(p[77].x, p[77].y));
  const std::vector<float> outline = FaceOutline(f106, f), cheeks = WidenOutline(outline, f, 1.4);
  // Every other face: its outline (as wide as this one's below the eyes),
  // its neck (below its chin, 0.4 of its width to either side and half its
  // width down) and its skin's colour.
  std::vector<std::vector<float>> otherFaces;
  std::vector<FaceFrame> otherFrames;
  std::vector<double> otherChins;
  std::vector<ColourModel> otherSkins;
  for (size_t k = 0; k < faces.size(); ++k) {
    const du_zadero_106_t& other = faces[k].face106;
    const FaceFrame of(other);
    if (k == target || !of.valid) continue;
    otherFaces.push_back(WidenOutline(FaceOutline(other, of), of, 1.4));
    otherFrames.push_back(of);
    otherChins.push_back(of.up(other.points_array[16].x, other.points_array[16].y));
    ColourModel colour({}, 3.0);
    if (SkinColour(photo, W, H, other, &colour)) otherSkins.push_back(colour);
  }
  // Off every face's skin colour, by 3 spreads.
  auto OffSkin = [&](const Ycc& c) {
    bool off = SkinDistance(skin, c) > 3.0;
    for (const ColourModel& s : otherSkins) off = off && SkinDistance(s, c) > 3.0;
    return off;
  };
  // The top of the head, where the hair's colour is measured: a band from
  // just below the hairline to 30% of the face's width above it.
  auto HeadTop = [&](double a, double b) {
    return b >= top - 0.05 * width && b < top + 0.3 * width && std::fabs(a) < 0.35 * width;
  };

  std::vector<unsigned char> person(figure.size());
  for (size_t i = 0; i < figure.size(); ++i) person[i] = figure[i] >= 204 ? 255 : 0;
  person = Erode(person, W, H, std::max(2, static_cast<int>(std::lround(0.03 * width))));

  // Per pixel: how far the head's reach lets it be hair (0 to 1; 0 on a
  // face).
  std::vector<float> reach(figure.size(), 0.0f);
  std::vector<Ycc> pixels;
  size_t area = 0, measured = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      const double a = f.across(x + 0.5, y + 0.5), b = f.up(x + 0.5, y + 0.5);
      const double limit = a > 0 ? reachRight : reachLeft;
      if (b < chin || b > top + 0.9 * width || std::fabs(a) > limit) continue;
      bool skinOfAFace =
          InsidePolygon(outline, x + 0.5, y + 0.5) || (b < eyes && InsidePolygon(cheeks, x + 0.5, y + 0.5));
      // Below another face's chin the mask fades in over a tenth of that
      // face's width from its neck, so no straight cut shows.
      double neck = 1.0;
      for (size_t k = 0; k < otherFaces.size() && !skinOfAFace; ++k) {
        const FaceFrame& of = otherFrames[k];
        const double oa = of.across(x + 0.5, y + 0.5), ob = of.up(x + 0.5, y + 0.5);
        skinOfAFace = InsidePolygon(otherFaces[k], x + 0.5, y + 0.5);
        if (ob < otherChins[k])
          neck = std::min(neck, std::max(std::fabs(oa) - 0.4 * of.width, otherChins[k] - 0.3 * of.width - ob) /
                                    (0.1 * of.width));
      }
      if (skinOfAFace || neck <= 0.0) continue;
      const double fade = std::min({neck, (limit - std::fabs(a)) / (0.15 * width), (b - chin) / (0.15 * width),
                                    (top + 0.9 * width - b) / (0.15 * width)});
      reach[i] = static_cast<float>(fade);
      if (!HeadTop(a, b)) continue;
      ++area;
      if (!person[i]) continue;
      ++measured;
      const Ycc c = YccOf(&photo[i * 4]);
      if (OffSkin(c)) pixels.push_back(c);
    }
  if (area == 0 || 3 * measured < area) {
    std::printf("try-on hair mask: none, the figure mask misses the top of the head\n");
    return mask;
  }
  if (4 * pixels.size() < measured) {
    std::printf("try-on hair mask: none, the top of the head has the skin's colour (a bald head, or hair "
                "too near the skin's colour to tell)\n");
    return mask;
  }
  const ColourModel hair(pixels, 6.0);
  const Ycc &h = hair.median, &spread = hair.spread;
  std::printf("try-on hair mask: hair colour Y %.0f Cb %.0f Cr %.0f (spread %.0f, %.0f, %.0f), skin Y %.0f Cb %.0f "
              "Cr %.0f\n", h.y, h.cb, h.cr, spread.y, spread.cb, spread.cr, skin.median.y, skin.median.cb,
              skin.median.cr);
  const bool hairColour = h.cb <= 134.0 && h.cr >= 118.0 && h.cr <= 165.0 && std::fabs(h.cb - 128.0) <= 30.0;
  if (!hairColour) {
    std::printf("try-on hair mask: none, the top of the head is no colour of hair (a cap, a hood?)\n");
    return mask;
  }
  if (spread.y > 45.0 || std::max(spread.cb, spread.cr) > 14.0) {
    std::printf("try-on hair mask: none, the top of the head is of too many colours to tell the hair\n");
    return mask;
  }
  if (SkinDistance(skin, h) < 3.0) {
    std::printf("try-on hair mask: none, the hair is too near the skin's colour to tell\n");
    return mask;
  }

  // 1: hair, 2: hair joined to the top of the head.
  std::vector<unsigned char> isHair(figure.size(), 0);
  std::vector<size_t> todo;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      if (!person[i] || reach[i] <= 0.0f) continue;
      const Ycc c = YccOf(&photo[i * 4]);
      if (hair.distance(c, 1.0, true) >= 4.0 || !OffSkin(c)) continue;
      isHair[i] = HeadTop(f.across(x + 0.5, y + 0.5), f.up(x + 0.5, y + 0.5)) ? 2 : 1;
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
  // Hair joined to the head, with the gaps it leaves in it filled: a pixel
  // off the skin's colour where most of those around are hair (a highlight,
  // a strand of another shade).
  std::vector<unsigned char> joined(figure.size());
  for (size_t i = 0; i < joined.size(); ++i) joined[i] = isHair[i] == 2 ? 255 : 0;
  const std::vector<unsigned char> share =
      BoxMean(joined, W, H, std::max(2, static_cast<int>(std::lround(0.03 * width))));
  std::vector<unsigned char> may(figure.size(), 0), keep(figure.size(), 0);
  for (size_t i = 0; i < keep.size(); ++i) {
    may[i] = person[i] && reach[i] > 0.0f && OffSkin(YccOf(&photo[i * 4]));
    keep[i] = may[i] && (isHair[i] == 2 || share[i] >= 128) ? 255 : 0;
  }
  // Softened a little, never onto what may not be hair.
  const std::vector<unsigned char> soft = BoxMean(keep, W, H, 1);
  for (size_t i = 0; i < mask.size(); ++i)
    if (may[i]) mask[i] = static_cast<unsigned char>(std::lround(reach[i] * soft[i]));
  return mask;
}

void TryOnDemo(Demo& demo, const std::vector<unsigned char>& photo, int W, int H, const DemoFace& face,
               du_zadero_human_action_t& faces, const Look& look, const std::string& models) {
  demo.Begin();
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
  // The hair of every face found, as a hair network would mask it.
  std::vector<unsigned char> mask(figure.size(), 0);
  for (size_t k = 0; k < face.all.size(); ++k) {
    const gx_rect_t& r = face.all[k].face106.rect;
    std::printf("try-on hair mask of the face at (%d, %d)-(%d, %d):\n", r.left, r.top, r.right, r.bottom);
    const std::vector<unsigned char> one = HairMask(photo, figure, W, H, face.all, k);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = std::max(mask[i], one[i]);
  }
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
  Demo demo({"makeup.png", "makeup_batch.png", "tryon_hair_mask.png", "tryon.png"});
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
  if (!ReadyToDraw(context, W, H, PictureName(argc, argv))) return 1;
  // Every face found, as an application hands its detection over.
  du_zadero_human_action_t faces = face.detection();
  MakeupDemo(demo, photo, W, H, faces, look);
  TryOnDemo(demo, photo, W, H, face, faces, look, models);
  return demo.failures == 0 ? 0 : 1;
}
