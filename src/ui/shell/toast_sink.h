#pragma once

#include <QString>

#include <optional>

namespace rv {

// Where a toast appears: horizontally centred, `offset` logical pixels below the top or above
// the bottom of the window, or in its middle.
struct ToastPosition
{
    enum class Anchor { Top, Centre, Bottom };

    static constexpr int kDefaultOffset = 75;

    Anchor anchor = Anchor::Top;
    int offset = kDefaultOffset;

    static ToastPosition top(int offset = kDefaultOffset) { return {Anchor::Top, offset}; }
    static ToastPosition centre() { return {Anchor::Centre, 0}; }
    static ToastPosition bottom(int offset = kDefaultOffset) { return {Anchor::Bottom, offset}; }

    bool operator==(const ToastPosition &) const = default;
};

// Lasting: a message to read rather than glance at (where a file was saved, a hint on how to do
// something); it stays long enough to read a path or a sentence.
enum class ToastKind { Info, Success, Warning, Error, Short, Lasting };

// What the rest of the program may ask of the toast overlay. The live-data code and the pages
// hold a ToastSink rather than the widget, so a test can hand them a recorder instead of a
// window. Messages arrive already localised: callers look up the fixed part and append details.
class ToastSink
{
public:
    virtual ~ToastSink() = default;

    // Without a position the toast appears at the top centre. Warnings always do: they report
    // motor errors and must show in the same place whatever the caller asked for.
    virtual void showToast(ToastKind kind, const QString &message,
                           std::optional<ToastPosition> position) = 0;
    // A toast about the link itself (connected, lost), at the top. It outranks the others: while
    // it is on screen they do not replace it (a loss and the state change it causes are
    // reported in the same instant). A sink without ranks shows it as any other.
    virtual void showLinkToast(ToastKind kind, const QString &message) { showToast(kind, message, std::nullopt); }
    // An error the technician must act on (a STOP that did not go out, a recording that ended,
    // settings that will not be kept), at the top. It outranks even the link toasts: the link's
    // loss is also on the status indicator, this is said nowhere else on screen.
    virtual void showAlarmToast(const QString &message) { showToast(ToastKind::Error, message, std::nullopt); }

    void infoToast(const QString &message, std::optional<ToastPosition> position = std::nullopt)
    {
        showToast(ToastKind::Info, message, position);
    }
    void successToast(const QString &message, std::optional<ToastPosition> position = std::nullopt)
    {
        showToast(ToastKind::Success, message, position);
    }
    void warningToast(const QString &message) { showToast(ToastKind::Warning, message, std::nullopt); }
    void errorToast(const QString &message, std::optional<ToastPosition> position = std::nullopt)
    {
        showToast(ToastKind::Error, message, position);
    }
    void shortToast(const QString &message) { showToast(ToastKind::Short, message, std::nullopt); }
    void lastingToast(const QString &message, std::optional<ToastPosition> position = std::nullopt)
    {
        showToast(ToastKind::Lasting, message, position);
    }
};

} // namespace rv
