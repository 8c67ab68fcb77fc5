/*
 * Enciphers and deciphers 16-byte blocks, singly or chained, with AES steps and an adjustable
 * round count. The constructor expands the key once into two schedules, one for each direction,
 * and the block methods only read them. The CBC methods run whole blocks through the block methods
 * and keep their chaining value in a local, so no state passes from one call to the next. The
 * lookup tables are computed at compile time from the S-box and field multiplication.
 */
#include "resources/round_cipher.h"

#include <cstring>

namespace dovoradad {
namespace {

// The AES S-box and its inverse.
constexpr uint8_t kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

// Swaps index and value of kSbox: kSbox[0] is 0x63, so table[0x63] is 0. Each slot gets written
// because the S-box is a permutation.
struct InverseSbox {
  uint8_t table[256];
  constexpr InverseSbox() : table() {
    for (int i = 0; i < 256; ++i) table[kSbox[i]] = static_cast<uint8_t>(i);
  }
};
constexpr InverseSbox kInvSbox;

// Doubles a byte in the AES field: when the top bit is shifted out, 0x1b is folded back in. So
// 0x57 gives 0xae, and 0xae gives 0x47.
inline uint8_t xtime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication with XOR as the addition. For 0x57 times 9, bits 0 and 3 of 9 pick
// 0x57 and its eightfold 0x8e, giving 0xd9.
constexpr uint8_t GfMultiply(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  while (b) {
    if (b & 1) p ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
    b >>= 1;
  }
  return p;
}

// Products with the InvMixColumns coefficients, one table each: deciphering
// large records stays a handful of lookups per byte.
struct InverseMixTables {
  uint8_t by9[256], by11[256], by13[256], by14[256];
  constexpr InverseMixTables() : by9(), by11(), by13(), by14() {
    for (int i = 0; i < 256; ++i) {
      const uint8_t x = static_cast<uint8_t>(i);
      by9[i] = GfMultiply(x, 9);
      by11[i] = GfMultiply(x, 11);
      by13[i] = GfMultiply(x, 13);
      by14[i] = GfMultiply(x, 14);
    }
  }
};
constexpr InverseMixTables kMix;

// The state is kept as in FIPS-197: byte 4c + r is row r of column c.
void SubBytes(uint8_t s[16]) {
  for (int i = 0; i < 16; ++i) s[i] = kSbox[s[i]];
}

void InvSubBytes(uint8_t s[16]) {
  for (int i = 0; i < 16; ++i) s[i] = kInvSbox.table[s[i]];
}

// Row r moves r columns to the left (right for the inverse).
void ShiftRows(uint8_t s[16], bool inverse) {
  // A separate buffer is needed: moving bytes in place would overwrite some before they are read.
  uint8_t t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      // Adding 4 keeps the left side of % from going negative: for the inverse with c = 0 and r =
      // 3, the source column is 1.
      const int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
      t[4 * c + r] = s[4 * from + r];
    }
  std::memcpy(s, t, 16);
}

// Multiplies the column by the 2, 3, 1, 1 matrix, where xtime(a) ^ a is three times a. The inputs
// are copied first because each output needs all four. The column db 13 53 45 becomes 8e 4d a1 bc.
void MixColumn(uint8_t col[4]) {
  const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
  col[0] = static_cast<uint8_t>(xtime(a0) ^ (xtime(a1) ^ a1) ^ a2 ^ a3);
  col[1] = static_cast<uint8_t>(a0 ^ xtime(a1) ^ (xtime(a2) ^ a2) ^ a3);
  col[2] = static_cast<uint8_t>(a0 ^ a1 ^ xtime(a2) ^ (xtime(a3) ^ a3));
  col[3] = static_cast<uint8_t>((xtime(a0) ^ a0) ^ a1 ^ a2 ^ xtime(a3));
}

// Undoes MixColumn with the coefficients 14, 11, 13 and 9, each product being a table lookup.
void InvMixColumn(uint8_t col[4]) {
  const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
  col[0] = kMix.by14[a0] ^ kMix.by11[a1] ^ kMix.by13[a2] ^ kMix.by9[a3];
  col[1] = kMix.by9[a0] ^ kMix.by14[a1] ^ kMix.by11[a2] ^ kMix.by13[a3];
  col[2] = kMix.by13[a0] ^ kMix.by9[a1] ^ kMix.by14[a2] ^ kMix.by11[a3];
  col[3] = kMix.by11[a0] ^ kMix.by13[a1] ^ kMix.by9[a2] ^ kMix.by14[a3];
}

void MixColumns(uint8_t s[16]) {
  for (int c = 0; c < 4; ++c) MixColumn(s + 4 * c);
}

void InvMixColumns(uint8_t s[16]) {
  for (int c = 0; c < 4; ++c) InvMixColumn(s + 4 * c);
}

// XOR is its own inverse, so both directions use this step.
void AddRoundKey(uint8_t s[16], const uint8_t k[16]) {
  for (int i = 0; i < 16; ++i) s[i] ^= k[i];
}

}  // namespace

