// du_zadero_makeup_demo: a generated look on the demo face (demo_face.h),
// drawn by the makeup renderer one layer pass after another (makeup.png) and
// in its batch pass (makeup_batch.png), and a try-on look of lipstick, blush
// and hair colour over a hair mask made from the photograph's colours around
// the face (tryon.png; no converted network segments hair). The layer images
// are painted on the standard face from its record (look_images.h) and
// written into in-memory packages, which the modules read as they read an
// application's; the renderers run on an application-owned GL context.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_context.h"
#include "demo.h"
#include "demo_face.h"
#include "demo_gl.h"
#include "effect/material/material_package.h"
#include "effect/module/json_read.h"
#include "effect/package/zip_manager.h"
#include "effect/render/render_frame_context.h"
#include "look_images.h"
#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "tryon/tryon_module.h"
#include "tryon/tryon_renderer.h"

namespace {

using dovoradad::ar::effect::Json;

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

void AddPng(dovoradad::ar::GXZipWriter& zip, const std::string& name, const LayerImage& image) {
  std::string png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &png, image.width, image.height, 4, image.rgba.data(), image.width * 4);
  zip.addFile(name, png.data(), png.size(), 0);
}

// An in-memory package `package` (an empty description and the images at
// their paths inside it) loaded into `zip`; its name in `name`.
bool LoadImagePackage(Demo& demo, const std::string& package,
                      const std::vector<std::pair<std::string, const LayerImage*>>& images,
                      dovoradad::ZipManager& zip, std::string& name) {
  dovoradad::ar::GXZipWriter writer;
  const std::string json = "{}";
  writer.addFile(package + "/" + package + ".json", json.data(), json.size(), 0);
  for (const auto& [path, image] : images) AddPng(writer, package + "/" + path, *image);
  const std::shared_ptr<dovoradad::ar::GXMemoryBuffer> archive = writer.finishToBuffer();
  return archive && demo.Check(zip.LoadPackageFromBuffer(archive, name, 1, -1.0f), "LoadPackageFromBuffer");
}

// A makeup part of the package `name`: its "imagePath" names the package
// folder that holds its image, as in a package an application loads.
std::unique_ptr<dovoradad::MakeupModule> MakeupLayer(dovoradad::ZipManager& zip, const std::string& name,
                                                     const std::string& json,
                                                     const du_zadero_human_action_t& faces) {
  auto module = std::make_unique<dovoradad::MakeupModule>(&zip, nullptr);
  module->setPackageName(name);
  if (module->parseJson(Json::parse(json), "1.0") != 0 || module->imageCount() != 1) {
    std::fprintf(stderr, "makeup layer refused: %s\n", json.c_str());
    return nullptr;
  }
  module->updateInstances(&faces);
  return module;
}

std::string Placement(const LayerImage& image) {
  return "\"position\":[" + std::to_string(image.x0) + "," + std::to_string(image.y0) +
         "],\"imageScale\":" + std::to_string(image.scale);
}

