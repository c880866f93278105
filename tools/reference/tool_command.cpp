/*
 * Turns a route tool's arguments into a ToolCommand of switches, options followed by a number, and
 * exactly one operand, refusing anything else, and mutes progress and log output so standard
 * output carries only answers.
 */
#include "tools/reference/tool_command.h"

#include <algorithm>
#include <cstdlib>

#include "core/global_data.h"
#include "platform/foundation/log.h"

namespace kest {

namespace {

// A decimal number of at most nine digits, or -1.
long number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // strtol must use the whole text, at least one character, and give 0 to 999999999, so "12x",
    // "" and "-3" all give -1, which also marks failure.
    if (!end || *end != '\0' || end == text || value < 0 || value > 999999999) return -1;
    return value;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<ToolCommand> parseToolCommand(int argc, char** argv, const std::vector<std::string>& flags,
                                            const std::vector<std::string>& numbered) {
    ToolCommand command;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (contains(flags, argument)) {
            command.flags.insert(argument);
        } else if (contains(numbered, argument) && i + 1 < argc) {
            // The value is taken here so the loop skips it, and a repeat keeps the last value; a
            // numbered option with nothing after it falls to the operand checks and fails if it
            // starts with '-'.
            const long value = number(argv[++i]);
            if (value < 0) return std::nullopt;
            command.numbers[argument] = value;
        } else if (argument.empty() || argument[0] == '-' || !command.path.empty()) {
            return std::nullopt;
        } else {
            command.path = argument;
        }
    }
    if (command.path.empty()) return std::nullopt;
    return command;
}

void keepStdoutForAnswers() {
    GlobalData::setProgressEnabled(false);
    Log::setStdoutSink([](std::string_view) {});
}

}  // namespace kest
