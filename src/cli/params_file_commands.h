#pragma once

namespace rv::cli {

class CliSession;

// params diff FILE: the motor against a parameter export; params apply FILE: the export's
// differing values to the motor, stored, and read back.
int runParamsDiff(CliSession &cli);
int runParamsApply(CliSession &cli);

} // namespace rv::cli
