// A network model the tests script: each Run hands the input blob and the
// call index to a function that returns the named output blobs.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "model_package.h"

namespace seg_test {

constexpr int kScriptedBackend = 57;

using Script = std::function<std::map<std::string, protector::ShadowBlob>(
    const protector::ShadowBlob& input, int call)>;

// The script every scripted network created from now on runs.
void SetScript(Script script);
// Registers the scripted network under kScriptedBackend (once).
void RegisterScriptedNetwork();

// A float blob {n, c, h, w} filled by f(n, c, y, x).
protector::ShadowBlob MakeBlob(int n, int c, int h, int w,
                               const std::function<float(int, int, int, int)>& f);

// A package with the network entry "cnn" (and "crop_model" when asked) and
// the JSON documents "param" (and "crop_param" when not empty); its networks
// are scripted.
struct Package {
  std::string bytes;
  ModelPackage package;
};
std::unique_ptr<Package> MakePackage(const std::string& param, const std::string& crop_param = "",
                                     bool crop_model = false,
                                     const std::string& name = "M_Segment_Test");

}  // namespace seg_test
