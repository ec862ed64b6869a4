#pragma once

// A data-log file as the motor records it, for the recording benchmarks: the review model's and
// the review page's figures come from the same data.
#include "logging/datalogger.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cmath>
#include <numbers>
#include <random>

namespace rv::bench {

inline constexpr double kRate = 5500.0;

// A run as the motor records it: three-phase currents at 50 Hz electrical, values quantised the way
// the register conversions leave them, Position in every sixteenth row.
inline QString generate(const QString &folder, double seconds)
{
    const QString path = folder + QStringLiteral("/log2026-01-01T00:00:00.000.csv");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(DataLogger::headerLine(fixedDataLogConfig()).toUtf8());
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.05);
    const auto q = [](double v, double step) { return std::round(v / step) * step; };
    const qint64 rows = static_cast<qint64>(seconds * kRate);
    DataLogSamples block;
    QByteArray text;
    for (qint64 i = 0; i < rows; ++i) {
        const double t = double(i) / kRate;
        const double angle = std::fmod(2 * std::numbers::pi * 50.0 * t, 2 * std::numbers::pi);
        DataLogSample s{q(8.0 * std::sin(angle) + noise(rng), 0.001),
                            q(8.0 * std::sin(angle - 2 * std::numbers::pi / 3) + noise(rng), 0.001),
                            q(8.0 + noise(rng), 0.001), 8.0, q(noise(rng), 0.001), 0.0,
                            q(angle - std::numbers::pi, std::numbers::pi / 32768),
                            q(750.0 + 20 * noise(rng), 0.1)};
        if (i % 16 == 15)
            s.push_back(q(750.0 / 60.0 * 2 * std::numbers::pi * t, std::numbers::pi / 32768));
        block.push_back(std::move(s));
        if (block.size() == 4096 || i + 1 == rows) {
            text.resize(0);
            DataLogger::appendRows(block, text);
            f.write(text);
            block.clear();
        }
    }
    f.close();
    // The file's last write at the end of the run, as the writer leaves it.
    f.open(QIODevice::Append);
    f.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addMSecs(qint64(seconds * 1000)),
                  QFileDevice::FileModificationTime);
    return path;
}

} // namespace rv::bench
