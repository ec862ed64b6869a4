#pragma once

#include "common/number.h"

#include <array>
#include <cstdint>

namespace rv::sim {

// The board's configuration values, addressed by the one-byte id the user commands carry
// (see parameter_table.h for ids that do not fit in a byte).
// Each slot keeps its four wire bytes as a 32-bit word: a signed integer for ids up to 127,
// an IEEE float above, exactly as the host wrote them, so a read gives back the same bits.
class ParameterStore
{
public:
    ParameterStore();

    void resetToDefaults();

    std::uint32_t word(std::uint8_t id) const { return m_words[id]; }
    void setWord(std::uint8_t id, std::uint32_t word) { m_words[id] = word; }

    static bool isReal(std::uint8_t id) { return id > 127; }
    rv::Number value(std::uint8_t id) const;
    void setValue(std::uint8_t id, const rv::Number &value);

    // The slot the second-encoder calibration lives in; its largest value means "not calibrated".
    static constexpr std::uint8_t kSecondEncDiff = 30;

private:
    std::array<std::uint32_t, 256> m_words{};
};

} // namespace rv::sim
