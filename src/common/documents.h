#pragma once

#include <QString>

namespace rv {

// The user's documents folder: $ROTAVISOR_DOCUMENTS_DIR when set (tests and demos), else the
// platform's documents location. The program's own files go below "<documents>/Rotavisor".
QString documentsPath();

} // namespace rv
