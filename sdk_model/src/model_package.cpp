/*
 * Opens a tar archive as a package and turns the entries named in its meta message into model
 * objects. Both LoadFrom calls end in Load, which reads the members and then the meta message;
 * until that has succeeded once, queries give empty or zero results and no model is created.
 * Lookups go from an entry name through the meta message to the members. Nested packages are
 * loaded the same way from a member of this one, and GetSubPackage keeps those it opens.
 */
#include "model_package.h"

#include <cstdio>

#include "caffe_model_registry.h"
#include "model/gx_model.pb.h"
#include "parse_member.h"

namespace {

const char kMetaMember[] = "meta.conf.bin";

// The first entry of that name wins if there are duplicates. The pointer leads into meta and lives
// no longer than it.
const gx_model::ModelFile* FindMetaEntry(const gx_model::ModelMeta* meta, const std::string& name) {
  if (meta == nullptr) return nullptr;
  for (const gx_model::ModelFile& entry : meta->model_file()) {
    if (entry.name() == name) return &entry;
  }
  return nullptr;
}

// The package layer has no logger: its facts reach the caller as codes and
// as lines on standard error, like the other model layers' reasons.
void ReportCut(const std::string& package, const protector::TarCut& cut) {
  // No member name means that the header itself did not fit.
  const std::string what = cut.member.empty() ? "a member's header" : "member \"" + cut.member + "\"";
  std::fprintf(stderr,
               "[sdk_model] model package %s is cut short: %s at byte %llu needs %llu bytes, "
               "%llu are left (an incomplete copy?)\n",
               package.empty() ? "(buffer)" : package.c_str(), what.c_str(),
               static_cast<unsigned long long>(cut.offset), static_cast<unsigned long long>(cut.needed),
               static_cast<unsigned long long>(cut.left));
}

}  // namespace

ModelPackage::ModelPackage() = default;
ModelPackage::~ModelPackage() = default;

int ModelPackage::LoadFromFile(const char* path) {
  if (path == nullptr) return protector::kResourceEmptyRange;
  return Load(std::make_shared<protector::FileModelResource>(path));
}

int ModelPackage::LoadFromMemory(const unsigned char* begin, const unsigned char* end) {
  if (begin == nullptr || end == nullptr) return protector::kResourceEmptyRange;
  // The range is only read; the resource interface is shared with owned buffers.
  return Load(std::make_shared<protector::MemoryModelResource>(const_cast<unsigned char*>(begin),
                                                               const_cast<unsigned char*>(end)));
}

int ModelPackage::Load(protector::ResourcePtr resource) {
  if (resource == nullptr) return protector::kResourceEmptyRange;
  if (resource->Kind() != protector::kResourceProbing) {
    // Copied before the resource is moved into its wrapper.
    const std::string name = resource->name();
    resource = std::make_shared<protector::GenerateModelResource>(name, std::move(resource));
  }
  const int code = resource->ErrorCode();
  // A resource that failed to open leaves the package as it was; past this point root_ and
  // entries_ are replaced.
  if (code != 0) return code;
  root_ = resource;
  protector::TarCut cut;
  entries_.reset(new protector::EntryList(protector::read_tar_entries(root_, &cut)));
  if (cut.cut) {
    ReportCut(root_->name(), cut);
    return kPackageCutShort;
  }
  protector::EntryPtr member = protector::find_entry(*entries_, kMetaMember);
  // A missing member, an unreadable one and a failed parse share one code, which also equals
  // kPackageCutShort in value: the line on standard error is what marks a cut archive.
  if (member == nullptr || member->ErrorCode() != 0) return kPackageNoMeta;
  std::unique_ptr<gx_model::ModelMeta> meta(new gx_model::ModelMeta());
  if (!protector::ParseMessage(*member, meta.get())) {
    return kPackageNoMeta;
  }
  // Set last, so that after a failed first load meta_ is still null and name lookups find nothing.
  meta_ = std::move(meta);
  return 0;
}

