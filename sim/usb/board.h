#pragma once

#include "description.h"
#include "endpoint_values.h"
#include "motor_model.h"
#include "request_packet.h"

#include <QJsonObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace rv::usbsim {

// What one request did: the answer data to queue on the IN endpoint (if any) and whether the
// board's state changed in a way worth persisting.
struct Reply
{
    std::optional<std::vector<uint8_t>> answer; // data only; the sequence echo is added by the bus
    bool changed = false;
};

// The emulated ODrive-protocol board: its description, the values behind its endpoints, the saved
// configuration, the motor, and whether it is on the bus at all (it leaves while it reboots and
// for good once it has gone into DFU mode).
class Board
{
public:
    // A factory-fresh board that powered up at nowMs.
    Board(std::shared_ptr<const Description> description, int64_t nowMs);
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    const Description &description() const { return *m_description; }

    Reply handle(const Request &request, int64_t nowMs);
    bool present(int64_t nowMs) const { return !m_inDfu && nowMs >= m_awayUntilMs; }
    uint64_t bootCount() const { return m_bootCount; }

    QJsonObject toJson() const;
    // Takes over a saved board; false (and the board stays as it is) when the record belongs to a
    // board with another description or is not a board record at all.
    bool restore(const QJsonObject &saved);

private:
    std::optional<std::vector<uint8_t>> readDescription(const Request &request) const;
    void call(const EndpointInfo &function, int64_t nowMs);
    void clearErrors();
    void reboot(int64_t nowMs);
    double input(const EndpointInfo &function, std::size_t index) const;
    void setOutput(const EndpointInfo &function, std::size_t index, double value);

    std::shared_ptr<const Description> m_description;
    EndpointValues m_values;
    MotorModel m_motor;
    std::map<int, uint64_t> m_savedConfiguration; // empty: nothing saved, the board boots with factory values
    int64_t m_awayUntilMs = 0;
    bool m_inDfu = false;
    uint64_t m_bootCount = 0;
};

} // namespace rv::usbsim
