// Arbitrary bytes as a package, and as the member "x.zip" of a package:
// load, make every entry's model, read every custom entry, open every member
// as a nested package.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "imgproc/cv_common_exception.h"
#include "model_package.h"
#include "package_writer.h"

namespace {

bool Drain(const char*, std::istream& in, void*) {
  char buffer[512];
  // A short last read sets the fail state but still counts its bytes, so the second test keeps it:
  // 1000 bytes come as 512, then 488, and the third read counts 0 and ends the loop.
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
  }
  return true;
}

void Exercise(ModelPackage& package, int depth) {
  for (const std::string& name : package.GetEntryNames()) {
    std::unique_ptr<protector::Model> model;
    try {
      model.reset(package.GetModel(name));
    } catch (const CV_Common_DEV_Exception&) {
      // a network entry whose compressed weights are damaged
    }
    // After an exception model is still null, and each cast from here on then yields null and is
    // passed over.
    if (auto* pca = dynamic_cast<protector::PCAModel*>(model.get())) {
      // The mask caps the vector at 255 floats whatever dimension the file claims, so a dimension
      // of 300 is met with only 44 inputs.
      pca->Project(std::vector<float>(static_cast<size_t>(pca->GetInputDim() & 0xff), 1.0f));
    }
    if (auto* svm = dynamic_cast<protector::SVMModel*>(model.get())) {
      const double x[4] = {0.5, -1, 2, 0};
      svm->Predict(x, 4);
    }
    if (auto* norm = dynamic_cast<protector::NormModel*>(model.get())) {
      float s = 0.25f;
      norm->Normalize(&s);
    }
    package.ReadCustomModelFiles(name, Drain, nullptr);
  }
  // Nested packages come in at depth 1 and stop here, so members are opened one level down and no
  // further.
  if (depth > 0 || package.GetEntries() == nullptr) return;
  for (const auto& entry : *package.GetEntries()) {
    ModelPackage* nested = nullptr;
    if (package.OpenSubPackage(entry->name(), false, &nested) == 0) {
      Exercise(*nested, depth + 1);
      delete nested;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    ModelPackage package;
    if (package.LoadFromMemory(data, data + size) == 0) Exercise(package, 0);
  }
  const std::string outer = dz_test::WriteTar(
      {{"meta.conf.bin", dz_test::MakeMeta("outer").SerializeAsString()},
       {"x.zip", std::string(reinterpret_cast<const char*>(data), size)}});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(outer.data());
  if (package.LoadFromMemory(b, b + outer.size()) == 0) {
    ModelPackage* nested = nullptr;
    // Depth 1 exercises the member's entries without opening its members in turn; the pointer is
    // not deleted here, unlike the one from OpenSubPackage.
    if (package.GetSubPackage("x.zip", &nested) == 0) Exercise(*nested, 1);
  }
  return 0;
}
