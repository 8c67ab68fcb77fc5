// Reading the hand packages: the JSON settings of the custom entry
// "parameters" and the networks. A number key counts only when its value is
// a JSON number; integers truncate toward zero, saturating.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "caffe_model.h"

class ModelPackage;

namespace handsdk {

// The document of the custom entry; false when the entry cannot be read or
// a file of it does not parse (an entry without files gives an empty
// document).
bool ReadParametersDocument(ModelPackage* package, const std::string& entry,
                            nlohmann::json* doc);

// Set *out only for a JSON number under key.
void ReadIntKey(const nlohmann::json& doc, const char* key, int* out);
void ReadFloatKey(const nlohmann::json& doc, const char* key, float* out);

// "inputimage_format" as a cv_pixel_format; BGR888 for a missing key, a
// value that is not a string or an unknown name.
int ReadInputImageFormat(const nlohmann::json& doc);

// The network entry as a network model; null when the package has no such
// entry or it is not a network.
std::unique_ptr<protector::CaffeModel> LoadNetworkEntry(ModelPackage* package,
                                                        const std::string& entry);

}  // namespace handsdk
