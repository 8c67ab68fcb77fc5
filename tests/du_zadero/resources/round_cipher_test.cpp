#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "resources/round_cipher.h"

namespace {

using dovoradad::RoundCipher;

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// The full ten rounds must be AES-128: the published key expansion and cipher
// examples check every transformation the reduced cipher is built from.
TEST(RoundCipher, FullRoundsMatchPublishedAes128Vectors) {
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  RoundCipher aes(key.data(), 10);
  EXPECT_EQ(Bytes(aes.round_key(1), 16), Hex("a0fafe1788542cb123a339392a6c7605"));
  EXPECT_EQ(Bytes(aes.round_key(2), 16), Hex("f2c295f27a96b9435935807a7359f67f"));
  EXPECT_EQ(Bytes(aes.round_key(10), 16), Hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));

  const auto in = Hex("3243f6a8885a308d313198a2e0370734");
  uint8_t out[16], back[16];
  aes.EncryptBlock(in.data(), out);
  EXPECT_EQ(Bytes(out, 16), Hex("3925841d02dc09fbdc118597196a0b32"));
  aes.DecryptBlock(out, back);
  EXPECT_EQ(Bytes(back, 16), in);

  const auto key2 = Hex("000102030405060708090a0b0c0d0e0f");
  RoundCipher aes2(key2.data(), 10);
  const auto plain = Hex("00112233445566778899aabbccddeeff");
  aes2.EncryptBlock(plain.data(), out);
  EXPECT_EQ(Bytes(out, 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
  aes2.DecryptBlock(out, back);
  EXPECT_EQ(Bytes(back, 16), plain);
}

// The reduced cipher uses the first round keys of the same expansion, and the
// equivalent inverse undoes it for every round count.
TEST(RoundCipher, ReducedRoundsInvertAndShareTheKeySchedule) {
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  RoundCipher full(key.data(), 10);
  std::mt19937 rng(7);
  for (int rounds = 1; rounds <= 10; ++rounds) {
    RoundCipher cipher(key.data(), rounds);
    for (int r = 0; r <= rounds; ++r)
      EXPECT_EQ(Bytes(cipher.round_key(r), 16), Bytes(full.round_key(r), 16));
    for (int trial = 0; trial < 20; ++trial) {
      uint8_t in[16], out[16], back[16];
      for (auto& b : in) b = static_cast<uint8_t>(rng());
      cipher.EncryptBlock(in, out);
      cipher.DecryptBlock(out, back);
      ASSERT_EQ(Bytes(back, 16), Bytes(in, 16)) << rounds << " rounds";
    }
  }
}

// CBC chains blocks: equal plain blocks give different cipher blocks, and
// in-place deciphering works.
TEST(RoundCipher, CbcChainsAndRunsInPlace) {
  const auto key = Hex("000102030405060708090a0b0c0d0e0f");
  const auto iv = Hex("0f0e0d0c0b0a09080706050403020100");
  RoundCipher cipher(key.data(), 2);
  std::vector<uint8_t> plain(48, 0x41), sealed(48);
  cipher.EncryptCbc(iv.data(), plain.data(), sealed.data(), plain.size());
  EXPECT_NE(Bytes(sealed.data(), 16), Bytes(sealed.data() + 16, 16));
  uint8_t first[16];
  uint8_t xored[16];
  for (int i = 0; i < 16; ++i) xored[i] = plain[i] ^ iv[i];
  cipher.EncryptBlock(xored, first);
  EXPECT_EQ(Bytes(first, 16), Bytes(sealed.data(), 16));
  cipher.DecryptCbc(iv.data(), sealed.data(), sealed.data(), sealed.size());
  EXPECT_EQ(sealed, plain);
}

}  // namespace
