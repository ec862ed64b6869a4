#pragma once

#include <cstddef>
#include <cstdint>

namespace rv::usbsim {

// The description checksum that every request to a non-zero endpoint must repeat as its trailer:
// CRC16 with polynomial 0x3D65, initial value 1, most significant bit first, no final XOR.
uint16_t crc16(const unsigned char *bytes, std::size_t size, uint16_t initial = 1);

} // namespace rv::usbsim
