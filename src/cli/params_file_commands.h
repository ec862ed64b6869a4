#pragma once

#include "motor/parameter_file.h"

#include <vector>

namespace rv {
class ParameterRestore;
}

namespace rv::cli {

class CliSession;

// params diff SNAPSHOT|FILE|defaults: the motor against a snapshot, an export or the default
// table; params apply SNAPSHOT|FILE: the differing values to the motor, stored, and read back.
int runParamsDiff(CliSession &cli);
int runParamsApply(CliSession &cli);
// params snapshot [NAME]: the motor's parameters as a named snapshot; params snapshots: the list.
int runParamsSnapshot(CliSession &cli);
int runParamsSnapshots(CliSession &cli);

// "<id> <name> <a> <b>" rows of differences: the motor's value, then the file's.
void printDifferenceRows(const std::vector<ParameterDifference> &differences, bool toStderr = false);
// The outcome of a restore that was read back: an "applied" row per value the motor kept (stdout),
// a line per value it did not (stderr). True when it kept them all.
bool printRestored(const ParameterRestore &restore, bool toStderr = false);

} // namespace rv::cli