std::string ModelPackage::GetName() const { return meta_ != nullptr ? meta_->name() : std::string(); }
// 0 also stands for a package not loaded, so the number alone cannot tell the two apart.
int ModelPackage::GetMajorVersion() const { return meta_ != nullptr ? meta_->version().major() : 0; }
int ModelPackage::GetMinorVersion() const { return meta_ != nullptr ? meta_->version().minor() : 0; }
int ModelPackage::GetPatchVersion() const { return meta_ != nullptr ? meta_->version().patch() : 0; }

std::string ModelPackage::GetTrainDate() const {
  return meta_ != nullptr ? meta_->version().train_date() : std::string();
}

std::vector<std::string> ModelPackage::GetEntryNames() const {
  std::vector<std::string> names;
  if (meta_ == nullptr) return names;
  for (const gx_model::ModelFile& entry : meta_->model_file()) names.push_back(entry.name());
  return names;
}

std::vector<std::string> ModelPackage::GetEntryNamesOfType(int type) const {
  std::vector<std::string> names;
  if (meta_ == nullptr) return names;
  for (const gx_model::ModelFile& entry : meta_->model_file()) {
    if (entry.type() == type) names.push_back(entry.name());
  }
  return names;
}

NetOptions ModelPackage::GetNetOptions(const std::string& entry) const {
  std::string name = entry;
  // An empty name means the first entry here, but all entries in SetNetOptions.
  if (name.empty() && meta_ != nullptr && meta_->model_file_size() > 0) {
    name = meta_->model_file(0).name();
  }
  const auto it = net_options_.find(name);
  return it != net_options_.end() ? it->second : NetOptions{};
}

int ModelPackage::SetNetOptions(const std::string& entry, const NetOptions& options) {
  if (entry.empty()) {
    // Without a meta message there are no names, so nothing is stored and the result is still 0.
    for (const std::string& name : GetEntryNames()) net_options_[name] = options;
    return 0;
  }
  if (FindMetaEntry(meta_.get(), entry) == nullptr) return -1;
  // CreateNetworkModel looks the options up when it builds a model, so they must be set before
  // that.
  net_options_[entry] = options;
  return 0;
}

protector::Model* ModelPackage::GetModel(const std::string& name) {
  const gx_model::ModelFile* entry = FindMetaEntry(meta_.get(), name);
  if (entry == nullptr || entries_ == nullptr) return nullptr;
  switch (entry->type()) {
    case gx_model::Caffe:
      return CreateNetworkModel(name);
    case gx_model::PCA: {
      std::unique_ptr<protector::PCAModel> model(new protector::PCAModel(*entry));
      // Ownership passes to the caller after a successful load; otherwise the unique_ptr frees the
      // model.
      return model->Load(*entries_, name) ? model.release() : nullptr;
    }
    case gx_model::SVM: {
      std::unique_ptr<protector::SVMModel> model(new protector::SVMModel(*entry));
      return model->Load(*entries_, name) ? model.release() : nullptr;
    }
    case gx_model::Normalize: {
      std::unique_ptr<protector::NormModel> model(new protector::NormModel(*entry));
      return model->Load() ? model.release() : nullptr;
    }
    // Custom entries land here too; ReadCustomModelFiles hands out their files instead.
    default:
      return nullptr;
  }
}

protector::CaffeModel* ModelPackage::CreateNetworkModel(const std::string& name) {
  // The type is not tested here: GetModel and CreateNetworkModels pass names of Caffe entries.
  const gx_model::ModelFile* entry = FindMetaEntry(meta_.get(), name);
  if (entry == nullptr || entries_ == nullptr) return nullptr;
  const NetOptions options = GetNetOptions(name);
  // Only the low 32 bits of the backend id select a creator.
  std::unique_ptr<protector::CaffeModel> model(
      CaffeModelRegistry::Instance().Create(static_cast<int>(static_cast<uint32_t>(options.backend_id))));
  if (model == nullptr) return nullptr;
  model->SetModelFile(*entry);
  model->set_name(GetName());
  // Init gets the backend id uncut, unlike the creator lookup above.
  if (!model->Init(*entries_, name, options.backend_id, options.config)) return nullptr;
  return model.release();
}

