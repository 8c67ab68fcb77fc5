/*
 * Keeps its own copy of a package entry's record and answers name, file and version queries from
 * it, with empty or default answers while none is set; the stream buffer hands a resource's bytes
 * to standard streams one buffer at a time.
 */
#include <cstdio>

#include "model/gx_model.pb.h"
#include "model_objects.h"

namespace protector {

Model::Model() = default;

Model::Model(const gx_model::ModelFile& file) : file_(new gx_model::ModelFile(file)) {}

Model::~Model() = default;

void Model::SetModelFile(const gx_model::ModelFile& file) {
  file_.reset(new gx_model::ModelFile(file));
}

std::string Model::GetName() const { return file_ != nullptr ? file_->name() : std::string(); }

std::vector<std::string> Model::GetFiles() const {
  if (file_ == nullptr) return {};
  return std::vector<std::string>(file_->file().begin(), file_->file().end());
}

std::string Model::GetVersionText() const {
  const gx_model::Version& v =
      file_ != nullptr ? file_->version() : gx_model::Version::default_instance();
  char text[128];
  std::snprintf(text, sizeof(text), "%d.%d.%d-%s", v.major(), v.minor(), v.patch(),
                v.train_date().c_str());
  return text;
}

ModelResourceStream::ModelResourceStream(ModelResource* resource, size_t buffer_size)
    : resource_(resource), buffer_(buffer_size < 2 ? 2 : buffer_size, 0) {
  // All of the buffer counts as used up at first, so the first read goes to underflow.
  setg(buffer_.data(), buffer_.data() + buffer_.size(), buffer_.data() + buffer_.size());
}

ModelResourceStream::int_type ModelResourceStream::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // With items of 1 byte, a short last read still returns its exact length.
  const size_t got = resource_ != nullptr ? resource_->Read(buffer_.data(), 1, buffer_.size()) : 0;
  if (got == 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  // to_int_type keeps a byte of 0xFF from being taken for end of file.
  return traits_type::to_int_type(*gptr());
}

}  // namespace protector
