#pragma once

// A toast sink that remembers what the window was asked to show, for widget tests.
#include "ui/shell/toast_sink.h"

#include <optional>
#include <vector>

namespace rv::test {

class RecordingToasts : public ToastSink
{
public:
    struct Toast
    {
        ToastKind kind;
        QString message;
        std::optional<ToastPosition> position;
    };

    void showToast(ToastKind kind, const QString &message, std::optional<ToastPosition> position) override
    {
        toasts.push_back({kind, message, position});
    }

    bool has(ToastKind kind, const QString &message) const
    {
        for (const Toast &t : toasts)
            if (t.kind == kind && t.message == message)
                return true;
        return false;
    }

    std::vector<Toast> toasts;
};

} // namespace rv::test
