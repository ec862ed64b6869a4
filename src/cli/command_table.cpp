#include "cli/cli_session.h"

namespace rv::cli {

const std::vector<CommandEntry> &commandTable()
{
    static const std::vector<CommandEntry> table = {
        {"link", &runLinkCommand},
        {"odrive", &runOdriveCommand},
    };
    return table;
}

} // namespace rv::cli
