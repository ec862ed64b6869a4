#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace rv {

// The CRC16 an ODrive-protocol device expects as the trailer of every request to a non-zero
// endpoint: computed over the device's JSON interface description, it proves the host built its
// endpoint ids from the same description the firmware serves.
class Crc
{
public:
    static constexpr std::uint16_t kPolynomial = 0x3D65;
    static constexpr std::uint16_t kInitial = 0x0001;

    // Most significant bit first, no reflection, no final XOR.
    static std::uint16_t crc16(QByteArrayView bytes, std::uint16_t initial = kInitial);
};

} // namespace rv
