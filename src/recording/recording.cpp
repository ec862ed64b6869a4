/*
 * Parses data-log CSV into a Recording, either from bytes in memory or streamed from a file in 1
 * MiB blocks. RecordingParser splits the bytes into lines and carries a partial line across
 * blocks. The first non-blank line becomes the header and fixes the column count. Each later line
 * becomes one row appended to every series, with NaN in the trailing 32-bit columns when the line
 * is short. Lines that fit neither width are counted as malformed and leave the series untouched.
 * finish() adds the computed IC series and trims capacity.
 */
#include "recording/recording.h"

#include "logging/datalog_codec.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>

namespace rv {

namespace {

// Bytes per file read; a line longer than this is assembled in m_carry across reads.
constexpr qint64 kBlockBytes = 1 << 20;
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

bool parseValue(const char *begin, const char *end, double &out)
{
    if (begin == end)
        return false;
    // ptr == end rejects trailing text such as "1.5x", and from_chars skips no whitespace, so "
    // 1.5" fails as well.
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    // Every field is one whole finite number: "nan" or "inf" would read as a gap or worse.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// The number of header columns that are 32-bit signals; they come last in every full line.
int count32BitSignals(const QStringList &names)
{
    // A header name counts at most once, thanks to the break, even if several signals share its
    // name.
    int n = 0;
    for (const QString &name : names) {
        for (const DataLogSignal &s : dataLogSignals()) {
            if (s.width == 32 && name == QLatin1String(s.name)) {
                ++n;
                break;
            }
        }
    }
    return n;
}

// Feeds on blocks of bytes and splits them into lines, so a large file is never held whole.
class RecordingParser
{
public:
    void feed(const char *data, qint64 size, bool last)
    {
        qint64 from = 0;
        // Each '\n' ends a line. A line that began in an earlier block is completed in m_carry
        // first; otherwise it is parsed straight from the block without copying.
        for (qint64 i = 0; i < size; ++i) {
            if (data[i] != '\n')
                continue;
            if (!m_carry.isEmpty()) {
                m_carry.append(data + from, i - from);
                line(m_carry.constData(), m_carry.constData() + m_carry.size());
                m_carry.clear();
            } else {
                line(data + from, data + i);
            }
            from = i + 1;
        }
        // Whatever follows the last '\n' waits for the next block.
        m_carry.append(data + from, size - from);
        if (last && !m_carry.isEmpty()) {
            m_r.lastLineUnterminated = true;
            line(m_carry.constData(), m_carry.constData() + m_carry.size());
            m_carry.clear();
        }
    }

    // Room for about `rows` rows, so the series grow once instead of doubling on the way.
    void reserve(qint64 rows)
    {
        for (RecordingSeries &s : m_r.series)
            s.values.reserve(static_cast<std::size_t>(rows));
    }

    bool headerRead() const { return m_headerDone; }
    qint64 linesSeen() const { return m_lineNumber; }

    Recording finish()
    {
        // Reached when the input held no bytes or only blank lines.
        if (!m_headerDone) {
            if (m_r.status == RecordingStatus::Ok) {
                m_r.status = RecordingStatus::Empty;
                m_r.problem = QStringLiteral("the file is empty: no header and no rows");
            }
            return std::move(m_r);
        }
        // After a rejected header the series list is empty, so addComputed finds no IA and adds
        // nothing.
        addComputed();
        for (RecordingSeries &s : m_r.series)
            s.values.shrink_to_fit();
        return std::move(m_r);
    }

private:
    void line(const char *begin, const char *end)
    {
        ++m_lineNumber;
        // Drops the '\r' of a "\r\n" ending, the ending recordingRangeCsv writes.
        if (end > begin && end[-1] == '\r')
            --end;
        if (!m_headerDone) {
            header(begin, end);
            return;
        }
        // Once the header is rejected, every later line is ignored, neither a row nor malformed.
        if (m_r.status != RecordingStatus::Ok)
            return;
        row(begin, end);
    }

    void header(const char *begin, const char *end)
    {
        // Byte-order marks some editors add in front of the first name. They are skipped on
        // whichever line the header turns out to be (blank lines may come first), and all of
        // them: a name that starts with one would not survive being written back out.
        while (end - begin >= 3 && std::equal(begin, begin + 3, "\xEF\xBB\xBF"))
            begin += 3;
        const QString text = QString::fromUtf8(begin, end - begin);
        if (text.trimmed().isEmpty() && m_r.status == RecordingStatus::Ok) {
            // Blank lines before anything else: keep looking for the header.
            return;
        }
        // The first non-blank line is the header even if it is rejected below, so no later line is
        // ever tried as a header.
        m_headerDone = true;
        const QStringList names = text.split(QLatin1Char(','));
        bool allNumbers = true;
        for (const QString &name : names) {
            const QByteArray latin = name.toLatin1();
            double v = 0;
            allNumbers = allNumbers && parseValue(latin.constData(), latin.constData() + latin.size(), v);
        }
        // A line such as "1,2,3" is data, not names.
        if (allNumbers) {
            m_r.status = RecordingStatus::NoHeader;
            m_r.problem = QStringLiteral("line %1 holds numbers where the signal names belong: the file has no header").arg(m_lineNumber);
            return;
        }
        for (int i = 0; i < names.size(); ++i) {
            const QString name = names.at(i).trimmed();
            // indexOf of the untrimmed text finds its first occurrence, so a different index means
            // a repeat; "IA" and " IA" count as distinct, and fileSignals and the series keep the
            // untrimmed names.
            if (name.isEmpty() || names.indexOf(names.at(i)) != i) {
                m_r.status = RecordingStatus::NoHeader;
                m_r.problem = QStringLiteral("line %1 is not a header: column %2 has %3 name")
                                  .arg(m_lineNumber)
                                  .arg(i + 1)
                                  .arg(name.isEmpty() ? QStringLiteral("an empty") : QStringLiteral("a repeated"));
                return;
            }
        }
        m_r.fileSignals = names;
        for (const QString &name : names)
            m_r.series.push_back(RecordingSeries{name, false, {}});
        const int wide = count32BitSignals(names);
        // E.g. 10 names of which 2 are 32-bit gives shortWidth 8. With none, or all of them
        // 32-bit, shortWidth is the full width, so only full lines are accepted.
        m_r.shortWidth = wide > 0 && wide < names.size() ? int(names.size()) - wide : int(names.size());
        // Scratch slots for one row: a row is parsed here in full before any series grows, so a
        // malformed line leaves no partial row behind.
        m_values.resize(static_cast<std::size_t>(names.size()));
    }

    void row(const char *begin, const char *end)
    {
        const int width = static_cast<int>(m_values.size());
        int count = 0;
        const char *field = begin;
        // Fields end at commas and at the line end. count == width stops a field beyond the last
        // column before it is written past m_values. An empty line yields one empty field and
        // fails parseValue.
        for (const char *p = begin;; ++p) {
            if (p == end || *p == ',') {
                if (count == width || !parseValue(field, p, m_values[static_cast<std::size_t>(count)]))
                    return malformedLine();
                ++count;
                field = p + 1;
                if (p == end)
                    break;
            }
        }
        // With width 10 and shortWidth 8, a 9-field line is malformed.
        if (count != width && count != m_r.shortWidth)
            return malformedLine();
        // Columns past count get NaN, so every series keeps exactly one value per row.
        for (int i = 0; i < width; ++i)
            m_r.series[static_cast<std::size_t>(i)].values.push_back(i < count ? m_values[static_cast<std::size_t>(i)] : kGap);
        ++m_r.rows;
    }

    void malformedLine()
    {
        // Every malformed line is counted, but only the first kMalformedLinesKept line numbers are
        // stored.
        ++m_r.malformed;
        if (m_r.malformedLines.size() < Recording::kMalformedLinesKept)
            m_r.malformedLines << m_lineNumber;
    }

    // The third phase current is not recorded: the three add up to zero.
    void addComputed()
    {
        const int ia = m_r.indexOf(QStringLiteral("IA"));
        const int ib = m_r.indexOf(QStringLiteral("IB"));
        // IC is added only when IA and IB exist and the file has no IC of its own.
        if (ia < 0 || ib < 0 || m_r.indexOf(QStringLiteral("IC")) >= 0)
            return;
        RecordingSeries ic{QStringLiteral("IC"), true, {}};
        // a and b refer into m_r.series; they are used up before the push_back below, which may
        // reallocate the vector.
        const auto &a = m_r.series[static_cast<std::size_t>(ia)].values;
        const auto &b = m_r.series[static_cast<std::size_t>(ib)].values;
        ic.values.resize(a.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            ic.values[i] = 0.0 - a[i] - b[i];
        m_r.series.push_back(std::move(ic));
    }

    Recording m_r;
    std::vector<double> m_values;
    QByteArray m_carry;
    qint64 m_lineNumber = 0;
    bool m_headerDone = false;
};

} // namespace

int Recording::indexOf(const QString &name) const
{
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (series[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

QString Recording::malformedSummary() const
{
    if (malformed == 0)
        return QString();
    QStringList numbers;
    for (qint64 n : malformedLines)
        numbers << QString::number(n);
    // E.g. 8 malformed lines with 5 kept end the list with an ellipsis.
    if (malformed > malformedLines.size())
        numbers << QStringLiteral("…");
    return QStringLiteral("%1 malformed %2 (line %3)")
        .arg(malformed)
        .arg(malformed == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(numbers.join(QStringLiteral(", ")));
}

Recording parseRecording(const QByteArray &content)
{
    RecordingParser parser;
    // The whole content is one block with last set, so an unterminated final line is still parsed.
    parser.feed(content.constData(), content.size(), true);
    return parser.finish();
}

Recording readRecording(const QString &path, const ReadControl &control)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Recording r;
        r.status = RecordingStatus::Unreadable;
        r.problem = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return r;
    }
    // A sequential device has no usable size; 0 turns off both the reservation and the progress
    // reports.
    const qint64 size = file.isSequential() ? 0 : file.size();
    RecordingParser parser;
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    qint64 done = 0;
    bool reserved = false;
    int lastPermille = -1;
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) {
            Recording r;
            r.status = RecordingStatus::Unreadable;
            r.problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return r;
        }
        // A read of 0 bytes means end of file and is fed with last set, which flushes the carried
        // final line.
        parser.feed(block.constData(), n, n == 0);
        done += n;
        // linesSeen counts the header and blank lines too. Example: a 100,000,000-byte file whose
        // first 1 MiB block held 20,000 lines reserves about 100e6 / 1048576 * 20000 * 1.02 + 16 ≈
        // 1,945,512 rows.
        if (!reserved && parser.headerRead() && parser.linesSeen() > 1 && size > 0) {
            // Lines are of much the same length: the first block tells how many rows are coming.
            reserved = true;
            parser.reserve(static_cast<qint64>(double(size) / double(done) * double(parser.linesSeen()) * 1.02) + 16);
        }
        if (n == 0)
            break;
        // Checked only after a non-empty block has been fed, so the final empty read always runs
        // to finish().
        if (control.cancel && control.cancel->load()) {
            Recording r;
            r.status = RecordingStatus::Cancelled;
            r.problem = QStringLiteral("reading %1 was cancelled").arg(path);
            return r;
        }
        if (control.progress && size > 0) {
            // Reported only when the per-mille value changes; with 1 MiB blocks of a 100 MB file
            // that is about every 10 per mille.
            const int permille = static_cast<int>(qMin<qint64>(1000, done * 1000 / size));
            if (permille != lastPermille)
                control.progress(lastPermille = permille);
        }
    }
    return parser.finish();
}

} // namespace rv
