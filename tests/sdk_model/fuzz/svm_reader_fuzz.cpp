// Arbitrary text as the SVM entry of a package; whatever loads must predict.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <libsvm/svm.h>

#include "model_package.h"
#include "package_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = dz_test::WritePackage(
      dz_test::MakeMeta("m", {dz_test::MakeEntry("svm", gx_model::SVM, {"s"})}),
      {{"s", std::string(reinterpret_cast<const char*>(data), size)}});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (package.LoadFromMemory(b, b + bytes.size()) != 0) return 0;
  std::unique_ptr<protector::Model> model(package.GetModel("svm"));
  auto* svm = dynamic_cast<protector::SVMModel*>(model.get());
  // The cast of a null model is null too, so an entry that failed to load and one of another type
  // both end here.
  if (svm == nullptr) return 0;
  const double x[3] = {0.5, -1, 2};
  svm->Predict(x, 3);
  const int classes = svm->svm()->nr_class;
  // Models with more than 4096 classes still go through Predict but skip the probability call,
  // whose buffer takes one double per class, at most 32 KiB here.
  if (classes <= 4096) {
    std::vector<double> p(static_cast<size_t>(classes));
    svm->PredictProbability(x, 3, p.data(), static_cast<unsigned>(classes));
  }
  return 0;
}
