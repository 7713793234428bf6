#pragma once
// Running another program and reading what it prints: the arguments are passed as they are (no shell), its
// standard error goes nowhere, and the call waits until it ends.
#include <string>
#include <vector>

namespace wb {

// The standard output of `args[0]` (a path) run with `args`; empty when it cannot be started.
std::string runProcess(const std::vector<std::string>& args);

}  // namespace wb
