#pragma once
// What the route tools share: their command lines ("[options] CITY_DB") and
// keeping standard output for their answers.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kest {

struct ToolCommand {
    std::string path;                     // the one operand
    std::set<std::string> flags;          // options given without a value
    std::map<std::string, long> numbers;  // options given with a number
};

// Parses the command line: `flags` take no value, `numbered` take a decimal
// number of at most nine digits. Anything else, a second operand or no
// operand gives nullopt (the caller prints its usage).
std::optional<ToolCommand> parseToolCommand(int argc, char** argv, const std::vector<std::string>& flags,
                                            const std::vector<std::string>& numbered = {});

// Silences progress lines and the log on standard output.
void keepStdoutForAnswers();

}  // namespace kest
