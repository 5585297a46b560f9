// Name and number table of the served commands.
#include "command_ids.h"

#include <array>
#include <utility>

namespace velmor::standin {

namespace {

// Bare names; the schema gives every command a second name with the "CId_" prefix.
constexpr std::array<std::pair<Command, std::string_view>, 11> kCommands{{
    {Command::OpenSession, "OpenSession"},
    {Command::GetFileLocation, "GetFileLocation"},
    {Command::CloseSession, "CloseSession"},
    {Command::SaveSession, "SaveSession"},
    {Command::ExportSessionInfoAsText, "ExportSessionInfoAsText"},
    {Command::GetSessionName, "GetSessionName"},
    {Command::GetSessionPath, "GetSessionPath"},
    {Command::GetPTSLVersion, "GetPTSLVersion"},
    {Command::RenameTargetClip, "RenameTargetClip"},
    {Command::RegisterConnection, "RegisterConnection"},
    {Command::GetClipList, "GetClipList"},
}};

// Kept out of the table and handled here alone: command_from_name strips it and command_name puts
// it back.
constexpr std::string_view kPrefix = "CId_";

}  // namespace

// Searches the table instead of casting the number, so a number that is not served cannot become a
// Command.
std::optional<Command> command_from_number(int number) {
    for (const auto& [command, name] : kCommands)
        if (static_cast<int>(command) == number) return command;
    return std::nullopt;
}

std::optional<Command> command_from_name(std::string_view name) {
    // Only one prefix is removed, and the rest must match exactly, case included:
    // "CId_CId_OpenSession" finds nothing.
    if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
    for (const auto& [command, bare] : kCommands)
        if (bare == name) return command;
    return std::nullopt;
}

std::string command_name(Command command) {
    for (const auto& [c, bare] : kCommands)
        if (c == command) return std::string(kPrefix) + std::string(bare);
    // Fallback for a Command value that has no row in the table.
    return "command " + std::to_string(static_cast<int>(command));
}

// Takes the raw number so that unknown commands can be labelled too: 16 gives
// "CId_GetFileLocation", 5 gives "command 5".
std::string command_label(int number) {
    if (const auto command = command_from_number(number)) return command_name(*command);
    return "command " + std::to_string(number);
}

}  // namespace velmor::standin