void MakeupDemo(Demo& demo, const std::vector<unsigned char>& photo, int W, int H,
                du_zadero_human_action_t& faces, const Look& look) {
  const unsigned char plum[3] = {120, 60, 150}, rose[3] = {235, 90, 120}, red[3] = {185, 20, 60},
                      blue[3] = {40, 150, 215};
  const LayerImage lids = look.lids(plum), cheeks = look.cheeks(rose, 0.45), lips = look.lips(red),
                   irises = look.irises(blue);
  // The package: one folder per layer, one image in each.
  dovoradad::ZipManager zip;
  std::string name;
  if (!LoadImagePackage(demo, "makeup",
                        {{"shadow/shadow_000.png", &lids}, {"blush/blush_000.png", &cheeks},
                         {"lip/lip_000.png", &lips}, {"iris/iris_000.png", &irises}},
                        zip, name))
    return;
  // In the batch pass's order: merged layers by tag, then LIP, then EYEBALL.
  std::vector<std::unique_ptr<dovoradad::MakeupModule>> layers;
  layers.push_back(MakeupLayer(
      zip, name, "{\"tag\":\"EYE_SHADOW\",\"name\":\"shadow\",\"imagePath\":\"shadow/\",\"strength\":1.0," + Placement(lids) + "}",
      faces));
  layers.push_back(MakeupLayer(
      zip, name, "{\"tag\":\"BLUSH\",\"name\":\"blush\",\"imagePath\":\"blush/\",\"strength\":0.8," + Placement(cheeks) + "}",
      faces));
  layers.push_back(MakeupLayer(zip, name,
                               "{\"tag\":\"LIP\",\"name\":\"lip\",\"imagePath\":\"lip/\",\"useOpenMouth\":true,\"position\":[" +
                                   std::to_string(lips.x0) + "," + std::to_string(lips.y0) + "]}",
                               faces));
  layers.push_back(MakeupLayer(
      zip, name, "{\"tag\":\"EYEBALL_BEAUTY\",\"name\":\"iris\",\"imagePath\":\"iris/\",\"strength\":0.6," + Placement(irises) + "}",
      faces));
  for (const auto& m : layers)
    if (!m) {
      ++demo.failures;
      return;
    }
  const GLuint source = MakeRgbaTexture(W, H, photo.data());
  GLuint targets[3] = {MakeRgbaTexture(W, H, nullptr), MakeRgbaTexture(W, H, nullptr), MakeRgbaTexture(W, H, nullptr)};
  const int faceId = faces.p_face[0].face106.ID;
  uint32_t stamp = 0;
  auto frame = [&](GLuint from, GLuint to) {
    dovoradad::FaceMorphFrame f;
    f.stamp = ++stamp;
    f.source = from;
    f.target = to;
    f.width = W;
    f.height = H;
    f.detection = &faces;
    return f;
  };
  // One pass per layer, each over the previous one's output.
  dovoradad::FaceMorphRenderer single;
  GLuint from = source;
  int next = 0;
  for (const auto& m : layers) {
    demo.Check(single.render(m.get(), faceId, frame(from, targets[next])), "FaceMorphRenderer::render");
    from = targets[next];
    next = 1 - next;
  }
  const std::vector<unsigned char> chained = ReadTexture(from, W, H);
  demo.Write("makeup.png", chained.data(), W, H, 4, W * 4, "makeup look, one pass per layer");

  dovoradad::FaceMorphRenderer batch;
  batch.setBatchMode(1);
  std::vector<dovoradad::FaceMorphBatchEntry> entries;
  for (const auto& m : layers) entries.push_back({m.get(), faceId});
  batch.setBatchInstances(entries);
  demo.Check(batch.renderBatch(frame(source, targets[2])), "FaceMorphRenderer::renderBatch");
  const std::vector<unsigned char> batched = ReadTexture(targets[2], W, H);
  demo.Write("makeup_batch.png", batched.data(), W, H, 4, W * 4, "makeup look, batch pass");

  int worst = 0;
  for (size_t i = 0; i < chained.size(); ++i) worst = std::max(worst, std::abs(int(chained[i]) - int(batched[i])));
  std::printf("makeup: %zu channel values changed by the layer passes, %zu by the batch; "
              "largest difference between them %d/255\n",
              Changed(chained, photo), Changed(batched, photo), worst);
  if (Changed(chained, photo) == 0 || Changed(batched, photo) == 0) ++demo.failures;
  glDeleteTextures(1, &source);
  glDeleteTextures(3, targets);
}

