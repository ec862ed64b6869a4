#include "parameter_store.h"

#include "parameter_table.h"

#include <bit>

namespace rv::sim {

ParameterStore::ParameterStore()
{
    resetToDefaults();
}

void ParameterStore::resetToDefaults()
{
    m_words.fill(0);
    // Only the board's own ids: the USB family's defaults would land on the slots their low
    // bytes share with the board's values.
    for (const auto &entry : parameterDefaults()) {
        if (isBoardParameter(entry.id))
            setValue(static_cast<std::uint8_t>(entry.id), entry.value);
    }
}

rv::Number ParameterStore::value(std::uint8_t id) const
{
    if (isReal(id))
        return rv::Number::real(std::bit_cast<float>(m_words[id]));
    return rv::Number::integer(static_cast<std::int32_t>(m_words[id]));
}

void ParameterStore::setValue(std::uint8_t id, const rv::Number &value)
{
    if (isReal(id))
        m_words[id] = std::bit_cast<std::uint32_t>(static_cast<float>(value.toDouble()));
    else
        m_words[id] = static_cast<std::uint32_t>(static_cast<std::int32_t>(value.toInt()));
}

} // namespace rv::sim
