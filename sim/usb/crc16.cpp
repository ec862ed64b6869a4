/*
 * Computes the description checksum bytewise: each byte is folded into the top of the register,
 * which is then shifted out eight times, most significant bit first.
 */
#include "crc16.h"

namespace rv::usbsim {

uint16_t crc16(const unsigned char *bytes, std::size_t size, uint16_t initial)
{
    uint16_t crc = initial;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x3D65) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

} // namespace rv::usbsim
