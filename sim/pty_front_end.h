#pragma once

#include "sim_board.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <memory>

namespace rv::sim {

class PacketEgress;
class SimMotor;

// The board behind a serial cable, played by a pseudo-terminal: the host opens the slave side
// like any serial port; the sim reads and writes the master side.
class PtyFrontEnd
{
public:
    PtyFrontEnd(SimMotor &motor, const BoardFaults &faults, PacketEgress &egress);
    ~PtyFrontEnd();
    PtyFrontEnd(const PtyFrontEnd &) = delete;
    PtyFrontEnd &operator=(const PtyFrontEnd &) = delete;

    bool open(QString *error);
    QString slavePath() const { return m_slavePath; }
    SimBoard &board() { return m_board; }

    // Places a symbolic link to the slave at `path` (replacing an older link, never a file);
    // the link is removed again when the front end goes away.
    bool placeLink(const QString &path, QString *error);

private:
    void readMaster();
    void write(const QByteArray &bytes);
    void flushPending();
    void discardUnread();
    void removeLink();

    SimBoard m_board;
    PacketEgress &m_egress;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_link;
    QByteArray m_pending;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
};

} // namespace rv::sim
