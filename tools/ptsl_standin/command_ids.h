// The commands the stand-in answers, by schema name and wire number. Fault options and the
// request log speak names; the wire speaks numbers. Kept free of protobuf types so the command
// handlers can be tested without a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmor::standin {

enum class Command : int {
    OpenSession = 1,
    GetFileLocation = 16,
    CloseSession = 17,
    SaveSession = 18,
    ExportSessionInfoAsText = 30,
    GetSessionName = 42,
    GetSessionPath = 43,
    GetPTSLVersion = 55,
    RenameTargetClip = 63,
    RegisterConnection = 70,
    GetClipList = 125,
};

// The command with this wire number, or nothing for a number we do not serve.
std::optional<Command> command_from_number(int number);

// "CId_OpenSession" etc.; also accepts the bare alias "OpenSession".
std::optional<Command> command_from_name(std::string_view name);

// The "CId_" name, e.g. "CId_GetClipList".
std::string command_name(Command command);

// The "CId_" name for a known number, else "command <number>".
std::string command_label(int number);

}  // namespace velmor::standin
