// Labelled stills that composite test sequences paste into their frames
// (crowd_sequences.json, face_cut_sequences.json): each source names a
// picture, the file of its labels and the crop that is pasted.
#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace still_sources {

// The judged points of a face: outer eye corners, nose tip and mouth
// corners, as 106-point and as dlib 68-point indices.
constexpr int kFaceIndex[5] = {52, 61, 46, 84, 90};
constexpr int kDlibIndex[5] = {36, 45, 30, 48, 54};

struct Source {
  cv::Mat rgba;
  cv::Rect crop;
  std::vector<cv::Point2d> points;  // a face's judged points, a hand's tips and wrist
  bool hand = false;
};

// The document's "sources", each picture read from tests/data, opencv-doc or
// libdlib's example faces; empty when a picture or labels file is missing.
std::map<std::string, Source> LoadSources(const nlohmann::json& doc);

}  // namespace still_sources
