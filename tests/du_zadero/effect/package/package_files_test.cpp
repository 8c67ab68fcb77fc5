// The whole-file read every package, style and folder-member loader shares,
// over each kind of path a caller may name: a pipe nobody writes to and the
// devices without end are refused unopened and unread, a sparse file by its
// size, and each refusal but the empty file's has its line naming the path
// (an empty file's callers say it: a folder member's read stays silent).
#include "effect/package/package_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "effect_package_kit.h"
#include "log_capture.h"

namespace package_files_test {
namespace {

using dovoradad::ReadWholeFile;
using dz_test::CapturedLog;
using dz_test::TempFolder;

TEST(PackageFiles, EveryKindOfPathIsReadOrRefusedByName) {
  TempFolder folder;
  const std::string& root = folder.path();
  folder.Write("bytes.zip", "PK\3\4 and more");
  folder.Write("empty.zip", "");
  folder.Write("sparse.zip", "");
  ASSERT_EQ(truncate((root + "/sparse.zip").c_str(), static_cast<off_t>(INT_MAX) + 1), 0);
  ASSERT_EQ(mkfifo((root + "/pipe.zip").c_str(), 0600), 0);
  folder.Link(root + "/loop.zip", "loop.zip");
  folder.Link(root + "/nowhere.zip", "dangling.zip");
  folder.Link("/dev/zero", "zero.zip");
  const struct {
    std::string path;
    int result;
    std::string line;  // names the path, then why; empty: no line
  } cases[] = {
      {root + "/bytes.zip", 0, ""},
      {root + "/empty.zip", -3, ""},
      {root + "/sparse.zip", -3, "file " + root + "/sparse.zip too large"},
      {root + "/missing.zip", -7, "fail to read file " + root + "/missing.zip because No such file"},
      {root + "/bytes.zip/inner", -7, "fail to read file " + root + "/bytes.zip/inner because Not a directory"},
      {root + "/loop.zip", -7, "fail to read file " + root + "/loop.zip because Too many levels"},
      {root + "/dangling.zip", -7, "fail to read file " + root + "/dangling.zip because No such file"},
      {root, -8, "fail to read file " + root + " because it is not a regular file"},
      {root + "/pipe.zip", -8, "fail to read file " + root + "/pipe.zip because it is not a regular file"},
      {root + "/zero.zip", -8, "fail to read file " + root + "/zero.zip because it is not a regular file"},
      {"/dev/urandom", -8, "fail to read file /dev/urandom because it is not a regular file"},
      {"", -7, "fail to read file  because No such file"},
      // The line is cut at the logger's length: the path's start shows.
      {root + "/" + std::string(PATH_MAX, 'x'), -7, "fail to read file " + root + "/xxxxxxxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 200));
    std::shared_ptr<dovoradad::ar::GXMemoryBuffer> bytes;
    int result = 1;
    const std::string log = CapturedLog([&] { result = ReadWholeFile(c.path, bytes); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(bytes != nullptr, c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data), bytes->size), "PK\3\4 and more");
    }
    if (c.line.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.line), std::string::npos) << log.substr(0, 400);
    }
  }
}

}  // namespace
}  // namespace package_files_test
