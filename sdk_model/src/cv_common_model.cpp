// C entries of model packages. No exception leaves them: each is caught,
// logged and turned into the entry's failure code.
#include "cv_common_model.h"

#include <array>
#include <cstdio>
#include <functional>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "json_params.h"
#include "model_package.h"

namespace {

constexpr int kMissingArgument = -1;
constexpr int kNullHandle = -2;
constexpr int kSettingsNotFound = -8;

ModelPackage* AsPackage(cv_common_model_t handle) { return static_cast<ModelPackage*>(handle); }

template <typename R, typename Body>
R Guarded(const char* entry, R failure, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[sdk_common] %s: %s\n", entry, e.what());
  } catch (...) {
    std::fprintf(stderr, "[sdk_common] %s: unknown exception\n", entry);
  }
  return failure;
}

int LoadWith(cv_common_model_t* out, const std::function<int(ModelPackage&)>& load) {
  *out = nullptr;
  std::unique_ptr<ModelPackage> package(new ModelPackage());
  const int code = load(*package);
  if (code != 0) return code;
  *out = package.release();
  return 0;
}

// The entry's model when it is of the kind the caller reads it as.
template <typename Kind>
std::unique_ptr<Kind> ModelOfKind(ModelPackage* package, const char* entry) {
  std::unique_ptr<protector::Model> model(package->GetModel(entry));
  Kind* kind = dynamic_cast<Kind*>(model.get());
  if (kind == nullptr) return nullptr;
  model.release();
  return std::unique_ptr<Kind>(kind);
}

struct ClassTableRead {
  std::vector<cv_common_model_class_t> table;
  int count = -1;
};

bool ReadClassFile(const char*, std::istream& in, void* user) {
  auto* read = static_cast<ClassTableRead*>(user);
  std::vector<cv_common_model_class_t> table;
  if (!protector::ReadClassTable(in, &table)) return false;
  read->table.swap(table);
  read->count = static_cast<int>(read->table.size());
  return true;
}

struct CustomNumberRead {
  std::string key;
  float value = -1.0f;
};

bool ReadNumberFile(const char*, std::istream& in, void* user) {
  auto* read = static_cast<CustomNumberRead*>(user);
  return protector::ReadCustomNumber(in, read->key, &read->value);
}

