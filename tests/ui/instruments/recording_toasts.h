#pragma once

// A toast sink that remembers what it was asked to show.
#include "ui/shell/toast_sink.h"

#include <vector>

namespace rv::test {

class RecordingToasts : public ToastSink
{
public:
    struct Toast
    {
        ToastKind kind;
        QString message;
    };

    void showToast(ToastKind kind, const QString &message, std::optional<ToastPosition>) override
    {
        toasts.push_back({kind, message});
    }

    std::vector<Toast> toasts;
};

} // namespace rv::test
