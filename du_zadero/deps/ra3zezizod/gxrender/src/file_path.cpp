/*
 * Reads whole files into malloc buffers or strings and splits paths at the last separator. The
 * buffer reader works through a FileReaderI in the order open, size, read, close, while the text
 * readers open the file themselves. Callers own the returned buffers and release them with free.
 */
#include "gxrender/file_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dz/regular_file.h"
#include "utils/log.h"

namespace gxrender {

bool CrtFileReader::Open(const char* path) {
  // A reader holds one file at a time; a second Open is refused until Close has run.
  if (file_ || !path) return false;
  // Only a regular file: a folder or a device has no size to read by.
  uint64_t size = 0;
  return dz::OpenRegularFile(path, &file_, &size) == dz::FileOpen::kOpened;
}

int CrtFileReader::Close() {
  if (!file_) return EOF;
  int result = std::fclose(file_);
  file_ = nullptr;
  return result;
}

// Returns the resulting position from the start of the file, not the zero that fseek gives on
// success.
long CrtFileReader::Seek(int offset, int whence) {
  if (!file_) return -1;
  std::fseek(file_, offset, whence);
  return std::ftell(file_);
}

unsigned long CrtFileReader::Read(void* buffer, unsigned int count) {
  if (!file_) return 0;
  return std::fread(buffer, 1, count, file_);
}

// Measures by seeking to the end, then puts the old position back so that reading can go on.
long CrtFileReader::GetSize() {
  if (!file_) return -1;
  long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return size;
}

namespace {
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The buffer for a file of `size` bytes, or null for sizes that cannot be
// one int-counted buffer; an empty file still gets a buffer.
unsigned char* AllocateFileBuffer(long size) {
  // malloc(0) may return null, which the caller would take for a failure, so an empty file asks
  // for one byte.
  if (size < 0 || size > INT_MAX) return nullptr;
  return static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
}
}  // namespace

// A path without a separator gives an empty string: "a/b.txt" yields "b.txt", but "b.txt" yields
// nothing.
std::string GetFileName(const std::string& path) {
  size_t at = LastSeparator(path);
  return at == std::string::npos ? std::string() : path.substr(at + 1);
}

std::string GetDirectory(const std::string& path) {
  size_t at = LastSeparator(path);
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

unsigned char* ReadFileWithReader(FileReaderI* reader, const char* path, int* size) {
  if (size) *size = 0;
  if (!reader || !reader->Open(path)) return nullptr;
  long total = reader->GetSize();
  unsigned char* buffer = AllocateFileBuffer(total);
  if (!buffer) {
    reader->Close();
    return nullptr;
  }
  unsigned long got = reader->Read(buffer, static_cast<unsigned int>(total));
  reader->Close();
  // A short read counts as failure, so a caller never gets a partly filled buffer.
  if (got != static_cast<unsigned long>(total)) {
    std::free(buffer);
    return nullptr;
  }
  if (size) *size = static_cast<int>(total);
  return buffer;
}

unsigned char* ReadFileToBuffer(const char* path, int* size) {
  CrtFileReader reader;
  return ReadFileWithReader(&reader, path, size);
}

char* ReadTextFile(const char* path, int* count) {
  if (count) *count = 0;
  FILE* file = nullptr;
  uint64_t size = 0;
  const dz::FileOpen opened = dz::OpenRegularFile(path, &file, &size, "r");
  if (opened != dz::FileOpen::kOpened) {
    DZ_LOGW("Open %s fail: %s.", path ? path : "(null)", dz::FileOpenWhy(opened));
    return nullptr;
  }
  // The strict limit leaves room for the terminator and keeps the count within an int.
  char* text = size < INT_MAX ? static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1)) : nullptr;
  if (!text) {
    std::fclose(file);
    return nullptr;
  }
  size_t got = std::fread(text, 1, static_cast<size_t>(size), file);
  std::fclose(file);
  // The terminator goes after the bytes really read, since text mode can deliver fewer than the
  // file size.
  text[got] = '\0';
  if (count) *count = static_cast<int>(got);
  return text;
}

// Every line ends in a newline in the result, even if the last one in the file had none. A file
// that cannot be opened gives an empty string.
std::string ReadTextFileLines(const char* path) {
  std::ifstream in(path ? path : "");
  std::string all, line;
  while (std::getline(in, line)) {
    all += line;
    all += '\n';
  }
  return all;
}

}  // namespace gxrender
