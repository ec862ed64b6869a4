#include "common/localizations.h"
#include "logging/debuglogger.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rotavisor-cli"));
    std::printf("rotavisor-cli: no commands yet\n");
    return 2;
}
