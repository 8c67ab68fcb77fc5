// Model objects made from package entries: the common base, PCA projection,
// SVM classifier and score normalisation, and the stream buffer through which
// package members are read as standard streams.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "model_resource.h"

struct svm_model;

namespace gx_model {
class ModelFile;
}

namespace protector {

class Model {
 public:
  Model();
  explicit Model(const gx_model::ModelFile& file);
  virtual ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  void SetModelFile(const gx_model::ModelFile& file);
  const gx_model::ModelFile* model_file() const { return file_.get(); }
  std::string GetName() const;
  std::vector<std::string> GetFiles() const;
  // "major.minor.patch-train_date", at most 127 characters.
  std::string GetVersionText() const;

 protected:
  std::unique_ptr<gx_model::ModelFile> file_;
};

class PCAModel : public Model {
 public:
  using Model::Model;
  bool Load(const EntryList& entries, const std::string& name);
  int GetOutputDim() const { return projection_cols_; }
  int GetInputDim() const { return input_dim_; }
  // (x - mean) * projection; empty unless x, the mean and the projection's
  // rows agree in length.
  std::vector<float> Project(const std::vector<float>& x) const;

 private:
  int input_dim_ = 0;
  int output_dim_ = 0;
  std::unique_ptr<float[]> mean_;
  int mean_rows_ = 0;
  int mean_cols_ = 0;
  std::unique_ptr<float[]> projection_;
  int projection_rows_ = 0;
  int projection_cols_ = 0;
};

class SVMModel : public Model {
 public:
  using Model::Model;
  ~SVMModel() override;
  bool Load(const EntryList& entries, const std::string& name);
  double Predict(const double* x, int n) const;
  double PredictProbability(const double* x, int n, double* probabilities,
                            unsigned class_size) const;
  const svm_model* svm() const { return p_svm_model_; }

 private:
  svm_model* p_svm_model_ = nullptr;
};

class NormModel : public Model {
 public:
  using Model::Model;
  bool Load();
  void Normalize(float* score) const;
  std::vector<std::vector<float>> GetTable() const { return {knots_, values_}; }

 private:
  std::vector<float> knots_;
  std::vector<float> values_;
};

// Read-only stream buffer over a resource; the caller keeps the resource
// alive and seeks it to 0 first.
class ModelResourceStream : public std::streambuf {
 public:
  ModelResourceStream(ModelResource* resource, size_t buffer_size);

 protected:
  int_type underflow() override;

 private:
  ModelResource* resource_;
  std::vector<char> buffer_;
};

}  // namespace protector
