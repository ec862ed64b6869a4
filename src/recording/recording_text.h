#pragma once

#include "common/localizations.h"
#include "recording/recording.h"

#include <QString>

namespace rv {

// Why a recording cannot be shown ("the file is empty…", "no header…", "cannot open…",
// "cancelled"), in the user's language; empty when it can.
QString recordingProblemText(const Recording &recording, const UiContext &ui);
// "3 malformed lines (line 5, 17, 90)" in the user's language; empty when there are none.
QString malformedText(const Recording &recording, const UiContext &ui);

} // namespace rv
