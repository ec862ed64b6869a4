#pragma once

#include "firmware/firmware_progress.h"

#include <QString>

#include <optional>

namespace rv::cli {

// `flash --json`: every line on stdout one JSON object, so a script can read them as they come.
// Progress lines, when the step changes and every 10 % of a step:
//   {"event":"progress","step":"writing","percent":42.5,"bytes_done":29696,"bytes_total":70000,
//    "bytes_per_second":11520,"seconds_left":3.5}
// (the speed and time left only once known), and the end as the last line, also when the update
// never started:
//   {"event":"end","outcome":"restarted","exit_code":0}
// with outcome restarted, written-not-restarted or failed, and "message" saying why when the
// update did not end restarted.
class FlashJsonLines
{
public:
    explicit FlashJsonLines(bool enabled) : m_enabled(enabled) {}
    bool enabled() const { return m_enabled; }

    // Every report of the update's progress observer; prints the ones worth a line.
    void progress(const FirmwareProgress &p);
    // How the update ended (one of the end steps); without it the run counts as failed.
    void ended(FirmwareStep outcome) { m_outcome = outcome; }
    // The last line.
    void end(int exitCode, const QString &message = QString());

private:
    bool m_enabled;
    std::optional<FirmwareStep> m_shownStep;
    double m_shownPercent = 0;
    QString m_endReason; // from the observer's end report
    std::optional<FirmwareStep> m_outcome;
};

// The word for a step as the JSON lines carry it ("writing", "written-not-restarted").
QString flashStepWord(FirmwareStep step);

} // namespace rv::cli
