// Byte sources of model packages: a file, a memory range, a view of one tar
// member inside another source, and a wrapper that probes what it wraps on
// first use (reads files into memory, unzips ".zip" members). Always held
// through shared pointers; a member view keeps its parent alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace protector {

enum ModelResourceKind : int {
  kResourceFile = 0,
  kResourceMemory = 1,
  kResourceProbing = 2,
  kResourceMember = 3,
};

// Codes of the package layer.
constexpr int kResourceEmptyRange = -1;
constexpr int kResourceOpenFailed = -7;
constexpr int kResourceNotRegular = -8;  // a folder, a device, a pipe
constexpr int kResourceShortRead = -10;
constexpr int kResourceBadZip = -25;

class ModelResource {
 public:
  explicit ModelResource(std::string name) : name_(std::move(name)) {}
  virtual ~ModelResource() = default;
  ModelResource(const ModelResource&) = delete;
  ModelResource& operator=(const ModelResource&) = delete;

  virtual int ErrorCode() { return error_; }
  virtual uint64_t Size() = 0;
  virtual void Seek(uint64_t offset) = 0;
  // fread semantics: copies whole items, returns how many.
  virtual size_t Read(void* dst, size_t item_size, size_t item_count) = 0;
  // The bytes as one contiguous block, or null.
  virtual const unsigned char* Data() = 0;
  virtual int Kind() const = 0;

  const std::string& name() const { return name_; }

 protected:
  int error_ = 0;
  std::string name_;
};

using ResourcePtr = std::shared_ptr<ModelResource>;

class FileModelResource : public ModelResource {
 public:
  explicit FileModelResource(const char* path);
  ~FileModelResource() override;
  uint64_t Size() override { return error_ != 0 ? 0 : size_; }
  void Seek(uint64_t offset) override;
  size_t Read(void* dst, size_t item_size, size_t item_count) override;
  const unsigned char* Data() override { return nullptr; }
  int Kind() const override { return kResourceFile; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

class MemoryModelResource : public ModelResource {
 public:
  // A range the caller keeps owning.
  MemoryModelResource(unsigned char* begin, unsigned char* end);
  // A buffer made by this layer; the resource shares its ownership.
  MemoryModelResource(std::shared_ptr<unsigned char> buffer, unsigned char* end);
  uint64_t Size() override;
  void Seek(uint64_t offset) override;
  size_t Read(void* dst, size_t item_size, size_t item_count) override;
  const unsigned char* Data() override { return error_ != 0 ? nullptr : begin_; }
  int Kind() const override { return kResourceMemory; }
  void set_name(std::string name) { name_ = std::move(name); }

 private:
  unsigned char* begin_ = nullptr;
  std::shared_ptr<unsigned char> owner_;
  unsigned char* end_ = nullptr;
  // Offset from begin_; a seek past the end leaves Read returning 0.
  uint64_t cursor_ = 0;
};

// View of one tar member inside its parent resource.
class ModelFile : public ModelResource {
 public:
  ModelFile(std::string name, ResourcePtr parent, int32_t size, int32_t offset);
  uint64_t Size() override { return error_ != 0 ? 0 : size_; }
  void Seek(uint64_t offset) override { position_ = offset; }
  size_t Read(void* dst, size_t item_size, size_t item_count) override;
  const unsigned char* Data() override;
  int Kind() const override { return kResourceMember; }

 private:
  ResourcePtr parent_;
  int64_t size_ = 0;
  int64_t offset_ = 0;
  uint64_t position_ = 0;
};

// Probes its inner resource once, on first use of any operation but Kind.
class GenerateModelResource : public ModelResource {
 public:
  GenerateModelResource(std::string name, ResourcePtr inner)
      : ModelResource(std::move(name)), inner_(std::move(inner)) {}
  int ErrorCode() override;
  uint64_t Size() override;
  void Seek(uint64_t offset) override;
  size_t Read(void* dst, size_t item_size, size_t item_count) override;
  const unsigned char* Data() override;
  int Kind() const override { return kResourceProbing; }

 private:
  void Initialize();
  bool Usable();
  void Fail(int code);

  ResourcePtr inner_;
  bool probed_ = false;
};

using EntryPtr = std::shared_ptr<GenerateModelResource>;
using EntryList = std::vector<EntryPtr>;

// The whole resource as a new memory resource named after it; error -10 and
// null when it cannot be read whole. The source must be usable.
ResourcePtr get_copy(ModelResource& res, int& error);

// Where a walk found the archive cut short: a member whose data, or a header
// whose 512 bytes, run past the archive's end. A copy stopped part-way looks
// like an archive of fewer members, so the walk says so instead of ending
// quietly. Trailing zero blocks (whole or cut) and an unpadded last member
// whose bytes are all there are whole archives.
struct TarCut {
  bool cut = false;
  std::string member;   // the member's name; empty for a cut header
  uint64_t offset = 0;  // where the member's data or the cut header starts
  uint64_t needed = 0;  // bytes the member's data or header takes
  uint64_t left = 0;    // bytes the archive holds from `offset` on
};

// Regular-file members of the ustar archive in `root`, in archive order;
// `cut`, when given, says whether the walk ended at a cut.
EntryList read_tar_entries(const ResourcePtr& root, TarCut* cut = nullptr);

// First entry named exactly `name`, or null.
EntryPtr find_entry(const EntryList& entries, const std::string& name);

}  // namespace protector
