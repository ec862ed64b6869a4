/*
 * Maps each command word to its run function in a function-local static table. The table is built
 * once on the first call and returned by reference, so every caller shares it.
 */
#include "cli/cli_session.h"

namespace rv::cli {

const std::vector<CommandEntry> &commandTable()
{
    static const std::vector<CommandEntry> table = {
        {"link", &runLinkCommand},
        {"status", &runStatusCommand},
        {"monitor", &runMonitorCommand},
        {"params", &runParamsCommand},
        {"start", &runStartCommand},
        {"stop", &runStopCommand},
        {"ack", &runAckCommand},
        {"zero", &runZeroCommand},
        {"run", &runRunCommand},
        {"record", &runRecordCommand},
        {"flash", &runFlashCommand},
        {"odrive", &runOdriveCommand},
        {"stats", &runStatsCommand},
    };
    return table;
}

} // namespace rv::cli
