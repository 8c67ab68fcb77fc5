// Path splitting, whole-file reads into malloc'd buffers, text reads and
// image decoding into 8-bit pixel buffers. No state between calls; safe on
// the loader threads. Buffers are released with free().
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace gxrender {

class FileReaderI {
 public:
  virtual ~FileReaderI() = default;
  virtual bool Open(const char* path) = 0;
  virtual int Close() = 0;
  virtual long Seek(int offset, int whence) = 0;
  virtual unsigned long Read(void* buffer, unsigned int count) = 0;
  virtual long GetSize() = 0;
};

// One buffered stdio stream; the destructor does not close it.
class CrtFileReader : public FileReaderI {
 public:
  bool Open(const char* path) override;
  int Close() override;
  long Seek(int offset, int whence) override;
  unsigned long Read(void* buffer, unsigned int count) override;
  // -1 when the size cannot be learned.
  long GetSize() override;

 private:
  FILE* file_ = nullptr;
};

std::string GetFileName(const std::string& path);
std::string GetDirectory(const std::string& path);

// Null with size 0 when the file cannot be opened, its size cannot be told
// or exceeds INT_MAX, or the buffer cannot be allocated. An empty file gives
// a non-null buffer and size 0.
unsigned char* ReadFileToBuffer(const char* path, int* size = nullptr);
unsigned char* ReadFileWithReader(FileReaderI* reader, const char* path, int* size = nullptr);
// NUL-terminated; *count receives the bytes read.
char* ReadTextFile(const char* path, int* count = nullptr);
std::string ReadTextFileLines(const char* path);

// Images wider or taller than this are refused before decoding.
constexpr int kMaxImageSide = 16384;

// Decodes an encoded image to 8-bit channels (wanted 1..4), top row first,
// header checked first: a side above kMaxImageSide or a result of 2^31 bytes
// or more is refused. Null on failure; the reason is in *reason when given.
unsigned char* DecodeImageFromMemory(const unsigned char* data, size_t size, int* width, int* height,
                                     int wanted_channels, const char** reason = nullptr);
// The engine's texture file loader; reports its failures.
unsigned char* LoadImageFile(const char* path, int* width, int* height, int wanted_channels);
unsigned char* LoadImageFileRGBA(const char* path, int* width, int* height);
unsigned char* LoadImageFileRGB(const char* path, int* width, int* height);
unsigned char* LoadImageFileGray(const char* path, int* width, int* height);
unsigned char* LoadImageFile(const std::string& path, int* width, int* height);

// Largest single allocation the image decoder asked for since the last reset.
size_t LargestImageAllocationForTesting(bool reset);

}  // namespace gxrender
