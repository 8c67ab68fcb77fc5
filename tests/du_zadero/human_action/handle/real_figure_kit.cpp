// Pictures, regions and frames of the figure-mask tests.
#include "real_figure_kit.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdlib>
#include <fstream>

#include "du_zadero_color_convert.h"
#include "camera_event_kit.h"
#include "face_reference.h"

namespace real_figure_kit {
namespace {

const char* const kOpencvDocData = "/usr/share/doc/opencv-doc/examples/data";

// The picture as the labels describe it: cut to "crop", then scaled to
// "size".
cv::Mat Shape(const nlohmann::json& j, cv::Mat m) {
  // A source that could not be read stays empty here, because cropping or resizing an empty Mat
  // would throw.
  if (m.empty()) return m;
  if (j.contains("crop")) {
    const nlohmann::json& c = j["crop"];
    // The crop is x, y, width and height, unlike the corner pairs of the region records.
    m = m(cv::Rect(c[0], c[1], c[2], c[3])).clone();
  }
  if (j.contains("size")) cv::resize(m, m, cv::Size(j["size"][0], j["size"][1]), 0, 0, cv::INTER_AREA);
  return m;
}

}  // namespace

std::vector<Rect> Rects(const nlohmann::json& list) {
  std::vector<Rect> out;
  for (const nlohmann::json& r : list)
    out.push_back({r["what"], r["rect"][0], r["rect"][1], r["rect"][2], r["rect"][3]});
  return out;
}

cv::Mat LoadSource(const nlohmann::json& s, int lead, std::vector<cv::Mat>* lead_frames) {
  const std::string kind = s["kind"], file = s["file"];
  if (kind != "video") {
    const std::string path = kind == "dlib" ? model_convert::DlibExamplePhoto(file)
                                            : std::string(kOpencvDocData) + "/" + file;
    // An unreadable file gives an empty Mat instead of an exception.
    return cv::imread(path, cv::IMREAD_COLOR);
  }
  const std::string dir = s.value("dir", "") == "opencv_doc" ? kOpencvDocData : camera_events::VideoDir();
  cv::VideoCapture video(dir + "/" + file);
  const int frame = s["frame"];
  cv::Mat m, out;
  // Frames are read in order from the first rather than by seeking. With frame 30 and lead 5,
  // frames 25 to 29 go to lead_frames and frame 30 is returned; a video that ends sooner returns
  // an empty Mat. Each kept frame is cloned because the next read may reuse m's buffer.
  for (int i = 0; i <= frame && video.read(m); ++i) {
    if (i == frame) out = m.clone();
    else if (lead_frames != nullptr && i >= frame - lead) lead_frames->push_back(m.clone());
  }
  return out;
}

std::vector<Picture> LoadPictures() {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/figure_mask_regions.json");
  // With exceptions off, a missing or malformed file parses to a discarded value, which the object
  // check below turns into an empty list.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  std::vector<Picture> out;
  if (!doc.is_object()) return out;
  for (const nlohmann::json& j : doc["pictures"]) {
    Picture p;
    p.name = j["name"];
    p.figure = Rects(j["figure"]);
    p.background = Rects(j["background"]);
    std::vector<cv::Mat> lead;
    // LoadSource fills `lead` during this call, so the loop over it must come after. Lead frames
    // get the same crop and size as the picture, which keeps the regions valid on them.
    p.bgr = Shape(j, LoadSource(j["source"], j.value("lead_in", 0), &lead));
    for (const cv::Mat& m : lead) p.lead.push_back(Shape(j, m));
    out.push_back(std::move(p));
  }
  return out;
}

bool MakeFrame(const cv::Mat& bgr, int format, Frame* f) {
  const int w = bgr.cols, h = bgr.rows;
  // The conversion and the plain copy below take the pixels as one run without row gaps, so a view
  // into a larger picture is packed first.
  const cv::Mat packed = bgr.isContinuous() ? bgr : bgr.clone();
  struct Row {
    int format, type, bpp;
  };
  // The table is indexed by the format value itself, so its rows must stay in the order of those
  // values, and a caller may pass only a format listed here.
  static const Row kRows[] = {
      {GX_PIX_FMT_GRAY8, GX_BGR_GRAY, 1},         {GX_PIX_FMT_YUV420P, GX_BGR_YUV420P, 1},
      {GX_PIX_FMT_NV12, GX_BGR_NV12, 1},          {GX_PIX_FMT_NV21, GX_BGR_NV21, 1},
      {GX_PIX_FMT_BGRA8888, GX_BGR_BGRA, 4},      {GX_PIX_FMT_BGR888, -1, 3},
      {GX_PIX_FMT_RGBA8888, GX_BGR_RGBA, 4},      {GX_PIX_FMT_RGB888, GX_BGR_RGB, 3},
  };
  const Row& row = kRows[format];
  // The factor is 3/2 for the formats with subsampled chroma and 2/2 for the rest: a 4 x 4 NV12
  // frame takes 24 bytes, a BGRA one 64.
  const bool planar = format >= GX_PIX_FMT_YUV420P && format <= GX_PIX_FMT_NV21;
  *f = {std::vector<unsigned char>(static_cast<size_t>(w) * h * row.bpp * (planar ? 3 : 2) / 2), format, w, h,
        w * row.bpp};
  // A type of -1 marks the format that already matches the source, so its bytes are copied
  // unconverted.
  if (row.type < 0) {
    f->bytes.assign(packed.data, packed.data + static_cast<size_t>(w) * h * 3);
    return true;
  }
  // BGR -> BGRA, and RGB -> BGRA read as BGR -> RGBA.
  return du_zadero_color_convert(packed.data, f->bytes.data(), w, h, row.type) == 0;
}

}  // namespace real_figure_kit
