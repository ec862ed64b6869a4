// Child process for the kill test: writes decoded data-log packets into a data-log file under
// the documents folder given as its argument, at about the motor's rate, until it is killed.
// It gives up by itself after a minute so a lost parent never leaves it running.
#include "common/platform_services.h"
#include "logging/datalog_codec.h"
#include "logging/datalogger.h"
#include "motor/conversions.h"
#include "motor/parameter_set.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <random>
#include <thread>

namespace {

// The motor's own conversions with default parameters, so rows carry long real texts.
double convert(int id, std::int64_t raw)
{
    static const rv::MotorUnits units(rv::defaultParameters());
    static rv::RuntimeState state;
    return rv::transformData(id, rv::Number::integer(raw), units, state, false).toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    rv::RecordingPlatformServices services;
    services.documents = QString::fromLocal8Bit(argv[1]);
    rv::DataLogger logger(services);
    if (!logger.create(rv::DataLogger::headerLine(rv::fixedDataLogConfig())))
        return 3;

    std::mt19937 rng(7);
    QByteArray payload(260, '\0');
    rv::DataLogSamples samples;
    QElapsedTimer alive;
    alive.start();
    while (alive.elapsed() < 60'000) {
        for (char &c : payload)
            c = static_cast<char>(rng() & 0xFF);
        if (!rv::decodeDataLogPacketInto(rv::fixedDataLogConfig(), payload, convert, samples).isEmpty())
            return 4;
        logger.log(samples);
        // 16 samples per packet at roughly 5,000 samples a second.
        std::this_thread::sleep_for(std::chrono::microseconds(3000));
    }
    return 0;
}
