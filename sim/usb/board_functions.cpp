// The functions a board offers. Arguments and results are ordinary endpoints that the host writes
// before the call and reads after it; the call itself carries nothing.
#include "board.h"

namespace rv::usbsim {

double Board::input(const EndpointInfo &function, std::size_t index) const
{
    return index < function.inputs.size() ? m_values.number(function.inputs[index]) : 0.0;
}

void Board::setOutput(const EndpointInfo &function, std::size_t index, double value)
{
    if (index < function.outputs.size())
        m_values.setNumber(function.outputs[index], value);
}

void Board::clearErrors()
{
    for (const EndpointInfo &info : m_description->endpoints())
        if (info.path == u"error" || info.path.endsWith(u".error"))
            m_values.setNumber(info.id, 0);
}

void Board::call(const EndpointInfo &function, int64_t nowMs)
{
    const QString &path = function.path;
    if (path == u"clear_errors") {
        clearErrors();
    } else if (path == u"save_configuration") {
        m_savedConfiguration = m_values.configuration();
        setOutput(function, 0, 1);
    } else if (path == u"erase_configuration") {
        m_savedConfiguration.clear();
        m_values.loadConfiguration(m_savedConfiguration);
    } else if (path == u"reboot") {
        reboot(nowMs);
    } else if (path == u"enter_dfu_mode") {
        // The board now waits for a firmware image as another USB device; to this bus it is gone.
        m_inDfu = true;
    } else if (path == u"test_function") {
        // A counter: every call adds its argument to the result.
        const double count = function.outputs.empty() ? 0.0 : m_values.number(function.outputs[0]);
        setOutput(function, 0, count + input(function, 0));
    } else if (path == u"get_adc_voltage") {
        const double gpio = input(function, 0);
        setOutput(function, 0, gpio >= 1 && gpio <= 16 ? 1.65 : 0.0);
    } else if (path == u"axis0.encoder.set_linear_count") {
        const double cpr = m_values.number(m_description->idOf(QStringLiteral("axis0.encoder.config.cpr")));
        if (cpr != 0)
            m_motor.setPosition(input(function, 0) / cpr);
    } else if (path.endsWith(u".controller.move_incremental")) {
        const QString axis = path.section(u'.', 0, 0);
        const int inputPos = m_description->idOf(axis + QStringLiteral(".controller.input_pos"));
        const int estimate = m_description->idOf(axis + QStringLiteral(".encoder.pos_estimate"));
        const bool fromInput = input(function, 1) != 0;
        m_values.setNumber(inputPos, m_values.number(fromInput ? inputPos : estimate) + input(function, 0));
    }
    // Everything else (watchdog feed, brakes, status queries) has no effect here; status queries
    // answer the zeros their results hold.
}

} // namespace rv::usbsim
