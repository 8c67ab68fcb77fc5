// Shared pieces of the hand tests: the detector tests' images and scripted
// packages, and the scripted outputs of a hand network.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "detect_test_kit.h"

namespace hand_test {

using detect_test::ImageOver;
using detect_test::PhotoBgr;
using detect_test::ScriptedTest;
using nlohmann::json;

// An opened package named "Hand_test"; its networks go to the scripted model.
class Package : public detect_test::Package {
 public:
  Package(const std::vector<std::pair<std::string, std::string>>& customs,
          const std::vector<std::string>& networks)
      : detect_test::Package("Hand_test", customs, networks) {}
};

// Outputs of the hand network for one run: box and point values (patch
// pixels), a score, and `classes` class values with 0.9 at `label`.
std::vector<dz_test::ScriptedBlob> HandOutputs(std::vector<float> box_and_points, float score,
                                               int label, int classes = 8);

}  // namespace hand_test
