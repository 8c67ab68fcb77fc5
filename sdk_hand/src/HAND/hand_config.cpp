/*
 * Fills settings from a package's JSON entry and takes networks out of the package.
 * ReadParametersDocument yields the document that the key readers then work on, and a value they
 * reject leaves the caller's default in place.
 */
#include "hand_config.h"

#include "input_image_format.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"

namespace handsdk {

namespace {

bool ReadOneFile(const char* /*file*/, std::istream& in, void* user) {
  nlohmann::json doc = protector::ParseJsonDocument(in);
  // A failed parse returns before user is touched. Each file that parses replaces the document, so
  // with several files the last one read stays.
  if (doc.is_discarded()) return false;
  *static_cast<nlohmann::json*>(user) = std::move(doc);
  return true;
}

}  // namespace

bool ReadParametersDocument(ModelPackage* package, const std::string& entry,
                            nlohmann::json* doc) {
  *doc = nlohmann::json();
  return package != nullptr && package->ReadCustomModelFiles(entry, ReadOneFile, doc);
}

void ReadIntKey(const nlohmann::json& doc, const char* key, int* out) {
  const nlohmann::json& v = hunter_json::Member(doc, key);
  if (v.is_number()) *out = hunter_json::Int(v);
}

void ReadFloatKey(const nlohmann::json& doc, const char* key, float* out) {
  const nlohmann::json& v = hunter_json::Member(doc, key);
  if (v.is_number()) *out = hunter_json::Float(v);
}

int ReadInputImageFormat(const nlohmann::json& doc) {
  int format = 5;
  const nlohmann::json& v = hunter_json::Member(doc, "inputimage_format");
  if (v.is_string()) parse_input_image_format(v.get<std::string>(), &format);
  return format;
}

std::unique_ptr<protector::CaffeModel> LoadNetworkEntry(ModelPackage* package,
                                                        const std::string& entry) {
  if (package == nullptr) return nullptr;
  std::unique_ptr<protector::Model> model(package->GetModel(entry));
  // The cast is checked while model still owns the object, so an entry of another kind is deleted
  // on return. Ownership moves only after the cast succeeds.
  auto* network = dynamic_cast<protector::CaffeModel*>(model.get());
  if (network == nullptr) return nullptr;
  model.release();
  return std::unique_ptr<protector::CaffeModel>(network);
}

}  // namespace handsdk
