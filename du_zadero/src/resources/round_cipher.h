// The block transformations of AES (SubBytes, ShiftRows, MixColumns,
// AddRoundKey and the AES-128 key expansion) with a chosen number of rounds.
// Ten rounds give AES-128; the built-in records use two.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dovoradad {

class RoundCipher {
 public:
  static constexpr int kBlockSize = 16;
  static constexpr int kMaxRounds = 10;

  // rounds must lie in 1..kMaxRounds.
  RoundCipher(const uint8_t key[16], int rounds);
  ~RoundCipher();

  RoundCipher(const RoundCipher&) = delete;
  RoundCipher& operator=(const RoundCipher&) = delete;

  void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
  // The equivalent inverse cipher: InvMixColumns is folded into the middle
  // round keys once, so every round is InvSubBytes, InvShiftRows,
  // InvMixColumns, AddRoundKey.
  void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;

  // CBC over whole blocks; size must be a multiple of 16. in and out may not
  // overlap partially (equal pointers are fine).
  void EncryptCbc(const uint8_t iv[16], const uint8_t* in, uint8_t* out, size_t size) const;
  void DecryptCbc(const uint8_t iv[16], const uint8_t* in, uint8_t* out, size_t size) const;

  // Round key r (r in 0..rounds), 16 bytes, of the forward cipher.
  const uint8_t* round_key(int r) const { return enc_keys_[r]; }

 private:
  int rounds_;
  uint8_t enc_keys_[kMaxRounds + 1][16];
  uint8_t dec_keys_[kMaxRounds + 1][16];
};

}  // namespace dovoradad
