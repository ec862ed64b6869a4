#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace rv {

// Where the window opens and how small it may get, decided from rectangles alone so that every
// combination of screens and remembered places can be checked without a display.

// The smallest the window may be made: as wide as the design, and low enough that the whole
// window, our own title bar included, fits a 768-pixel screen with a task bar.
inline constexpr QSize kWindowMinimumSize{540, 640};
// The size a first start asks for; any screen too small for it gets less.
inline constexpr QSize kWindowStartSize{540, 900};

// The screen (by index into `screens`, their available areas) a window placed at `wanted` belongs
// to: the one it covers most; if it covers none (a screen since unplugged), `fallback`.
int screenFor(const QList<QRect> &screens, const QRect &wanted, int fallback);

// The window's frame on a screen whose available area is `available`: `wanted`'s size, shrunk to
// the area where it is larger (never below `minimum` unless the area itself is smaller), moved
// the least that brings it wholly inside; without a remembered place it is centred.
QRect fitToScreen(const QRect &available, const QSize &wanted, std::optional<QPoint> wantedTopLeft,
                  const QSize &minimum = kWindowMinimumSize);

// The remembered frame as stored in the preferences ("x,y,width,height"); nothing for text that
// is not four integers with a positive size.
std::optional<QRect> parseWindowFrame(const QString &text);
QString windowFrameText(const QRect &frame);

// The preferences key of the frame the window had when it was last closed.
inline constexpr char kWindowFrameKey[] = "windowFrame";
// Reads it from the preferences file without opening the store: the window is placed before the
// home page opens the store, and a damaged file must be reported once, by the store.
std::optional<QRect> readRememberedFrame(const QString &prefsPath);

} // namespace rv
