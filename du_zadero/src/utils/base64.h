// Base64 (RFC 4648, standard alphabet) over caller buffers with explicit
// capacities. Results: 1 on success, 0 on failure.
#pragma once

namespace dovoradad {

// 4 * ceil(n / 3); 0 with an error line for n <= 0.
int base64_encoded_size(int input_size);
// ceil(3 * n / 4); 0 with an error line for n <= 0.
int base64_decoded_size(int input_size);

// capacity: in, the room in output; out, the characters written. No
// terminating zero is written.
int base64_encode(const unsigned char* input, int length, char* output, int* capacity);
// Skips every byte that is not a Base64 character; "=" ends the decoding in the
// third or fourth place of a quantum and is skipped in the first two.
int base64_decode(const char* input, int length, unsigned char* output, int* capacity);

}  // namespace dovoradad
