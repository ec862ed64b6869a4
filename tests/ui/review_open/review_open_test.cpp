// The ways into a recording that scripts and file managers use, on the real program: `--plot`
// draws a picture without any display, `--review` opens the review page in the window.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Reference instant for the written recordings: each file's modification time is set two seconds
// after it.
const QDateTime kCreated(QDate(2026, 12, 17), QTime(10, 0, 0));

// Two seconds of data-log rows at 5,500 samples/s, named and stamped so the rate can be estimated.
QString writeRecording(const QTemporaryDir &dir, const QString &name, int rows)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Returns an empty path when the file cannot be opened for writing.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Header of nine column names; the rows below carry eight values, or nine when Position is
    // present.
    QByteArray text = "IA,IB,IQ,IQRef,ID,IDRef,EElAngle,ESpeed,Position\r\n";
    for (int i = 0; i < rows; ++i) {
        // IA cycles 0..99 and EElAngle 0..359 with the row index, and the other columns stay
        // constant. For example, row 361 gives 61,1.0,0.5,0.5,0.0,0.0,1,120.0.
        text += QByteArray::number(i % 100) + ",1.0,0.5,0.5,0.0,0.0," + QByteArray::number(i % 360) + ",120.0";
        // Only rows 0, 16, 32 and so on end with a Position of 10. The rest stop after ESpeed, so
        // the file mixes rows of eight and nine fields.
        text += i % 16 == 0 ? ",10\r\n" : "\r\n";
    }
    file.write(text);
    // Flushed before the time is set, so no later write of buffered data can move the modification
    // time again.
    file.flush();
    file.setFileTime(kCreated.addSecs(2), QFileDevice::FileModificationTime);
    return path;
}

// Outcome of one program run; exitCode stays -1 when the run timed out or did not exit normally.
struct AppRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with args and waits up to 60 s. config serves as both the configuration and the
// documents directory, so a run writes its settings into the test's temporary folder.
AppRun runApp(const QStringList &args, const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixed English locale, so the messages the tests search for in stderr come out in English.
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // Logging goes to stderr, where the tests look for lines such as "Review: opening".
    env.insert(QStringLiteral("ROTAVISOR_LOG_STDERR"), QStringLiteral("1"));
    env.insert(QStringLiteral("ROTAVISOR_CONFIG_DIR"), config);
    env.insert(QStringLiteral("ROTAVISOR_DOCUMENTS_DIR"), config);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(RV_APP_PATH), args);
    AppRun run;
    // On timeout the process is killed and reaped, and the default AppRun (exit -1, no output) is
    // returned.
    if (!app.waitForFinished(60000)) {
        app.kill();
        app.waitForFinished();
        return run;
    }
    // An abnormal exit reports -1 rather than whatever exitCode() holds after a crash.
    run.exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    run.out = QString::fromUtf8(app.readAllStandardOutput());
    run.err = QString::fromUtf8(app.readAllStandardError());
    return run;
}

} // namespace

// Each case runs the program once with no display variables. A picture is expected only on exit 0,
// and then its path must be the sole line on stdout.
TEST(PlotCommand, drawsTheRecordingAtTheSizeAskedWithoutADisplayAndSaysWhyNot)
{
    QTemporaryDir dir;
    // 11000 rows are two seconds at 5,500 samples/s. bench.csv carries no time in its name, which
    // is what the cases call a file without a known rate.
    const QString named = writeRecording(dir, QStringLiteral("log2026-12-17T10:00:00.000.csv"), 11000);
    const QString unnamed = writeRecording(dir, QStringLiteral("bench.csv"), 1000);
    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    // The temporary QFile closes at once, leaving a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString png = dir.filePath(QStringLiteral("out.png"));

    struct Case
    {
        const char *what;
        QStringList args;
        int exitCode;
        QSize picture; // empty: none written
        const char *said;
    };
    // Exit 0 writes the picture, 1 marks a file that cannot be drawn, and 2 a bad command line.
    // Without --size the picture is 1200x900.
    const Case cases[] = {
        {"the whole run at a chosen size", {"--plot", named, "--png", png, "--size", "800x600"}, 0, {800, 600}, ""},
        {"a second of it at the default size", {"--plot", named, "--png", png, "--from", "0.5", "--to", "1.5"}, 0, {1200, 900}, ""},
        {"the whole of a file without a known rate", {"--plot", unnamed, "--png", png}, 0, {1200, 900}, ""},
        {"seconds in a file without a known rate", {"--plot", unnamed, "--png", png, "--from", "1"}, 1, {}, "no sample rate"},
        {"an empty file", {"--plot", empty, "--png", png}, 1, {}, "empty"},
        {"a file that is not there", {"--plot", dir.filePath(QStringLiteral("gone.csv")), "--png", png}, 1, {}, "No such file"},
        {"no picture named", {"--plot", named}, 2, {}, "--png"},
        {"a size too small", {"--plot", named, "--png", png, "--size", "10x10"}, 2, {}, "--size"},
        {"the end before the start", {"--plot", named, "--png", png, "--from", "2", "--to", "1"}, 2, {}, "--from"},
        {"a picture option without --plot", {"--size", "800x600"}, 2, {}, "--plot"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so a picture left by an earlier case cannot pass as this case's.
        QFile::remove(png);
        // No display at all: the picture must not need one.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("QT_QPA_PLATFORM");
        // runApp starts from the system environment, so the variables unset above are absent in
        // the child as well.
        const AppRun run = runApp(c.args, dir.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // An empty said string matches any stderr, so the successful cases check only the exit
        // code here.
        EXPECT_TRUE(run.err.contains(QLatin1String(c.said))) << run.err.toStdString();
        // A default QSize is empty, so the cases written with {} require that no file was written.
        if (c.picture.isEmpty()) {
            EXPECT_FALSE(QFile::exists(png));
        } else {
            EXPECT_EQ(QImage(png).size(), c.picture);
            EXPECT_EQ(run.out.trimmed(), png);
        }
    }
}

TEST(ReviewOption, opensTheNamedRecordingOnTheReviewPage)
{
    QTemporaryDir dir;
    // 5500 rows: one second at the rate, and the row count the review page must report.
    const QString path = writeRecording(dir, QStringLiteral("log2026-12-17T10:00:00.000.csv"), 5500);
    // Offscreen platform: the window is created without a display. --quit-after ends the run, and
    // --screenshot leaves an image to check.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString shot = dir.filePath(QStringLiteral("review.png"));
    const AppRun run = runApp({"--review", path, "--screenshot", shot, "--quit-after", "20000"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The log line carries the full path, which shows that the file named on the command line is
    // the one opened.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Review: opening ") + path)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Review: showing 5500 rows"))) << run.err.toStdString();
    // A null image means no screenshot was saved.
    EXPECT_FALSE(QImage(shot).isNull());
}
