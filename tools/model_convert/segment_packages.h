// The open person-segmentation network ("selfie", 256 x 256 RGB in [0, 1],
// one sigmoid map of the person) turned into a figure-segmentation package:
// the network answers the background's score, the negated logits of the
// person (the segmentation engine composes a probability from a score, and
// the figure kind inverts the background probability into the person
// mask), takes B, G, R planes, and the package's
// parameters tell the segmentation engine to stretch the frame to 256 x 256
// and scale bytes by 1/255.
#pragma once

#include <map>
#include <string>

#include "graph_convert.h"

namespace model_convert {

constexpr int kFigureSide = 256;
// The package's output: the background's score (logit), -figure_logit.
constexpr const char* kBackgroundScore = "background_score";

struct SegmentModels {
  std::string json, weights;  // selfie.json / selfie.bin
};

// Reads the members from the folder of the npm package's models.
SegmentModels LoadSegmentModels(const std::string& folder);

// Outputs "figure_logit" (the graph's last logits) and kBackgroundScore
// (the negated logits: its sigmoid is 1 - the graph's answer).
ConvertedNet ConvertFigureNet(const SegmentModels& models);

// Package bytes keyed by file name: "figure_segment.model".
std::map<std::string, std::string> WriteSegmentPackages(const SegmentModels& models);

}  // namespace model_convert
