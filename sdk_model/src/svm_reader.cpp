#include "svm_reader.h"

#include <libsvm/svm.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "dz/c_numbers.h"
#include "dz/regular_file.h"

namespace {

const char* const kSvmTypes[] = {"c_svc", "nu_svc", "one_class", "epsilon_svr", "nu_svr"};
const char* const kKernelTypes[] = {"linear", "polynomial", "rbf", "sigmoid", "precomputed"};

int LookUp(const std::string& word, const char* const* table, int count) {
  for (int i = 0; i < count; ++i) {
    if (word == table[i]) return i;
  }
  return -1;
}

// Values are collected as they are read, so a header count never sizes an
// allocation by itself; the counts are checked against the final nr_class.
template <typename T>
bool ReadValues(std::istream& in, int64_t count, T** field, int64_t* stored_count) {
  std::vector<T> values;
  for (int64_t i = 0; i < count; ++i) {
    T v;
    if (!(in >> v)) break;
    values.push_back(v);
  }
  std::free(*field);
  *field = nullptr;
  *stored_count = static_cast<int64_t>(values.size());
  if (static_cast<int64_t>(values.size()) != count) return true;  // the stream has failed
  *field = static_cast<T*>(std::malloc(values.empty() ? 1 : values.size() * sizeof(T)));
  if (*field == nullptr) return false;
  if (!values.empty()) std::memcpy(*field, values.data(), values.size() * sizeof(T));
  return true;
}

struct HeaderCounts {
  int64_t rho = -1, probA = -1, probB = -1, label = -1, nr_sv = -1;
};

bool ReadHeader(std::istream& in, svm_model& model, HeaderCounts* counts) {
  for (;;) {
    std::string word;
    if (!(in >> word)) word.clear();
    const int64_t pairs = int64_t{model.nr_class} * (int64_t{model.nr_class} - 1) / 2;
    if (word == "svm_type" || word == "kernel_type") {
      const bool svm_type = word == "svm_type";
      std::string value;
      in >> value;
      const int v = svm_type ? LookUp(value, kSvmTypes, 5) : LookUp(value, kKernelTypes, 5);
      if (v < 0) {
        std::fprintf(stderr, svm_type ? "unknown svm type.\n" : "unknown kernel function.\n");
        return false;
      }
      (svm_type ? model.param.svm_type : model.param.kernel_type) = v;
    } else if (word == "degree") {
      in >> model.param.degree;
    } else if (word == "nr_class") {
      in >> model.nr_class;
    } else if (word == "total_sv") {
      in >> model.l;
    } else if (word == "gamma") {
      in >> model.param.gamma;
    } else if (word == "coef0") {
      in >> model.param.coef0;
    } else if (word == "rho") {
      if (!ReadValues(in, pairs, &model.rho, &counts->rho)) return false;
    } else if (word == "probA") {
      if (!ReadValues(in, pairs, &model.probA, &counts->probA)) return false;
    } else if (word == "probB") {
      if (!ReadValues(in, pairs, &model.probB, &counts->probB)) return false;
    } else if (word == "label") {
      if (!ReadValues(in, int64_t{model.nr_class}, &model.label, &counts->label)) return false;
    } else if (word == "nr_sv") {
      if (!ReadValues(in, int64_t{model.nr_class}, &model.nSV, &counts->nr_sv)) return false;
    } else if (word == "SV") {
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      return true;
    } else {
      std::fprintf(stderr, "unknown text in model file: [%s]\n", word.c_str());
      return false;
    }
  }
}

bool IsClassification(const svm_model& model) {
  return model.param.svm_type == C_SVC || model.param.svm_type == NU_SVC;
}

// Everything prediction relies on: counts that match the final nr_class and
// support-vector numbers that add up.
bool Consistent(const svm_model& model, const HeaderCounts& counts) {
  if (model.nr_class < 1 || model.l < 0) return false;
  // Regression and one-class models read sv_coef[0].
  if (!IsClassification(model) && model.nr_class < 2) return false;
  const int64_t pairs = int64_t{model.nr_class} * (int64_t{model.nr_class} - 1) / 2;
  if (model.rho == nullptr || counts.rho != pairs) return false;
  if (model.probA != nullptr && counts.probA != pairs) return false;
  if (model.probB != nullptr && counts.probB != pairs) return false;
  if (model.label != nullptr && counts.label != model.nr_class) return false;
  if (model.nSV != nullptr && counts.nr_sv != model.nr_class) return false;
  if (IsClassification(model)) {
    if (model.label == nullptr || model.nSV == nullptr) return false;
    int64_t total = 0;
    for (int i = 0; i < model.nr_class; ++i) {
      if (model.nSV[i] < 0) return false;
      total += model.nSV[i];
    }
    if (total != model.l) return false;
  }
  return true;
}

void FreeModel(svm_model* model) {
  std::free(model->rho);
  std::free(model->probA);
  std::free(model->probB);
  std::free(model->label);
  std::free(model->nSV);
  std::free(model);
}

// Support-vector rows collected in one malloc block that grows with realloc
// (large blocks move by remapping, not copying); it becomes SV[0].
class NodeBlock {
 public:
  ~NodeBlock() { std::free(nodes_); }
  bool Push(int index, double value) {
    if (size_ == capacity_) {
      const size_t capacity = capacity_ < 1024 ? 1024 : capacity_ * 2;
      auto* grown = static_cast<svm_node*>(std::realloc(nodes_, capacity * sizeof(svm_node)));
      if (grown == nullptr) return false;
      nodes_ = grown;
      capacity_ = capacity;
    }
    nodes_[size_].index = index;
    nodes_[size_].value = value;
    ++size_;
    return true;
  }
  size_t size() const { return size_; }
  svm_node* Release() {
    svm_node* nodes = nodes_;
    nodes_ = nullptr;
    return nodes;
  }

