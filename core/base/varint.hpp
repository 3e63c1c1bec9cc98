// Sizes and numbers kept in few bytes: seven bits a byte, low bits first, the high bit set on
// every byte but the last, so that a small number costs one byte.
#pragma once

#include <cstddef>
#include <string>

namespace pellux {

// The most bytes a number of size_t takes.
inline constexpr size_t VARINT_MAX_BYTES = (sizeof(size_t) * 8 + 6) / 7;

// Writes `n` at `out` (room for VARINT_MAX_BYTES); returns how many bytes it took.
inline size_t write_varint(char* out, size_t n) {
    size_t bytes = 0;
    for (; n >= 0x80; n >>= 7)
        out[bytes++] = static_cast<char>((n & 0x7f) | 0x80);
    out[bytes++] = static_cast<char>(n);
    return bytes;
}

// Appends `n` to `out`.
inline void append_varint(std::string& out, size_t n) {
    char bytes[VARINT_MAX_BYTES];
    out.append(bytes, write_varint(bytes, n));
}

// The number at `at`, which must hold one that write_varint wrote; `at` is moved past it.
// Readers of bytes that may not be one check as they read instead.
inline size_t read_varint(const unsigned char*& at) {
    size_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
        unsigned char byte = *at++;
        n |= static_cast<size_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return n;
    }
}

} // namespace pellux
