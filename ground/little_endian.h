// Little-endian fields, as the BMP headers and the row packets store them:
// lowest byte first, read and written a byte at a time whatever the
// processor's own order and alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace boardtools {

namespace little_endian {

// Spelled out byte by byte, not looped: a 16-bit processor then shifts each
// byte once, by a constant.
template <typename T, std::size_t... I>
T read(const std::uint8_t* bytes, std::index_sequence<I...>) {
    return static_cast<T>((static_cast<T>(static_cast<T>(bytes[I]) << (8 * I)) | ...));
}

template <typename T, std::size_t... I>
void write(T value, std::uint8_t* bytes, std::index_sequence<I...>) {
    ((bytes[I] = static_cast<std::uint8_t>(value >> (8 * I))), ...);
}

} // namespace little_endian

template <typename T> T read_le(const std::uint8_t* bytes) {
    return little_endian::read<T>(bytes, std::make_index_sequence<sizeof(T)>());
}

template <typename T> void write_le(T value, std::uint8_t* bytes) {
    little_endian::write(value, bytes, std::make_index_sequence<sizeof(T)>());
}

} // namespace boardtools