 private:
  svm_node* nodes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// One support-vector line: nr_class - 1 coefficients, then index:value pairs.
bool ParseRow(std::string& line, std::vector<std::vector<double>>* coef, NodeBlock* nodes) {
  char* save = nullptr;
  char* text = &line[0];
  const size_t coefficients = coef->size();
  for (size_t k = 0; k < coefficients; ++k) {
    char* p = strtok_r(k == 0 ? text : nullptr, " \t", &save);
    if (p == nullptr) return false;
    (*coef)[k].push_back(dz::StrtodC(p, nullptr));
  }
  for (bool first = coefficients == 0;; first = false) {
    char* idx = strtok_r(first ? text : nullptr, ":", &save);
    char* val = strtok_r(nullptr, " \t", &save);
    if (idx == nullptr || val == nullptr) break;
    // Read in 64 bits and checked before it is narrowed: -1 ends a row (a
    // row would end early and its other pairs belong to none), and an index
    // past int32 would wrap onto another feature.
    const long long index = std::strtoll(idx, nullptr, 10);
    if (index < 0 || index > std::numeric_limits<int32_t>::max()) {
      std::fprintf(stderr, "feature index %lld out of range in model file\n", index);
      return false;
    }
    if (!nodes->Push(static_cast<int>(index), dz::StrtodC(val, nullptr))) return false;
  }
  return nodes->Push(-1, 0.0);
}

// A model file's numbers use '.' whatever the stream's locale (a stream
// takes the global one an application may have set); the caller's locale is
// given back afterwards.
class ClassicNumbers {
 public:
  explicit ClassicNumbers(std::istream& in) : in_(in), previous_(in.imbue(std::locale::classic())) {}
  ~ClassicNumbers() { in_.imbue(previous_); }
  ClassicNumbers(const ClassicNumbers&) = delete;
  ClassicNumbers& operator=(const ClassicNumbers&) = delete;

 private:
  std::istream& in_;
  const std::locale previous_;
};

}  // namespace

bool read_svm_model_header(std::istream& in, svm_model& model) {
  const ClassicNumbers classic(in);
  HeaderCounts counts;
  return ReadHeader(in, model, &counts);
}

svm_model* read_svm_model(std::istream& in) {
  const ClassicNumbers classic(in);
  auto* model = static_cast<svm_model*>(std::calloc(1, sizeof(svm_model)));
  if (model == nullptr) return nullptr;
  HeaderCounts counts;
  if (!ReadHeader(in, *model, &counts)) {
    std::fprintf(stderr, "ERROR: fscanf failed to read model\n");
    FreeModel(model);
    return nullptr;
  }
  if (!Consistent(*model, counts)) {
    FreeModel(model);
    return nullptr;
  }
  const int coefficients = model->nr_class - 1;
  std::vector<std::vector<double>> coef(static_cast<size_t>(coefficients));
  NodeBlock nodes;
  std::vector<size_t> starts;
  std::string line;
  for (int i = 0; i < model->l; ++i) {
    if (!std::getline(in, line)) break;
    const size_t start = nodes.size();
    if (!ParseRow(line, &coef, &nodes)) break;
    starts.push_back(start);
  }
  // Every row must be there whole.
  if (static_cast<int64_t>(starts.size()) != model->l) {
    FreeModel(model);
    return nullptr;
  }
  const size_t l = static_cast<size_t>(model->l);
  model->free_sv = 1;
  model->sv_coef = static_cast<double**>(std::calloc(coefficients > 0 ? coefficients : 1, sizeof(double*)));
  model->SV = static_cast<svm_node**>(std::malloc(l > 0 ? l * sizeof(svm_node*) : 1));
  bool ok = model->sv_coef != nullptr && model->SV != nullptr;
  for (int k = 0; ok && k < coefficients; ++k) {
    model->sv_coef[k] = static_cast<double*>(std::malloc(l > 0 ? l * sizeof(double) : 1));
    ok = model->sv_coef[k] != nullptr;
    if (ok && l > 0) std::memcpy(model->sv_coef[k], coef[k].data(), l * sizeof(double));
  }
  if (!ok) {
    model->l = 0;  // the node block is not the model's yet
    svm_free_and_destroy_model(&model);
    return nullptr;
  }
  if (l > 0) {
    svm_node* block = nodes.Release();
    for (size_t i = 0; i < l; ++i) model->SV[i] = block + starts[i];
  }
  return model;
}

svm_model* read_svm_model(const char* path) {
  // A file that cannot be read fails as an empty stream does. A text model
  // of a few thousand support vectors is a few MB; 256 MiB is far past any
  // the library loads.
  std::string text;
  (void)dz::ReadRegularFile(path, &text, 256u << 20);
  std::istringstream in(text);
  return read_svm_model(in);
}
