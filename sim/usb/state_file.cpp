#include "state_file.h"

#include <QFile>
#include <QJsonDocument>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace rv::usbsim {

namespace {

// A state record is small (only values that differ from the factory's); anything far larger is
// not ours and is not read into memory.
constexpr qint64 kMaxStateSize = 4 * 1024 * 1024;

} // namespace

StateFile::StateFile(QString path)
    : m_path(std::move(path))
{
}

StateFile::Identity StateFile::identityOnDisk() const
{
    Identity identity;
    struct stat info {};
    if (m_path.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return identity;
}

bool StateFile::changedOnDisk() const
{
    return enabled() && !(identityOnDisk() == m_known);
}

bool StateFile::existsOnDisk() const
{
    return identityOnDisk().exists;
}

std::optional<QJsonObject> StateFile::load()
{
    m_known = identityOnDisk();
    if (!m_known.exists || m_known.size > kMaxStateSize)
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxStateSize));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

bool StateFile::save(const QJsonObject &state)
{
    if (!enabled())
        return false;
    // Written beside the target under a name of this process, then renamed over it: a reader sees
    // the old state or the new one, never a mix. No fsync: the record only has to outlive a host
    // process, not a power failure, and the program writes targets many times a second.
    const QString temp = m_path + QStringLiteral(".%1.tmp").arg(::getpid());
    QFile file(temp);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (written) {
        const QByteArray text = QJsonDocument(state).toJson(QJsonDocument::Indented);
        written = file.write(text) == text.size();
        file.close();
        written = written && file.error() == QFileDevice::NoError;
    }
    if (!written || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(temp);
        m_known = identityOnDisk();
        return false;
    }
    m_known = identityOnDisk();
    return true;
}

} // namespace rv::usbsim
