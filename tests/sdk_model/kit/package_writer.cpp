/*
 * Builds whole packages as byte strings. MakeEntry and MakeMeta fill the messages with fixed
 * versions, WritePackage serializes the meta as the first member, and WriteTar frames every member
 * with a header block and padding; WriteNetworkPackage runs that whole chain for one entry.
 * WriteZip stands apart: it goes through libzip and throws std::runtime_error when a step of
 * building the archive fails.
 */
#include "package_writer.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace dz_test {

namespace {

// Writes width - 1 zero-padded octal digits and a terminator, so 0644 in 8 bytes becomes
// "0000644". The 11 digits of the size field reach just under 8 GiB.
void PutOctal(char* field, size_t width, unsigned long long value) {
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

std::string Header(const TarMember& m) {
  char h[512];
  std::memset(h, 0, sizeof(h));
  std::memcpy(h, m.name.data(), m.name.size() < 100 ? m.name.size() : 100);
  PutOctal(h + 100, 8, 0644);
  PutOctal(h + 108, 8, 0);
  PutOctal(h + 116, 8, 0);
  PutOctal(h + 124, 12, m.bytes.size());
  PutOctal(h + 136, 12, 0);
  h[156] = m.type;
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  // The checksum counts its own field as eight spaces, so this comes after the other fields are
  // set and before the sum. Six digits and a terminator then replace seven of them and the last
  // space stays.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  return std::string(h, sizeof(h));
}

}  // namespace

std::string WriteTar(const std::vector<TarMember>& members) {
  std::string out;
  for (const TarMember& m : members) {
    out += Header(m);
    out += m.bytes;
    // The outer remainder avoids a full extra block when the size is a multiple of 512: 512 bytes
    // get no padding, 700 get 324.
    out.append((512 - m.bytes.size() % 512) % 512, '\0');
  }
  out.append(1024, '\0');
  return out;
}

std::string WriteZip(const std::vector<std::pair<std::string, std::string>>& members, bool store) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) throw std::runtime_error("zip source");
  // zip_close gives up the archive's reference to the source; the extra one taken here keeps the
  // finished bytes readable until zip_source_free.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip open");
  for (const auto& member : members) {
    // The final 0 leaves the bytes with the caller, and libzip reads them only in zip_close, so
    // members must stay alive and unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, member.second.data(), member.second.size(), 0);
    const zip_int64_t index = zip_file_add(archive, member.first.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip add");
    if (store) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip close");
  std::string out;
  if (zip_source_open(target) == 0) {
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    out.resize(static_cast<size_t>(size));
    if (size > 0) zip_source_read(target, &out[0], static_cast<zip_uint64_t>(size));
    zip_source_close(target);
  }
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

gx_model::ModelFile MakeEntry(const std::string& name, gx_model::ModelType type,
                              const std::vector<std::string>& files) {
  gx_model::ModelFile entry;
  entry.set_name(name);
  entry.set_type(type);
  gx_model::Version* v = entry.mutable_version();
  v->set_major(1);
  v->set_minor(2);
  v->set_patch(3);
  v->set_train_date("T7");
  for (const std::string& f : files) entry.add_file(f);
  return entry;
}

gx_model::ModelMeta MakeMeta(const std::string& name, const std::vector<gx_model::ModelFile>& entries) {
  gx_model::ModelMeta meta;
  meta.set_name(name);
  meta.set_type("test");
  gx_model::Version* v = meta.mutable_version();
  v->set_major(4);
  v->set_minor(5);
  v->set_patch(6);
  v->set_train_date("20261213");
  for (const gx_model::ModelFile& e : entries) *meta.add_model_file() = e;
  return meta;
}

std::string WritePackage(const gx_model::ModelMeta& meta, const std::vector<TarMember>& members) {
  std::vector<TarMember> all;
  // Partial serialization skips the check for required fields, so an incomplete meta can be
  // written too.
  all.push_back({"meta.conf.bin", meta.SerializePartialAsString()});
  all.insert(all.end(), members.begin(), members.end());
  return WriteTar(all);
}

std::string WriteNetworkPackage(const std::string& entry, const caffe::NetParameter& structure,
                                const caffe::NetParameter& weights, const std::vector<std::string>& outputs) {
  gx_model::ModelFile file = MakeEntry(entry, gx_model::Caffe, {"nets/" + entry});
  for (const std::string& o : outputs) file.mutable_caffe_param()->add_output_blob(o);
  return WritePackage(MakeMeta("M_Test", {file}), {{"nets/" + entry + "/rel.prototxt.bin", structure.SerializeAsString()},
                                                   {"nets/" + entry + "/model.bin", weights.SerializeAsString()}});
}

}  // namespace dz_test
