#pragma once
// The host game's binary records: little-endian numbers and texts with a length byte in
// front, held in a field of fixed size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

template <class T> T getNumber(const std::uint8_t* bytes, std::size_t offset) {
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<U>(U(bytes[offset + i]) << (8 * i));
    return static_cast<T>(value);
}

template <class T> void putNumber(std::uint8_t* bytes, std::size_t offset, T number) {
    auto value = static_cast<std::make_unsigned_t<T>>(number);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A length byte above the field's room is read as the room; the bytes behind it are junk.
inline std::string getText(const std::uint8_t* bytes, std::size_t offset, std::size_t maxLength) {
    std::size_t length = std::min<std::size_t>(bytes[offset], maxLength);
    return std::string(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

inline void putText(std::uint8_t* bytes, std::size_t offset, std::size_t maxLength,
                    const std::string& text) {
    std::size_t length = std::min(text.size(), maxLength);
    bytes[offset] = static_cast<std::uint8_t>(length);
    std::memcpy(bytes + offset + 1, text.data(), length);
}
