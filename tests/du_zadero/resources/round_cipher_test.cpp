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

// A textbook form of the same block transformations, written apart from the
// library's: the S-box comes from field inverses and the affine map, products
// from shift-and-add, and deciphering runs the plain inverse rounds (round
// keys as expanded, InvMixColumns after AddRoundKey). Reduced round counts
// have no published vectors; this gives them independent expected bytes.
struct ReferenceCipher {
  uint8_t sbox[256];
  uint8_t inv[256];
  uint8_t keys[11][16];
  int rounds;

  static uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (b & (1 << bit)) p ^= a;
      a = static_cast<uint8_t>((a << 1) ^ (a & 0x80 ? 0x1b : 0));
    }
    return p;
  }
  static uint8_t Rotl(uint8_t x, int n) { return static_cast<uint8_t>(x << n | x >> (8 - n)); }

  ReferenceCipher(const uint8_t* key, int round_count) : rounds(round_count) {
    for (int x = 0; x < 256; ++x) {
      uint8_t inverse = 0;
      for (int y = 1; y < 256 && x; ++y)
        if (Mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) inverse = static_cast<uint8_t>(y);
      const uint8_t b = inverse;
      sbox[x] = static_cast<uint8_t>(b ^ Rotl(b, 1) ^ Rotl(b, 2) ^ Rotl(b, 3) ^ Rotl(b, 4) ^ 0x63);
      inv[sbox[x]] = static_cast<uint8_t>(x);
    }
    uint8_t w[44][4];
    for (int i = 0; i < 16; ++i) w[i / 4][i % 4] = key[i];
    uint8_t rcon = 1;
    for (int i = 4; i < 44; ++i) {
      uint8_t t[4] = {w[i - 1][0], w[i - 1][1], w[i - 1][2], w[i - 1][3]};
      if (i % 4 == 0) {
        const uint8_t r[4] = {sbox[t[1]], sbox[t[2]], sbox[t[3]], sbox[t[0]]};
        for (int j = 0; j < 4; ++j) t[j] = r[j];
        t[0] ^= rcon;
        rcon = Mul(rcon, 2);
      }
      for (int j = 0; j < 4; ++j) w[i][j] = w[i - 4][j] ^ t[j];
    }
    for (int r = 0; r <= 10; ++r)
      for (int i = 0; i < 16; ++i) keys[r][i] = w[4 * r + i / 4][i % 4];
  }

  // state[r][c] is the byte at 4c + r of the block.
  static void Mix(uint8_t s[16], const uint8_t m[4][4]) {
    for (int c = 0; c < 4; ++c) {
      uint8_t col[4];
      for (int r = 0; r < 4; ++r) {
        col[r] = 0;
        for (int k = 0; k < 4; ++k) col[r] ^= Mul(m[r][k], s[4 * c + k]);
      }
      for (int r = 0; r < 4; ++r) s[4 * c + r] = col[r];
    }
  }
  static void Shift(uint8_t s[16], int direction) {
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) t[4 * c + r] = s[4 * ((c + direction * r + 16) % 4) + r];
    for (int i = 0; i < 16; ++i) s[i] = t[i];
  }
  void Encrypt(const uint8_t in[16], uint8_t out[16]) const {
    static const uint8_t kMix[4][4] = {{2, 3, 1, 1}, {1, 2, 3, 1}, {1, 1, 2, 3}, {3, 1, 1, 2}};
    uint8_t s[16];
    for (int i = 0; i < 16; ++i) s[i] = in[i] ^ keys[0][i];
    for (int r = 1; r <= rounds; ++r) {
      for (auto& b : s) b = sbox[b];
      Shift(s, 1);
      if (r != rounds) Mix(s, kMix);
      for (int i = 0; i < 16; ++i) s[i] ^= keys[r][i];
    }
    for (int i = 0; i < 16; ++i) out[i] = s[i];
  }
  void Decrypt(const uint8_t in[16], uint8_t out[16]) const {
    static const uint8_t kInvMix[4][4] = {
        {14, 11, 13, 9}, {9, 14, 11, 13}, {13, 9, 14, 11}, {11, 13, 9, 14}};
    uint8_t s[16];
    for (int i = 0; i < 16; ++i) s[i] = in[i] ^ keys[rounds][i];
    for (int r = rounds - 1; r >= 0; --r) {
      Shift(s, -1);
      for (auto& b : s) b = inv[b];
      for (int i = 0; i < 16; ++i) s[i] ^= keys[r][i];
      if (r != 0) Mix(s, kInvMix);
    }
    for (int i = 0; i < 16; ++i) out[i] = s[i];
  }
};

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

