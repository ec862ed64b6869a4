#pragma once

// Firmware images for update tests: random bytes made into an Intel HEX file by objcopy, the way
// a firmware build makes one, and the simulated board's flash file read back.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace rv::test {

inline constexpr quint32 kFlashStart = 0x08000000;
// Where the application starts, above the bootloader's pages.
inline constexpr quint32 kImageBase = 0x08004000;

// `size` random bytes (seeded by the size) at `base`, written as `dir`/image-<base>.hex; the
// bytes, or nothing when the file could not be made.
inline QByteArray makeHexImage(const QString &dir, int size, QString *hexPath, quint32 base = kImageBase)
{
    QByteArray image(size, '\0');
    QRandomGenerator rng(static_cast<quint32>(size));
    for (char &c : image)
        c = static_cast<char>(rng.bounded(256));
    const QString bin = dir + QStringLiteral("/image.bin");
    *hexPath = dir + QStringLiteral("/image-%1.hex").arg(base, 0, 16);
    QFile f(bin);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
        return {};
    f.close();
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"), {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"),
                                              QStringLiteral("ihex"), QStringLiteral("--change-addresses"),
                                              QString::number(base), bin, *hexPath});
    if (!objcopy.waitForFinished(30000) || objcopy.exitCode() != 0)
        return {};
    return image;
}

// `length` bytes of the simulated board's flash file from `address` on.
inline QByteArray flashAt(const QString &flashFile, quint32 address, int length)
{
    QFile f(flashFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().mid(address - kFlashStart, length);
}

} // namespace rv::test
