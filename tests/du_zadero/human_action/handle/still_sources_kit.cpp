/*
 * Turns the "sources" entries of a sequence document into pictures with their judged points,
 * looked up in each entry's labels file. Points stay as labelled: the crop's origin is not
 * subtracted from them.
 */
#include "still_sources_kit.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>

namespace still_sources {

using nlohmann::json;

namespace {

cv::Point2d At(const json& xy) { return {xy[0].get<double>(), xy[1].get<double>()}; }

}  // namespace

std::map<std::string, Source> LoadSources(const json& doc) {
  std::map<std::string, Source> out;
  for (const auto& [name, s] : doc["sources"].items()) {
    const std::string from = s["from"], file = s["file"];
    const std::string dir = from == "tests/data"   ? std::string(DZ_TEST_DATA_DIR) + "/"
                            : from == "opencv-doc" ? "/usr/share/doc/opencv-doc/opencv4/html/"
                                                   : "/usr/share/doc/libdlib19.1/examples/faces/";
    const cv::Mat bgr = cv::imread(dir + file, cv::IMREAD_COLOR);
    std::ifstream labels_file(std::string(DZ_TEST_DATA_DIR) + "/" + s["labels"].get<std::string>());
    // With exceptions off, a missing or malformed file gives a discarded value, which the
    // is_object test below catches.
    const json labels = json::parse(labels_file, nullptr, false);
    // One unreadable source discards those already loaded too.
    if (bgr.empty() || !labels.is_object()) return {};
    Source src;
    cv::cvtColor(bgr, src.rgba, cv::COLOR_BGR2RGBA);
    src.crop = cv::Rect(s["crop"][0], s["crop"][1], s["crop"][2], s["crop"][3]);
    if (s.contains("face")) {
      const json& points = labels["faces"][s["face"].get<int>()]["points68"];
      // The order pairs with kFaceIndex: points[2] is dlib 30, 106-point 46.
      for (const int i : kDlibIndex) src.points.push_back(At(points[i]));
    } else {
      src.hand = true;
      for (const json& picture : labels["pictures"]) {
        if (picture["name"] != s["picture"]) continue;
        for (const json& tip : picture["tips"]) src.points.push_back(At(tip));
        // The wrist follows the tips, so it is last.
        src.points.push_back(At(picture["wrist"]));
      }
    }
    out[name] = src;
  }
  return out;
}

}  // namespace still_sources