std::vector<protector::CaffeModel*> ModelPackage::CreateNetworkModels() {
  std::vector<protector::CaffeModel*> models;
  for (const std::string& name : GetEntryNamesOfType(gx_model::Caffe)) {
    protector::CaffeModel* model = CreateNetworkModel(name);
    // Failed entries are left out, so positions need not match those of GetEntryNamesOfType.
    if (model != nullptr) models.push_back(model);
  }
  return models;
}

bool ModelPackage::ReadCustomModelFiles(const std::string& name, FileReader reader, void* user) {
  if (meta_ == nullptr || entries_ == nullptr || reader == nullptr) return false;
  for (const gx_model::ModelFile& entry : meta_->model_file()) {
    if (entry.name() != name || entry.type() != gx_model::Custom) continue;
    for (const std::string& file : entry.file()) {
      protector::EntryPtr member = protector::find_entry(*entries_, file);
      if (member == nullptr || member->ErrorCode() != 0) return false;
      // The member may have been read before, which leaves its position elsewhere.
      member->Seek(0);
      protector::ModelResourceStream buffer(member.get(), 256);
      // Buffer and stream live for one call, so the reader must not keep them.
      std::istream in(&buffer);
      // Files handed out before a refusal or a missing member stay handed out, although the result
      // is false.
      if (!reader(file.c_str(), in, user)) return false;
    }
    // An entry without files counts as read.
    return true;
  }
  return false;
}

int ModelPackage::OpenSubPackage(const std::string& member_name, bool copy, ModelPackage** out) {
  if (out == nullptr) return protector::kResourceEmptyRange;
  if (entries_ == nullptr) return kPackageNoMember;
  protector::EntryPtr member = protector::find_entry(*entries_, member_name);
  if (member == nullptr) return kPackageNoMember;
  const int code = member->ErrorCode();
  if (code != 0) return code;
  protector::ResourcePtr source = member;
  // With a copy the nested package owns its bytes; without, it reads through this package's member
  // and depends on the bytes behind it.
  if (copy) {
    int error = 0;
    source = protector::get_copy(*member, error);
    if (source == nullptr) return error;
    if (source->ErrorCode() != 0) return source->ErrorCode();
  }
  std::unique_ptr<ModelPackage> package(new ModelPackage());
  const int result = package->Load(std::move(source));
  // On failure *out is untouched and the unique_ptr frees the half-loaded package.
  if (result != 0) return result;
  *out = package.release();
  return 0;
}

int ModelPackage::GetSubPackage(const std::string& member, ModelPackage** out) {
  if (out == nullptr) return protector::kResourceEmptyRange;
  const auto it = nested_.find(member);
  if (it != nested_.end()) {
    *out = it->second.get();
    return 0;
  }
  ModelPackage* package = nullptr;
  const int code = OpenSubPackage(member, false, &package);
  // Failures are not remembered, so a later call tries again.
  if (code != 0) return code;
  // The map owns the package; later calls for this member get the same pointer, which callers must
  // not delete.
  nested_[member].reset(package);
  *out = package;
  return 0;
}

std::vector<ModelEntryInfo> ModelPackage::GetEntryInfos() const {
  std::vector<ModelEntryInfo> infos;
  if (meta_ == nullptr) return infos;
  for (const gx_model::ModelFile& entry : meta_->model_file()) {
    ModelEntryInfo info;
    info.name = entry.name();
    info.files.assign(entry.file().begin(), entry.file().end());
    // For an entry without this message protobuf returns the default one, giving empty lists.
    const gx_model::CaffeParam& param = entry.caffe_param();
    info.input_blobs.assign(param.input_blob().begin(), param.input_blob().end());
    info.output_blobs.assign(param.output_blob().begin(), param.output_blob().end());
    info.model_format = param.model_format();
    info.comment = param.comment();
    infos.push_back(std::move(info));
  }
  return infos;
}
