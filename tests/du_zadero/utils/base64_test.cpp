#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "du_zadero_utils.h"
#include "utils/base64.h"

namespace {

using dovoradad::base64_decode;
using dovoradad::base64_encode;

std::string encode(const std::string& in) {
  std::string out(dovoradad::base64_encoded_size(static_cast<int>(in.size())) + 8, '\0');
  int cap = static_cast<int>(out.size());
  EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()), out.data(), &cap),
            1);
  out.resize(cap);
  return out;
}

std::string decode(const std::string& in) {
  std::string out(in.size() + 8, '\0');
  int cap = static_cast<int>(out.size());
  EXPECT_EQ(base64_decode(in.data(), static_cast<int>(in.size()),
                          reinterpret_cast<unsigned char*>(out.data()), &cap),
            1);
  out.resize(cap);
  return out;
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(encode(plain), coded);
    EXPECT_EQ(decode(coded), plain);
  }
  const std::string all_bytes = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  EXPECT_EQ(decode(encode(all_bytes)), all_bytes);
  // A short tail reads only its own bytes: what follows it in memory (0xFF
  // here) must not leak into the last sextets.
  const unsigned char tail[] = {'f', 'o', 0xFF, 0xFF};
  for (const auto& [length, coded] : {std::pair{1, "Zg=="}, std::pair{2, "Zm8="}}) {
    char out[8] = {};
    int cap = sizeof(out);
    ASSERT_EQ(base64_encode(tail, length, out, &cap), 1);
    EXPECT_EQ(std::string(out, cap), coded);
  }
}

TEST(Base64, Sizes) {
  du_zadero_set_log_level(5);  // keep the expected error lines quiet
  EXPECT_EQ(dovoradad::base64_encoded_size(0), 0);
  EXPECT_EQ(dovoradad::base64_encoded_size(1), 4);
  EXPECT_EQ(dovoradad::base64_encoded_size(3), 4);
  EXPECT_EQ(dovoradad::base64_encoded_size(4), 8);
  EXPECT_EQ(dovoradad::base64_decoded_size(-1), 0);
  EXPECT_EQ(dovoradad::base64_decoded_size(4), 3);
  EXPECT_EQ(dovoradad::base64_decoded_size(3), 3);
  // The encoded size must stay an int: 1610612733 bytes make 536870911
  // groups of four (2147483644 characters), one byte more needs 2^31.
  EXPECT_EQ(dovoradad::base64_encoded_size(1610612733), 2147483644);
  EXPECT_EQ(dovoradad::base64_encoded_size(1610612734), 0);
  EXPECT_EQ(dovoradad::base64_encoded_size(INT_MAX), 0);
  du_zadero_set_log_level(3);
}

TEST(Base64, CapacityAndNullArguments) {
  du_zadero_set_log_level(5);
  const unsigned char two[2] = {'f', 'o'};
  char out[4];
  int cap = 3;  // two bytes encode to three characters plus padding: 4 needed
  EXPECT_EQ(base64_encode(two, 2, out, &cap), 0);
  cap = 4;
  EXPECT_EQ(base64_encode(two, 2, out, &cap), 1);
  EXPECT_EQ(cap, 4);
  EXPECT_EQ(base64_encode(nullptr, 2, out, &cap), 0);
  EXPECT_EQ(base64_encode(two, 0, out, &cap), 0);
  EXPECT_EQ(base64_encode(two, 2, out, nullptr), 0);
  unsigned char bytes[3];
  cap = 2;
  EXPECT_EQ(base64_decode("Zm9v", 4, bytes, &cap), 0);
  cap = 3;  // four characters decode to at most three bytes: exactly enough
  EXPECT_EQ(base64_decode("Zm9v", 4, bytes, &cap), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), cap), "foo");
  EXPECT_EQ(base64_decode(nullptr, 4, bytes, &cap), 0);
  du_zadero_set_log_level(3);
}

TEST(Base64, DecoderSkipsAndStops) {
  EXPECT_EQ(decode("Zm9v\nYmFy"), "foobar");
  EXPECT_EQ(decode("Zm 9v"), "foo");
  EXPECT_EQ(decode("Zm8"), "fo");               // missing padding
  EXPECT_EQ(decode("=Zm8="), "fo");             // padding before c1 is skipped
  EXPECT_EQ(decode("Z=m8"), "fo");              // skipped before c2 too
  EXPECT_EQ(decode("Zg==Zm9v"), "f");           // padding in place 3 ends the text
  EXPECT_EQ(decode("Zm8=Zm9v"), "fo");          // and in place 4
  EXPECT_EQ(decode("Z"), "");                   // c1 alone yields nothing
  EXPECT_EQ(decode("\x80\xff" "Zm9v"), "foo");  // high bytes are not Base64
  EXPECT_EQ(decode(std::string("Zm\0" "9v", 5)), "foo");  // nor is a NUL byte
}

}  // namespace
