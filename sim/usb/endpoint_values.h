#pragma once

#include "description.h"

#include <QJsonObject>

#include <cstdint>
#include <map>
#include <vector>

namespace rv::usbsim {

// The board's memory: one raw value per value endpoint of the description, with its factory
// value beside it. Unknown ids read as 0 and ignore writes, so callers need not check first.
class EndpointValues
{
public:
    explicit EndpointValues(const Description &description);

    const Description &description() const { return *m_description; }

    bool holds(int id) const;
    uint64_t raw(int id) const;
    void setRaw(int id, uint64_t raw);

    double number(int id) const;
    void setNumber(int id, double value);

    void resetToFactory();
    void resetToFactory(int id);

    // The configuration part (persistent endpoints) as it stands, for save_configuration.
    std::map<int, uint64_t> configuration() const;
    // Every persistent endpoint back to its factory value, then `saved` on top: what a board holds
    // after it booted with that configuration.
    void loadConfiguration(const std::map<int, uint64_t> &saved);

    // Values that differ from the factory ones, keyed by id, as numbers (64-bit integers beyond
    // 2^53 as decimal text so nothing is rounded). Applying it restores them.
    QJsonObject changedToJson() const;
    void applyJson(const QJsonObject &values);

    static QJsonObject rawMapToJson(const Description &description, const std::map<int, uint64_t> &raws);
    static std::map<int, uint64_t> rawMapFromJson(const Description &description, const QJsonObject &object);

private:
    const Description *m_description;
    std::vector<uint64_t> m_values;  // indexed by id
    std::vector<uint64_t> m_factory; // indexed by id
};

} // namespace rv::usbsim