// CIELAB lightness, chroma and hue angle (degrees) of an sRGB pixel.
void LabOf(const unsigned char* rgb, double& lightness, double& chroma, double& hue) {
  double c[3];
  for (int k = 0; k < 3; ++k) {
    const double v = rgb[k] / 255.0;
    c[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  const double x = f((0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047);
  const double y = f(0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]);
  const double z = f((0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883);
  const double a = 500 * (x - y), b = 200 * (y - z);
  lightness = 116 * y - 16;
  chroma = std::hypot(a, b);
  hue = std::atan2(b, a) * 180.0 / M_PI;
}

// Hair by its colour: in shadow (CIELAB lightness up to 55) any coloured
// pixel, lit hair by its more yellow hue (above 80 degrees, where skin here
// stays below 78 even in the shadow at the temples), and near-black hair;
// the grey background has little chroma.
bool HairColour(const unsigned char* rgb) {
  double lightness = 0, chroma = 0, hue = 0;
  LabOf(rgb, lightness, chroma, hue);
  return lightness < 25.0 || (chroma >= 9.0 && (lightness <= 55.0 || hue >= 80.0));
}

// The hair mask of the photograph, `size` x `size` over the whole frame
// (W x H), made without a hair network: inside a box around the head (the
// face's width to either side of it, from the top of the frame down to the
// mouth corners), outside the face (the contour closed by the brows), the
// pixels of hair colour; each mask pixel is the share of such pixels among
// the photograph's pixels it covers, softened by a 3 x 3 mean where it is
// not 0, so the soft edge lies inside the hair and none spills on skin.
std::vector<unsigned char> HairMask(const std::vector<unsigned char>& photo, int W, int H,
                                    const du_zadero_face_t& face, int size) {
  const gx_pointf_t* p = face.face106.points_array;
  const double width = std::hypot(p[32].x - p[0].x, p[32].y - p[0].y);
  const double centre = 0.5 * (p[0].x + p[32].x);
  const double left = centre - width, right = centre + width;
  const double bottom = 0.5 * (p[84].y + p[90].y);
  // The face: contour 0-32, then the brows' upper edges back from right to left.
  std::vector<float> outline;
  for (int k = 0; k <= 32; ++k) outline.insert(outline.end(), {p[k].x, p[k].y});
  for (int k = 42; k >= 33; --k) outline.insert(outline.end(), {p[k].x, p[k].y});
  std::vector<int> ring(outline.size() / 2);
  for (size_t k = 0; k < ring.size(); ++k) ring[k] = static_cast<int>(k);
  std::vector<float> share(static_cast<size_t>(size) * size, 0.0f);
  for (int my = 0; my < size; ++my)
    for (int mx = 0; mx < size; ++mx) {
      const int x0 = mx * W / size, x1 = std::max(x0 + 1, (mx + 1) * W / size);
      const int y0 = my * H / size, y1 = std::max(y0 + 1, (my + 1) * H / size);
      int hair = 0, all = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
          if (x < left || x > right || y > bottom || InsideRing(outline, ring, x + 0.5, y + 0.5))
            continue;
          hair += HairColour(&photo[(static_cast<size_t>(y) * W + x) * 4]);
        }
      share[static_cast<size_t>(my) * size + mx] = static_cast<float>(hair) / all;
    }
  std::vector<unsigned char> mask(share.size());
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float sum = 0.0f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          sum += share[static_cast<size_t>(std::clamp(y + dy, 0, size - 1)) * size +
                       std::clamp(x + dx, 0, size - 1)];
      const size_t i = static_cast<size_t>(y) * size + x;
      mask[i] = share[i] > 0.0f ? static_cast<unsigned char>(std::lround(std::min(sum / 9, share[i]) * 255)) : 0;
    }
  return mask;
}

void TryOnDemo(Demo& demo, const std::vector<unsigned char>& photo, int W, int H,
               du_zadero_human_action_t& faces, const Look& look) {
  // The package: white masks whose alpha is the region, as try-on parts use.
  const unsigned char white[3] = {255, 255, 255};
  const LayerImage lips = look.lips(white), cheeks = look.cheeks(white, 1.0);
  dovoradad::ZipManager zip;
  std::string name;
  if (!LoadImagePackage(demo, "look", {{"lip/m_000.png", &lips}, {"blush/b_000.png", &cheeks}}, zip, name))
    return;

  using dovoradad::ar::effect::GXInsideTryOnModule;
  auto part = [&](const std::string& text) {
    auto module = std::make_unique<GXInsideTryOnModule>(&zip, nullptr, "look");
    module->setPackageName("look");
    if (module->parseJson(Json::parse(text), "1.0") != 0) std::fprintf(stderr, "try-on part refused: %s\n", text.c_str());
    module->updateInstances(&faces);
    return module;
  };
  std::vector<std::unique_ptr<GXInsideTryOnModule>> parts;
  parts.push_back(part("{\"tag\":\"lipstick\",\"name\":\"l\",\"imagePath\":\"lip\",\"color\":[200,25,70],"
                       "\"strength\":0.6," + Placement(lips) + "}"));
  parts.push_back(part("{\"tag\":\"blush\",\"name\":\"b\",\"imagePath\":\"blush\",\"color\":[240,100,120],"
                       "\"strength\":0.35," + Placement(cheeks) + "}"));
  parts.push_back(part("{\"tag\":\"haircolor\",\"name\":\"h\",\"color\":[150,40,110],\"strength\":0.8,"
                       "\"midtone\":0.5,\"highlight\":0.5}"));

  // The hair mask: the segment record for the brightness measurement and
  // the same picture as a texture for the passes.
  constexpr int kMask = 256;
  std::vector<unsigned char> mask = HairMask(photo, W, H, faces.p_face[0], kMask);
  gx_image_t segment{mask.data(), GX_PIX_FMT_GRAY8, kMask, kMask, kMask, 0.0};
  gx_segment_entry_t hair{};
  hair.p_segment = &segment;
  gx_segment_set_t segments{};
  segments.p_hair = &hair;
  faces.p_segments = &segments;
  std::vector<unsigned char> maskRgba(static_cast<size_t>(kMask) * kMask * 4);
  for (size_t i = 0; i < mask.size(); ++i) std::fill_n(&maskRgba[4 * i], 4, mask[i]);
  const GLuint maskTexture = MakeRgbaTexture(kMask, kMask, maskRgba.data());

  dovoradad::TryOnRenderer renderer;
  renderer.setHairMaskTexture(maskTexture);
  GLuint textures[2] = {MakeRgbaTexture(W, H, photo.data()), MakeRgbaTexture(W, H, nullptr)};
  int current = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    dovoradad::GXTryOnRenderInstance instance(parts[k].get(), &renderer);
    // Hair colour has one state, under target 0; the others follow the face.
    instance.setTargetId(k == 2 ? 0 : faces.p_face[0].face106.ID);
    dovoradad::ar::effect::GXRenderFrameContext context;
    context.inputTexture = textures[current];
    context.outputTexture = textures[1 - current];
    context.width = W;
    context.height = H;
    context.frameIndex = 1;
    context.detection = &faces;
    demo.Check(instance.render(context), "GXTryOnRenderInstance::render");
    current = 1 - current;
  }
  const std::vector<unsigned char> out = ReadTexture(textures[current], W, H);
  demo.Write("tryon.png", out.data(), W, H, 4, W * 4, "try-on lipstick, blush and hair colour");
  std::printf("try-on: %zu channel values changed\n", Changed(out, photo));
  if (Changed(out, photo) == 0) ++demo.failures;
  faces.p_segments = nullptr;
  glDeleteTextures(2, textures);
  glDeleteTextures(1, &maskTexture);
}

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  int W = 0, H = 0;
  std::vector<unsigned char> photo;
  DemoFace face;
  Look look;
  if (!StartFaceDemo(argc, argv, demo, photo, W, H, face)) return 1;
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
  TryOnDemo(demo, photo, W, H, faces, look);
  return demo.failures == 0 ? 0 : 1;
}
