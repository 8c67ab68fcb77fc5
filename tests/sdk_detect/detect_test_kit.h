// Shared pieces of the detector tests: images over test-owned bytes, package
// handles with every network routed to the scripted model, and the one
// detector configuration most tests start from.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "DetectionHunter.h"
#include "cv_common_detection.h"
#include "model_package.h"
#include "scripted_network.h"

namespace detect_test {

using nlohmann::json;

// A record over bytes the caller keeps alive; stride 0 means packed rows.
cv_image_t ImageOver(std::vector<uint8_t>& bytes, int w, int h, int format, int stride = 0);

// The bundled photograph, w x h, BGR888 packed.
std::vector<uint8_t> PhotoBgr(int w, int h);

// An opened package from bytes; its network entries go to the scripted model.
class Package {
 public:
  Package(const std::string& name, const std::vector<std::pair<std::string, std::string>>& customs,
          const std::vector<std::string>& networks);
  ModelPackage* get() { return &package_; }
  cv_common_model_t handle() { return &package_; }

 private:
  std::string bytes_;
  ModelPackage package_;
};

// Single-group proposal network "rpn" with one 16 x 16 anchor at stride 8,
// BGR input, one "default" scale [64, 64].
json BaseConfig();

// Proposal outputs for one anchor over an h x w grid: zero deltas, score
// background everywhere except `peak` at (row, col).
std::vector<dz_test::ScriptedBlob> SingleGroupOutputs(int h, int w, int row, int col, float peak);

using Hunter = vizov::detection::DetectorHunter<cv_detection_result_t>;

// Detector over a package with "parameters" = config and the listed networks;
// null when Init refuses.
std::unique_ptr<Hunter> MakeHunter(const json& config, const std::vector<std::string>& networks,
                                   std::vector<std::pair<std::string, std::string>> extra = {});

class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dz_test::RegisterScriptedNetwork();
    dz_test::ScriptBook::Instance().Clear();
  }
  void TearDown() override { dz_test::ScriptBook::Instance().Clear(); }
  dz_test::NetworkScript& Script(const std::string& entry) {
    return dz_test::ScriptBook::Instance()[entry];
  }
};

}  // namespace detect_test
