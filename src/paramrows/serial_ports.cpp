#include "paramrows/serial_ports.h"

namespace rv::paramrows {

QStringList uniquePorts(const QStringList &ports)
{
    QStringList out;
    for (const QString &p : ports)
        if (!out.contains(p))
            out << p;
    return out;
}

std::optional<QString> currentPort(const QStringList &ports, const std::optional<QString> &stored)
{
    if (stored && ports.contains(*stored))
        return *stored;
    if (ports.isEmpty())
        return std::nullopt;
    return ports.front();
}

} // namespace rv::paramrows