// An out-of-range count is clamped before it sizes anything: 0 becomes 1 and 12 becomes 10.
RoundCipher::RoundCipher(const uint8_t key[16], int rounds)
    : rounds_(rounds < 1 ? 1 : (rounds > kMaxRounds ? kMaxRounds : rounds)) {
  // AES-128 key expansion; only the words the rounds use are made.
  uint8_t w[4 * (kMaxRounds + 1)][4];
  std::memcpy(w, key, 16);
  uint8_t rcon = 0x01;
  // One round key more than there are rounds, four words each: two rounds need 12 words.
  const int words = 4 * (rounds_ + 1);
  for (int i = 4; i < words; ++i) {
    uint8_t t[4] = {w[i - 1][0], w[i - 1][1], w[i - 1][2], w[i - 1][3]};
    if (i % 4 == 0) {
      // The first byte is saved because t[0] is overwritten before the rotation needs it for t[3].
      const uint8_t t0 = t[0];
      t[0] = static_cast<uint8_t>(kSbox[t[1]] ^ rcon);
      t[1] = kSbox[t[2]];
      t[2] = kSbox[t[3]];
      t[3] = kSbox[t0];
      rcon = xtime(rcon);
    }
    for (int j = 0; j < 4; ++j) w[i][j] = w[i - 4][j] ^ t[j];
  }
  for (int r = 0; r <= rounds_; ++r) {
    std::memcpy(enc_keys_[r], w[4 * r], 16);
    std::memcpy(dec_keys_[r], w[4 * r], 16);
    // The first and last keys stay as they are because DecryptBlock applies them without an
    // InvMixColumns beside them. With two rounds only key 1 is transformed.
    if (r > 0 && r < rounds_) InvMixColumns(dec_keys_[r]);
  }
  // The expanded words hold key material: do not leave them on the stack.
  volatile uint8_t* wipe = &w[0][0];
  // Writing through a volatile pointer keeps the compiler from dropping stores to an array that is
  // not read again.
  for (size_t i = 0; i < sizeof(w); ++i) wipe[i] = 0;
}

RoundCipher::~RoundCipher() {
  volatile uint8_t* wipe = &enc_keys_[0][0];
  for (size_t i = 0; i < sizeof(enc_keys_); ++i) wipe[i] = 0;
  wipe = &dec_keys_[0][0];
  for (size_t i = 0; i < sizeof(dec_keys_); ++i) wipe[i] = 0;
}

// Works on a local copy, so in and out may be the same block. The last round leaves out
// MixColumns, and with one round the loop does not run at all.
void RoundCipher::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  uint8_t s[16];
  std::memcpy(s, in, 16);
  AddRoundKey(s, enc_keys_[0]);
  for (int r = 1; r < rounds_; ++r) {
    SubBytes(s);
    ShiftRows(s, false);
    MixColumns(s);
    AddRoundKey(s, enc_keys_[r]);
  }
  SubBytes(s);
  ShiftRows(s, false);
  AddRoundKey(s, enc_keys_[rounds_]);
  std::memcpy(out, s, 16);
}

// Takes the keys from last to first. Mixing before adding the key is right only because
// InvMixColumns is linear over XOR and the middle keys were put through it too.
void RoundCipher::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  uint8_t s[16];
  std::memcpy(s, in, 16);
  AddRoundKey(s, dec_keys_[rounds_]);
  for (int r = rounds_ - 1; r > 0; --r) {
    InvSubBytes(s);
    ShiftRows(s, true);
    InvMixColumns(s);
    AddRoundKey(s, dec_keys_[r]);
  }
  InvSubBytes(s);
  ShiftRows(s, true);
  AddRoundKey(s, dec_keys_[0]);
  std::memcpy(out, s, 16);
}

void RoundCipher::EncryptCbc(const uint8_t iv[16], const uint8_t* in, uint8_t* out,
                             size_t size) const {
  uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  // Bytes past the last whole block are neither read nor written: a size of 40 handles 32.
  for (size_t off = 0; off + 16 <= size; off += 16) {
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = in[off + i] ^ chain[i];
    // The ciphertext goes straight into chain, ready to be mixed into the next block.
    EncryptBlock(block, chain);
    std::memcpy(out + off, chain, 16);
  }
}

void RoundCipher::DecryptCbc(const uint8_t iv[16], const uint8_t* in, uint8_t* out,
                             size_t size) const {
  uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  for (size_t off = 0; off + 16 <= size; off += 16) {
    uint8_t cipher[16], plain[16];
    std::memcpy(cipher, in + off, 16);  // in may be out
    DecryptBlock(cipher, plain);
    for (int i = 0; i < 16; ++i) out[off + i] = plain[i] ^ chain[i];
    // The saved ciphertext is chained, not in[off], which the output has already replaced when
    // both pointers are equal.
    std::memcpy(chain, cipher, 16);
  }
}

}  // namespace dovoradad
