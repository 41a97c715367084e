// Shift-JIS: a lead byte and the byte after it form one double-byte character.
#pragma once

#include <cstdint>

inline bool is_sjis_lead(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
