// Reading the three-block blend-shape format from memory and from files,
// including images that lie about their sizes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <thread>

#include "cube_blendshapes.h"
#include "temp_file.h"
#include "face3d/blendshape_reader.h"

namespace face3d {
namespace {

using face3d_test::BlendShapeImage;
using face3d_test::CubeShapes;
using face3d_test::CubeTriangles;
using face3d_test::PutInt;

// The three sizes are an empty block, six values to step over, and 5 x 0, which has a nonzero
// dimension yet no values. The reader has to go by the product: for 2 x 3 the third block starts
// 24 bytes later than for 5 x 0.
TEST(BlendShapeReader, SkipsBlockTwoOnlyWhenItHoldsValues) {
  const Eigen::MatrixXf shapes = CubeShapes(53);
  for (auto [rows2, cols2] : {std::pair{0, 0}, std::pair{2, 3}, std::pair{5, 0}}) {
    const std::string image = BlendShapeImage(shapes, rows2, cols2, CubeTriangles());
    Eigen::MatrixXf read;
    IndexMatrix indices;
    ASSERT_EQ(ReadBlendShapeBuffer(image.data(), image.size(), read, indices), ReadStatus::kOk);
    EXPECT_EQ(read, shapes);
    // The shape is asserted first because the loop below indexes 36 entries, three for each of the
    // 12 cube triangles.
    ASSERT_EQ(indices.rows(), 36);
    ASSERT_EQ(indices.cols(), 1);
    for (int k = 0; k < 36; ++k) EXPECT_EQ(indices(k), CubeTriangles()[k]);

    const dz_test::TempFile path(image, "_reader.bin");
    Eigen::MatrixXf from_file;
    IndexMatrix file_indices;
    ASSERT_EQ(ReadBlendShapeFile(path.c_str(), from_file, file_indices), ReadStatus::kOk);
    EXPECT_EQ(from_file, shapes);
    EXPECT_EQ(file_indices, indices);
  }
}

TEST(BlendShapeReader, MissingFileAndNullBufferReadAsEmpty) {
  // Both outputs start filled, so finding them empty proves the reader cleared them.
  Eigen::MatrixXf shapes = Eigen::MatrixXf::Ones(3, 3);
  IndexMatrix indices = IndexMatrix::Ones(3, 1);
  EXPECT_EQ(ReadBlendShapeFile("/nonexistent/face3d.bin", shapes, indices), ReadStatus::kNotOpened);
  EXPECT_EQ(shapes.size(), 0);
  EXPECT_EQ(indices.size(), 0);
  EXPECT_EQ(ReadBlendShapeFile(nullptr, shapes, indices), ReadStatus::kNotOpened);
  // A null buffer counts as success even with a size of 100, unlike a file that cannot be opened,
  // so the status alone does not tell a caller that shapes were read.
  EXPECT_EQ(ReadBlendShapeBuffer(nullptr, 100, shapes, indices), ReadStatus::kOk);
  EXPECT_EQ(shapes.size(), 0);
}

// A pipe is refused before it is opened (opening it would wait for a
// writer). The read runs on a thread; until it is done the test keeps giving
// the pipe a writer for a moment, so a reader that waited ends with the pipe's
// end and the test fails on the result instead of hanging.
TEST(BlendShapeReader, PipeIsRefusedWithoutWaiting) {
  // The process id keeps parallel runs apart, and removing a leftover first matters because mkfifo
  // fails when the path exists.
  const std::string fifo = testing::TempDir() + "face3d_fifo_" + std::to_string(::getpid());
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  // A plain variable is enough here: the thread writes it, and the test reads it only after join.
  ReadStatus status = ReadStatus::kOk;
  std::thread reader([&] {
    Eigen::MatrixXf shapes;
    IndexMatrix indices;
    status = ReadBlendShapeFile(fifo.c_str(), shapes, indices);
    done = true;
  });
  while (!done) {
    // On Linux, opening a pipe for reading and writing does not block and releases a reader
    // waiting in open; closing it again then gives that reader end of file.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (writer >= 0) close(writer);
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(status, ReadStatus::kNotOpened);
  std::remove(fifo.c_str());
}

// Builds the 8 bytes that start each block, rows before columns.
std::string Header(int32_t rows, int32_t cols) {
  std::string s;
  PutInt(s, rows);
  PutInt(s, cols);
  return s;
}

TEST(BlendShapeReader, RefusesBlocksThatDoNotFit) {
  const std::string good = BlendShapeImage(CubeShapes(53), 2, 3, CubeTriangles());
  // Both offsets mark where a block ends: 8 + 5088 = 5096 for the first and 5096 + 8 + 24 = 5128
  // for the second. The cuts in the table are taken relative to them.
  const size_t block1 = 8 + 24 * 53 * 4;
  const size_t block2 = block1 + 8 + 6 * 4;
  const std::string empty_block = Header(0, 0);
  // Sizes have to be computed in wide integers. In the huge block 2 case, 2^30 x 16 is 2^34
  // values, which wraps to 0 in 32 bits and would pass as an empty block.
  struct Case {
    const char* name;
    std::string image;
  } cases[] = {
      {"empty image", ""},
      {"inside block 1 header", good.substr(0, 5)},
      {"inside block 1 values", good.substr(0, block1 - 1)},
      {"inside block 2 header", good.substr(0, block1 + 4)},
      {"inside block 2 values", good.substr(0, block2 - 4)},
      {"block 3 missing", good.substr(0, block2)},
      {"inside block 3 values", good.substr(0, good.size() - 4)},
      {"negative rows", Header(-3, 53) + empty_block + empty_block},
      {"negative columns", Header(0, 0) + Header(2, -1) + empty_block},
      {"negative index count", empty_block + empty_block + Header(-1, 1)},
      {"huge block 1", Header(0x7fffffff, 0x7fffffff) + empty_block + empty_block},
      {"huge block 2", empty_block + Header(0x40000000, 0x10) + empty_block},
      {"indices without a column", empty_block + empty_block + Header(3, 0)},
      // Counts at -1, the int32 limits and one value past the bytes.
      {"rows -1", Header(-1, 1) + empty_block + empty_block},
      {"rows INT32_MIN", Header(INT32_MIN, 1) + empty_block + empty_block},
      {"columns INT32_MIN", empty_block + Header(1, INT32_MIN) + empty_block},
      {"rows INT32_MAX", Header(INT32_MAX, 1) + empty_block + empty_block},
      {"index count INT32_MAX", empty_block + empty_block + Header(INT32_MAX, 1)},
      {"one value past the bytes", Header(2, 1) + std::string(4, '\0') + empty_block + empty_block},
  };
  for (const Case& c : cases) {
    Eigen::MatrixXf shapes;
    IndexMatrix indices;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadBlendShapeBuffer(c.image.data(), c.image.size(), shapes, indices),
              ReadStatus::kMalformed)
        << c.name;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("=== face3d === "), std::string::npos);
    // Refusal leaves both outputs empty even if an earlier block was complete, as when block 3 is
    // missing after 53 good shapes.
    EXPECT_EQ(shapes.size(), 0) << c.name;
    EXPECT_EQ(indices.size(), 0) << c.name;

    // The stream reader has to reach the same verdict on the same bytes.
    std::istringstream stream(c.image);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadBlendShapeStream(stream, shapes, indices), ReadStatus::kMalformed) << c.name;
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
}  // namespace face3d