// Every round count against the textbook form, both directions; out-of-range
// counts are taken as the nearest allowed one.
TEST(RoundCipher, ReducedRoundsMatchATextbookImplementation) {
  const auto key = Hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
  std::mt19937 rng(11);
  const struct {
    int asked;
    int used;
  } counts[] = {{1, 1}, {2, 2}, {3, 3}, {5, 5}, {9, 9}, {10, 10}, {0, 1}, {-3, 1}, {11, 10}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.asked);
    RoundCipher cipher(key.data(), c.asked);
    const ReferenceCipher reference(key.data(), c.used);
    for (int trial = 0; trial < 4; ++trial) {
      uint8_t in[16], out[16], expected[16];
      for (auto& b : in) b = static_cast<uint8_t>(rng());
      cipher.EncryptBlock(in, out);
      reference.Encrypt(in, expected);
      ASSERT_EQ(Bytes(out, 16), Bytes(expected, 16));
      cipher.DecryptBlock(in, out);
      reference.Decrypt(in, expected);
      ASSERT_EQ(Bytes(out, 16), Bytes(expected, 16));
    }
  }
  // The textbook form itself reproduces the published ten-round example.
  const ReferenceCipher aes(Hex("000102030405060708090a0b0c0d0e0f").data(), 10);
  uint8_t out[16];
  aes.Encrypt(Hex("00112233445566778899aabbccddeeff").data(), out);
  EXPECT_EQ(Bytes(out, 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

// Three blocks of CBC in both directions against the chain built by hand from
// the textbook block cipher; a partial tail block is left alone.
TEST(RoundCipher, CbcMatchesTheChainByHand) {
  const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
  const RoundCipher cipher(key.data(), 2);
  const ReferenceCipher reference(key.data(), 2);
  std::vector<uint8_t> plain(48 + 5);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 29 + 3);
  std::vector<uint8_t> expected(48);
  std::vector<uint8_t> chain(iv);
  for (size_t off = 0; off < 48; off += 16) {
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = plain[off + i] ^ chain[i];
    reference.Encrypt(block, &expected[off]);
    chain.assign(expected.begin() + off, expected.begin() + off + 16);
  }
  std::vector<uint8_t> sealed(plain.size(), 0xcd);
  cipher.EncryptCbc(iv.data(), plain.data(), sealed.data(), plain.size());
  EXPECT_EQ(std::vector<uint8_t>(sealed.begin(), sealed.begin() + 48), expected);
  EXPECT_EQ(std::vector<uint8_t>(sealed.begin() + 48, sealed.end()), std::vector<uint8_t>(5, 0xcd));

  std::vector<uint8_t> opened(plain.size(), 0xcd);
  cipher.DecryptCbc(iv.data(), expected.data(), opened.data(), 48);
  EXPECT_EQ(std::vector<uint8_t>(opened.begin(), opened.begin() + 48),
            std::vector<uint8_t>(plain.begin(), plain.begin() + 48));
  EXPECT_EQ(std::vector<uint8_t>(opened.begin() + 48, opened.end()), std::vector<uint8_t>(5, 0xcd));
}

}  // namespace