void CopyText(const std::string& text, char* buffer) {
  const size_t n = text.size() < 255 ? text.size() : 255;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

extern "C" {

int cv_common_model_load(const char* path, cv_common_model_t* out) {
  if (path == nullptr || out == nullptr) return kMissingArgument;
  *out = nullptr;
  return Guarded("cv_common_model_load", kSettingsNotFound, [&] {
    return LoadWith(out, [&](ModelPackage& p) { return p.LoadFromFile(path); });
  });
}

int cv_common_model_load_from_memory(const unsigned char* begin, const unsigned char* end,
                                     cv_common_model_t* out) {
  if (begin == nullptr || end == nullptr || out == nullptr) return kMissingArgument;
  *out = nullptr;
  return Guarded("cv_common_model_load_from_memory", kSettingsNotFound, [&] {
    return LoadWith(out, [&](ModelPackage& p) { return p.LoadFromMemory(begin, end); });
  });
}

void cv_common_model_destroy(cv_common_model_t handle) { delete AsPackage(handle); }

void cv_common_model_get_name(cv_common_model_t handle, char* name) {
  if (handle == nullptr || name == nullptr) return;
  Guarded("cv_common_model_get_name", 0, [&] {
    CopyText(AsPackage(handle)->GetName(), name);
    return 0;
  });
}

void cv_common_model_get_version(cv_common_model_t handle, char* version) {
  if (handle == nullptr || version == nullptr) return;
  const ModelPackage* p = AsPackage(handle);
  std::snprintf(version, 256, "%d.%d.%d", p->GetMajorVersion(), p->GetMinorVersion(),
                p->GetPatchVersion());
}

int cv_common_model_get_entry_names(cv_common_model_t handle, char*** names, int* count) {
  if (handle == nullptr || names == nullptr || count == nullptr) return kMissingArgument;
  return Guarded("cv_common_model_get_entry_names", kMissingArgument, [&] {
    const std::vector<std::string> list = AsPackage(handle)->GetEntryNames();
    char** array = new char*[list.size() > 0 ? list.size() : 1]();
    for (size_t i = 0; i < list.size(); ++i) {
      array[i] = new char[list[i].size() + 1];
      std::memcpy(array[i], list[i].c_str(), list[i].size() + 1);
    }
    *names = array;
    *count = static_cast<int>(list.size());
    return 0;
  });
}

void cv_common_model_release_entry_names(char** names, int count) {
  if (names == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] names[i];
  delete[] names;
}

int cv_common_model_get_net_options(cv_common_model_t handle, const char* entry, NetOptions* out) {
  if (handle == nullptr || entry == nullptr || out == nullptr) return kMissingArgument;
  return Guarded("cv_common_model_get_net_options", kMissingArgument, [&] {
    *out = AsPackage(handle)->GetNetOptions(entry);
    return 0;
  });
}

int cv_common_model_set_net_options(cv_common_model_t handle, const char* entry,
                                    int64_t backend_id, EngineConfig* config) {
  if (handle == nullptr) return kMissingArgument;
  return Guarded("cv_common_model_set_net_options", kMissingArgument, [&] {
    return AsPackage(handle)->SetNetOptions(entry != nullptr ? entry : "",
                                            NetOptions{backend_id, config});
  });
}

int cv_common_model_get_sub_package(cv_common_model_t handle, const char* member,
                                    cv_common_model_t* out) {
  if (handle == nullptr) return kNullHandle;
  if (member == nullptr || out == nullptr) return kMissingArgument;
  return Guarded("cv_common_model_get_sub_package", kSettingsNotFound, [&] {
    ModelPackage* nested = nullptr;
    const int code = AsPackage(handle)->GetSubPackage(member, &nested);
    if (code == 0) *out = nested;
    return code;
  });
}

int cv_common_model_open_sub_package(cv_common_model_t handle, const char* member,
                                     cv_common_model_t* out) {
  if (handle == nullptr) return kNullHandle;
  if (member == nullptr || out == nullptr) return kMissingArgument;
  return Guarded("cv_common_model_open_sub_package", kSettingsNotFound, [&] {
    ModelPackage* nested = nullptr;
    const int code = AsPackage(handle)->OpenSubPackage(member, true, &nested);
    if (code == 0) *out = nested;
    return code;
  });
}

int cv_common_model_get_score_table(cv_common_model_t handle, const char* entry, float** knots,
                                    float** values, int* count) {
  if (handle == nullptr || entry == nullptr || knots == nullptr || values == nullptr ||
      count == nullptr) {
    return kMissingArgument;
  }
  return Guarded("cv_common_model_get_score_table", kMissingArgument, [&] {
    std::unique_ptr<protector::NormModel> model =
        ModelOfKind<protector::NormModel>(AsPackage(handle), entry);
    if (model == nullptr) return kMissingArgument;
    const std::vector<std::vector<float>> table = model->GetTable();
    const size_t n = table[0].size();
    std::unique_ptr<float[]> k(new float[n > 0 ? n : 1]);
    std::unique_ptr<float[]> v(new float[n > 0 ? n : 1]);
    for (size_t i = 0; i < n; ++i) {
      k[i] = table[0][i];
      v[i] = table[1][i];
    }
    *knots = k.release();
    *values = v.release();
    *count = static_cast<int>(n);
    return 0;
  });
}

int cv_common_model_release_score_table(float* knots, float* values) {
  delete[] knots;
  delete[] values;
  return 0;
}

int cv_common_model_get_input_size(cv_common_model_t handle, const char* entry, int* width,
                                   int* height) {
  if (handle == nullptr || entry == nullptr || width == nullptr || height == nullptr) {
    return kMissingArgument;
  }
  return Guarded("cv_common_model_get_input_size", kMissingArgument, [&] {
    std::unique_ptr<protector::CaffeModel> model =
        ModelOfKind<protector::CaffeModel>(AsPackage(handle), entry);
    if (model == nullptr || model->GetInputCount() < 1) return kMissingArgument;
    const std::array<int, 4> shape = model->GetInputShape(0);
    *width = shape[3];
    *height = shape[2];
    return 0;
  });
}

int cv_common_model_get_class_table(cv_common_model_t handle, cv_common_model_class_t** table,
                                    int* count) {
  if (handle == nullptr || table == nullptr || count == nullptr) return kMissingArgument;
  return Guarded("cv_common_model_get_class_table", kSettingsNotFound, [&] {
    ModelPackage* package = AsPackage(handle);
    for (const char* entry : {"param", "parameters"}) {
      ClassTableRead read;
      if (!package->ReadCustomModelFiles(entry, ReadClassFile, &read)) continue;
      if (read.count >= 0) {
        auto* array = new cv_common_model_class_t[read.table.size() > 0 ? read.table.size() : 1];
        if (!read.table.empty()) {
          std::memcpy(array, read.table.data(), read.table.size() * sizeof(cv_common_model_class_t));
        }
        *table = array;
      }
      *count = read.count;
      return 0;
    }
    return kSettingsNotFound;
  });
}

void cv_common_model_release_class_table(cv_common_model_class_t* table) { delete[] table; }

int cv_common_model_get_custom_param(cv_common_model_t handle, const char* key, float* value) {
  if (handle == nullptr || key == nullptr || value == nullptr) return kMissingArgument;
  if (std::strlen(key) > 255) return kMissingArgument;
  return Guarded("cv_common_model_get_custom_param", kSettingsNotFound, [&] {
    CustomNumberRead read;
    read.key = key;
    if (!AsPackage(handle)->ReadCustomModelFiles("parameters", ReadNumberFile, &read)) {
      return kSettingsNotFound;
    }
    *value = read.value;
    return 0;
  });
}

int cv_common_model_check(const char* path, const char* entry) {
  if (path == nullptr || entry == nullptr) return kMissingArgument;
  return Guarded("cv_common_model_check", kSettingsNotFound, [&] {
    ModelPackage package;
    const int code = package.LoadFromFile(path);
    if (code != 0) {
      std::fprintf(stderr, "[sdk_common] load model failed:%s\n", path);
      return code;
    }
    std::unique_ptr<protector::Model> model(package.GetModel(entry));
    if (model == nullptr) {
      std::fprintf(stderr, "[sdk_common] create net failed:%s\n", entry);
      return kSettingsNotFound;
    }
    return 0;
  });
}

}  // extern "C"
