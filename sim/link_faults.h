#pragma once

#include <QByteArray>

#include <cstdint>

class QRandomGenerator;

namespace rv::sim {

// Misbehaviour of the link rather than of the board: silence, corrupted bytes, late answers.
struct LinkFaults
{
    double silentAfterS = -1.0; // go silent this long after start (negative = never)
    double silentForS = 0.0;    // and answer again after this long (0 = stay silent)
    double corruptRate = 0.0;   // probability that an outgoing packet gets one byte changed
    int delayMs = 0;            // answers leave this late
};

// True while the board neither hears nor answers, `msSinceStart` after the sim started.
bool silentAt(const LinkFaults &faults, std::int64_t msSinceStart);

// Changes exactly one byte of `packet` (a random byte XOR a random non-zero mask).
QByteArray corruptOneByte(QByteArray packet, QRandomGenerator &random);

} // namespace rv::sim
