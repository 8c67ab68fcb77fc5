// The probing wrapper: files are taken into memory, and a resource named
// "*.zip" that starts with a zip signature is replaced by the first member of
// its central directory.
#include <zip.h>

#include <cstring>
#include <limits>
#include <new>

#include "dz/zip_member_size.h"
#include "model_resource.h"

namespace protector {

namespace {

constexpr uint32_t kZipLocalHeaderSignature = 0x04034B50u;

bool NamedZip(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "zip") == 0;
}

bool StartsWithZipSignature(ModelResource& res) {
  unsigned char bytes[4];
  res.Seek(0);
  if (res.Read(bytes, sizeof(bytes), 1) != 1) return false;
  const uint32_t word = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
  return word == kZipLocalHeaderSignature;
}

// Extracts the first central-directory member of the archive in
// [data, data + size). 0 and the member's bytes, or kResourceBadZip.
int ExtractFirstMember(const unsigned char* data, uint64_t size, ResourcePtr* out) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return kResourceBadZip;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(source);
    return kResourceBadZip;
  }
  int code = kResourceBadZip;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_get_num_entries(archive, 0) > 0 && zip_stat_index(archive, 0, 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size < uint64_t{INT32_MAX} &&
      dz::ZipMemberSizeIsPlausible(stat, size)) {
    zip_file_t* member = zip_fopen_index(archive, 0, 0);
    std::shared_ptr<unsigned char> buffer(new (std::nothrow) unsigned char[stat.size + 1],
                                          std::default_delete<unsigned char[]>());
    if (member != nullptr && buffer != nullptr) {
      uint64_t got = 0;
      bool ok = true;
      while (got < stat.size) {
        const zip_int64_t n = zip_fread(member, buffer.get() + got, stat.size - got);
        if (n <= 0) {
          ok = false;
          break;
        }
        got += static_cast<uint64_t>(n);
      }
      // The CRC and any bytes beyond the stated size show only on the read
      // after the last byte.
      unsigned char extra;
      if (ok && zip_fread(member, &extra, 1) == 0) {
        *out = std::make_shared<MemoryModelResource>(buffer, buffer.get() + stat.size);
        code = 0;
      }
    }
    if (member != nullptr) zip_fclose(member);
  }
  zip_discard(archive);
  return code;
}

}  // namespace

void GenerateModelResource::Fail(int code) {
  error_ = code;
  inner_.reset();
  probed_ = true;
}

void GenerateModelResource::Initialize() {
  if (probed_) return;
  if (inner_ == nullptr) return Fail(kResourceEmptyRange);
  if (inner_->ErrorCode() != 0) return Fail(inner_->ErrorCode());
  if (inner_->Kind() == kResourceFile) {
    int error = 0;
    ResourcePtr copy = get_copy(*inner_, error);
    if (copy == nullptr) return Fail(kResourceShortRead);
    inner_ = std::move(copy);
  }
  if (!NamedZip(inner_->name()) || !StartsWithZipSignature(*inner_)) {
    probed_ = true;
    return;
  }
  const uint64_t size = inner_->Size();
  if (size > uint64_t{INT32_MAX}) return Fail(kResourceShortRead);
  const unsigned char* data = inner_->Data();
  std::unique_ptr<unsigned char[]> taken;
  if (data == nullptr) {
    taken.reset(new (std::nothrow) unsigned char[size]);
    inner_->Seek(0);
    if (taken == nullptr || inner_->Read(taken.get(), 1, size) != size) {
      return Fail(kResourceShortRead);
    }
    data = taken.get();
  }
  ResourcePtr member;
  const int code = ExtractFirstMember(data, size, &member);
  if (code != 0) return Fail(code);
  if (member->ErrorCode() != 0) return Fail(member->ErrorCode());
  inner_ = std::move(member);
  probed_ = true;
}

bool GenerateModelResource::Usable() {
  Initialize();
  return error_ == 0;
}

int GenerateModelResource::ErrorCode() {
  Initialize();
  return error_;
}

uint64_t GenerateModelResource::Size() { return Usable() ? inner_->Size() : 0; }

void GenerateModelResource::Seek(uint64_t offset) {
  if (Usable()) inner_->Seek(offset);
}

size_t GenerateModelResource::Read(void* dst, size_t item_size, size_t item_count) {
  return Usable() ? inner_->Read(dst, item_size, item_count) : 0;
}

const unsigned char* GenerateModelResource::Data() { return Usable() ? inner_->Data() : nullptr; }

}  // namespace protector
