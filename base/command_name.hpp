// How pages name commands: "plugin:<service>|<command>" addresses a command
// of a service; every other name is an application command, answered by the
// shell's own handler.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tamblin {

struct ServiceCommand {
  std::string_view service;
  std::string_view command;  // empty when the name has no "|"
};

// The service and command a name addresses; nothing for an application
// command. Views into `name`.
std::optional<ServiceCommand> parse_service_command(std::string_view name);

bool is_application_command(std::string_view name);

// The name a page invokes for a service's command.
std::string service_command_name(std::string_view service, std::string_view command);

}  // namespace tamblin
