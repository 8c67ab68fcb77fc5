#include "face3d/blendshape_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dz/regular_file.h"
#include "face3d_log.h"

namespace face3d {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "block values are copied as they lie in the file");

struct Block {
  int32_t rows = 0;
  int32_t cols = 0;
  const uint8_t* values = nullptr;
  int64_t count = 0;
};

// Takes one block header and its values off the front of [p, end); false when
// the dimensions are negative or the values run past the end.
bool TakeBlock(const uint8_t*& p, const uint8_t* end, Block& block) {
  if (end - p < 8) return false;
  std::memcpy(&block.rows, p, 4);
  std::memcpy(&block.cols, p + 4, 4);
  p += 8;
  if (block.rows < 0 || block.cols < 0) return false;
  block.count = int64_t{block.rows} * block.cols;  // at most 2^62
  if (block.count > (end - p) / 4) return false;
  block.values = p;
  p += block.count * 4;
  return true;
}

ReadStatus ParseBlocks(const uint8_t* data, size_t length, Eigen::MatrixXf& shapes,
                       IndexMatrix& indices) {
  const uint8_t* p = data;
  const uint8_t* end = data + length;
  Block blocks[3];
  for (int b = 0; b < 3; ++b) {
    bool ok = TakeBlock(p, end, blocks[b]);
    // Block 3's first `rows` values are the indices, so it needs a column.
    if (ok && b == 2 && blocks[b].rows > 0 && blocks[b].cols == 0) ok = false;
    if (!ok) {
      FACE3D_LOG("=== face3d === blendshape data is truncated or malformed in block %d\n", b + 1);
      return ReadStatus::kMalformed;
    }
  }
  shapes.resize(blocks[0].rows, blocks[0].cols);
  if (blocks[0].count > 0) std::memcpy(shapes.data(), blocks[0].values, blocks[0].count * 4);
  indices.resize(blocks[2].rows, blocks[2].cols);
  if (blocks[2].count > 0) std::memcpy(indices.data(), blocks[2].values, blocks[2].count * 4);
  return ReadStatus::kOk;
}

}  // namespace

ReadStatus ReadBlendShapeStream(std::istream& in, Eigen::MatrixXf& shapes, IndexMatrix& indices) {
  shapes.resize(0, 0);
  indices.resize(0, 0);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseBlocks(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), shapes,
                     indices);
}

ReadStatus ReadBlendShapeFile(const char* path, Eigen::MatrixXf& shapes, IndexMatrix& indices) {
  shapes.resize(0, 0);
  indices.resize(0, 0);
  // Only a regular file: opening a pipe would wait for a writer.
  std::FILE* file = nullptr;
  uint64_t size = 0;
  if (dz::OpenRegularFile(path, &file, &size) != dz::FileOpen::kOpened) return ReadStatus::kNotOpened;
  std::string bytes;
  char chunk[65536];
  for (size_t got = 0; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return ParseBlocks(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), shapes, indices);
}

ReadStatus ReadBlendShapeBuffer(const void* data, size_t length, Eigen::MatrixXf& shapes,
                                IndexMatrix& indices) {
  shapes.resize(0, 0);
  indices.resize(0, 0);
  if (data == nullptr) return ReadStatus::kOk;  // reads as empty blocks
  return ParseBlocks(static_cast<const uint8_t*>(data), length, shapes, indices);
}

}  // namespace face3d
