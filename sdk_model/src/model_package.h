// An opened model package: its root resource, its tar members, its meta
// message and its nested packages; turns named entries into model objects.
// One thread at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "caffe_model.h"
#include "model_objects.h"
#include "model_resource.h"

namespace gx_model {
class ModelMeta;
}

// Codes of the package layer beyond the resource codes.
constexpr int kPackageNoMeta = -8;
// A member or header runs past the archive's end (a copy stopped part-way):
// the invalid-file-format code callers get for any unreadable package.
constexpr int kPackageCutShort = -8;
constexpr int kPackageNoMember = -26;

struct ModelEntryInfo {
  std::string name;
  std::vector<std::string> files;
  std::vector<std::string> input_blobs;
  std::vector<std::string> output_blobs;
  int model_format = 0;
  std::string comment;
};

class ModelPackage {
 public:
  using FileReader = bool (*)(const char* file_name, std::istream& in, void* user);

  ModelPackage();
  ~ModelPackage();
  ModelPackage(const ModelPackage&) = delete;
  ModelPackage& operator=(const ModelPackage&) = delete;

  int LoadFromFile(const char* path);
  // The bytes are viewed, not copied: they must outlive the package, its
  // entries and its nested packages.
  int LoadFromMemory(const unsigned char* begin, const unsigned char* end);
  int Load(protector::ResourcePtr resource);

  std::string GetName() const;
  int GetMajorVersion() const;
  int GetMinorVersion() const;
  int GetPatchVersion() const;
  std::string GetTrainDate() const;
  std::vector<std::string> GetEntryNames() const;
  std::vector<std::string> GetEntryNamesOfType(int type) const;

  NetOptions GetNetOptions(const std::string& entry) const;
  int SetNetOptions(const std::string& entry, const NetOptions& options);

  // New model owned by the caller, or null.
  protector::Model* GetModel(const std::string& name);
  protector::CaffeModel* CreateNetworkModel(const std::string& name);
  std::vector<protector::CaffeModel*> CreateNetworkModels();

  bool ReadCustomModelFiles(const std::string& name, FileReader reader, void* user);

  int OpenSubPackage(const std::string& member, bool copy, ModelPackage** out);
  // The nested package stays owned by this package.
  int GetSubPackage(const std::string& member, ModelPackage** out);

  void DumpMeta() const;
  const gx_model::ModelMeta* GetMeta() const { return meta_.get(); }
  const protector::EntryList* GetEntries() const { return entries_.get(); }
  std::vector<ModelEntryInfo> GetEntryInfos() const;

 private:
  std::unique_ptr<gx_model::ModelMeta> meta_;
  std::unique_ptr<protector::EntryList> entries_;
  protector::ResourcePtr root_;
  std::map<std::string, std::unique_ptr<ModelPackage>> nested_;
  std::map<std::string, NetOptions> net_options_;
};
