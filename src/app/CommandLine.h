#pragma once

#include <optional>

// Answers --help and --version, and refuses what the program does not know,
// before any display is needed. Returns the exit status when the program should
// end here, nothing when it should go on and open its window.
std::optional<int> AnswerCommandLine(int argc, char* argv[]);
