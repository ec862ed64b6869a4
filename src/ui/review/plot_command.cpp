/*
 * Parses the --size argument and runs a headless plot. A ReviewView with no parent loads the file,
 * and a local event loop waits for its loaded signal while the load is still running. An optional
 * range in seconds is then turned into sample positions on the view's viewport, and the picture is
 * saved. Every failure writes one line to err and returns 1; success prints the PNG path.
 */
#include "ui/review/plot_command.h"

#include "recording/recording.h"
#include "recording/recording_text.h"
#include "ui/review/review_view.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace rv {

std::optional<QSize> parsePlotSize(const QString &text)
{
    // At most five digits per side, so toInt cannot overflow before the range check. For example,
    // "1600x900" passes, while "1600x8" fails the 16-pixel floor.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    const auto fits = [](int side) { return side >= 16 && side <= 16384; };
    if (!fits(size.width()) || !fits(size.height()))
        return std::nullopt;
    return size;
}

int runPlot(const PlotRequest &request, const UiContext &ui, Preferences &prefs, QTextStream &out, QTextStream &err)
{
    ReviewView view(ui, nullptr, prefs);
    view.resize(request.size);
    bool ok = false;
    QEventLoop loop;
    // Connected before openFile, so a load that ends inside openFile still sets ok. The loop only
    // runs while loading remains, so it never waits for a signal that has already been sent.
    QObject::connect(&view, &ReviewView::loaded, &loop, [&](bool loadedOk) {
        ok = loadedOk;
        loop.quit();
    });
    view.openFile(request.file);
    if (view.loading())
        loop.exec();
    const auto recording = view.recording();
    if (!ok || !recording) {
        // The page shows why in the user's language; a script's log gets it in English. A file
        // that cannot be shown is refused early in the reading, so reading it again costs little.
        QString why = recordingProblemText(readRecording(request.file), UiContext(false));
        // An empty problem text still gives the script's log a reason.
        if (why.isEmpty())
            why = QStringLiteral("it could not be shown");
        err << "rotavisor: cannot plot " << request.file << ": " << why << Qt::endl;
        return 1;
    }

    if (request.fromSeconds || request.toSeconds) {
        const ReviewTimeAxis axis = view.timeAxis();
        if (!axis.hasSeconds()) {
            err << "rotavisor: " << request.file
                << ": no sample rate is known for this file, so --from and --to cannot be placed"
                   " (give the file a rate on the review page first)"
                << Qt::endl;
            return 1;
        }
        // A missing end defaults to the whole recording. With only --to given, the range runs from
        // sample 0 to axis.sampleOf(to).
        const double from = request.fromSeconds ? axis.sampleOf(*request.fromSeconds) : 0.0;
        const double to = request.toSeconds ? axis.sampleOf(*request.toSeconds) : double(recording->recording.rows);
        view.viewport().setRange(from, to);
        // Tells the view its range changed before the picture is drawn.
        view.viewportChanged();
    }

    QString error;
    if (!view.savePng(request.png, request.size, &error)) {
        err << "rotavisor: " << error << Qt::endl;
        return 1;
    }
    out << request.png << Qt::endl;
    return 0;
}

} // namespace rv
