#pragma once
// Fixed-width fields: arithmetic that would pass a field's limit stops at the limit instead
// of wrapping (a rich NPC's gold must never turn negative).

#include <cstdint>
#include <limits>

template <class T> T saturated(long long value) {
    if (value > static_cast<long long>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (value < static_cast<long long>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

template <class T> void addSaturated(T& field, long long amount) {
    field = saturated<T>(static_cast<long long>(field) + amount);
}
