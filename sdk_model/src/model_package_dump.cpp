// The meta table printed for people inspecting a package.
#include <cstdio>
#include <iostream>

#include "model/gx_model.pb.h"
#include "model_package.h"

namespace {

// The solid rule frames the whole printout, the broken one the list of entries.
const char kRule[] = "-----------------------------------------------";
const char kDashes[] = "- - - - - - - - - - - - - - - - - - - - - - - -";

// Each known type fills 18 characters, the width of the heading up to its name column, so that
// names line up. The padding must change together with that heading.
const char* TypeColumn(int type) {
  switch (type) {
    case gx_model::Custom: return "    Custom        ";
    case gx_model::Caffe: return "    Caffe         ";
    case gx_model::PCA: return "    PCA           ";
    case gx_model::SVM: return "    SVM           ";
    case gx_model::Normalize: return "    Normalize     ";
    // An unknown type adds no padding: the name then starts at the left edge.
    default: return "";
  }
}

}  // namespace

void ModelPackage::DumpMeta() const {
  if (meta_ == nullptr) {
    // Goes to standard error, so standard output stays empty for a package without meta.
    std::cerr << "no meta file!" << std::endl;
    return;
  }
  std::ostream& out = std::cout;
  const gx_model::Version& v = meta_->version();
  out << kRule << std::endl;
  out << "name         " << meta_->name() << std::endl;
  out << "type         " << meta_->type() << std::endl;
  out << "version      " << v.major() << "." << v.minor() << "." << v.patch() << std::endl;
  out << "train_date   " << v.train_date() << std::endl;
  out << "description  " << meta_->description() << std::endl;
  out << std::endl;
  // Without entries the heading is left out as well.
  if (meta_->model_file_size() > 0) {
    out << kDashes << std::endl;
    out << "    type          name" << std::endl;
    out << kDashes << std::endl;
    for (const gx_model::ModelFile& entry : meta_->model_file()) {
      out << TypeColumn(entry.type()) << entry.name() << std::endl;
    }
    out << kDashes << std::endl;
    out << std::endl;
  }
  out << kRule << std::endl;
  out << std::endl;
}
