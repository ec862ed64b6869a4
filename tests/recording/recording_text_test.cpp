// Why a recording cannot be shown and its malformed lines, in both languages.
#include "recording/recording_text.h"

#include <gtest/gtest.h>

using rv::Recording;

namespace {

// A default recording with only its status set, for the Cancelled case, which parsing text never
// produces.
Recording withStatus(rv::RecordingStatus status)
{
    Recording r;
    r.status = status;
    return r;
}

QByteArray malformedRows(int bad)
{
    QByteArray text = "IA,IB\n1,2\n";
    for (int i = 0; i < bad; ++i)
        text += "1,x\n";
    return text;
}

} // namespace

TEST(RecordingText, problemsAndMalformedLinesInBothLanguages)
{
    // The flag selects the language: false gives the English texts below and true the Chinese
    // ones.
    const rv::UiContext en(false), zh(true);
    struct Case
    {
        const char *what;
        Recording recording;
        const char *english, *chinese;
    };
    const Case cases[] = {
        {"fine", rv::parseRecording("IA,IB\n1,2\n"), "", ""},
        {"empty", rv::parseRecording(""), "The file is empty: no header and no rows", "文件是空的：没有表头，也没有数据行"},
        {"no header", rv::parseRecording("1,2\n3,4\n"), "The file has no header: its first line is not a list of signal names",
         "文件没有表头：第一行不是信号名称的列表"},
        {"cancelled", withStatus(rv::RecordingStatus::Cancelled), "Reading was cancelled", "已取消读取"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rv::recordingProblemText(c.recording, en), QString::fromUtf8(c.english));
        EXPECT_EQ(rv::recordingProblemText(c.recording, zh), QString::fromUtf8(c.chinese));
    }

    // The reader's path and the system's reason follow the fixed part.
    const Recording missing = rv::readRecording(QStringLiteral("/nonexistent/log.csv"));
    // Only the fixed prefix and the path are checked, and that more text follows, because the
    // system's reason wording differs between systems.
    for (const auto &[ui, start] : {std::pair{en, QStringLiteral("Cannot read the file: /nonexistent/log.csv: ")},
                                    std::pair{zh, QStringLiteral("无法读取文件: /nonexistent/log.csv: ")}}) {
        const QString text = rv::recordingProblemText(missing, ui);
        EXPECT_TRUE(text.startsWith(start)) << text.toStdString();
        EXPECT_GT(text.size(), start.size());
    }

    struct Malformed
    {
        int bad;
        const char *english, *chinese;
    };
    const Malformed malformed[] = {
        {0, "", ""},
        {1, "1 malformed line (line 3)", "1 行格式不对（第 3 行）"},
        {3, "3 malformed lines (line 3, 4, 5)", "3 行格式不对（第 3, 4, 5 行）"},
        {7, "7 malformed lines (line 3, 4, 5, 6, 7, …)", "7 行格式不对（第 3, 4, 5, 6, 7, … 行）"},
    };
    for (const Malformed &m : malformed) {
        const Recording r = rv::parseRecording(malformedRows(m.bad));
        EXPECT_EQ(rv::malformedText(r, en), QString::fromUtf8(m.english)) << m.bad;
        EXPECT_EQ(rv::malformedText(r, zh), QString::fromUtf8(m.chinese)) << m.bad;
        // The English text is the same string the recording's own summary gives.
        EXPECT_EQ(rv::malformedText(r, en), r.malformedSummary()) << "the script's wording too";
    }
}
