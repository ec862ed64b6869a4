/*
 * Resolves the documents folder, preferring a non-empty environment override to the platform's
 * writable documents location.
 */
#include "common/documents.h"

#include <QStandardPaths>

namespace rv {

QString documentsPath()
{
    const QByteArray dir = qgetenv("ROTAVISOR_DOCUMENTS_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir);
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace rv
