/*
 * Splits a page's command name into service and command, and builds such a name back from the two
 * parts.
 */
#include "base/command_name.hpp"

namespace tamblin {
namespace {

constexpr std::string_view kServicePrefix = "plugin:";
constexpr char kSeparator = '|';

}  // namespace

std::optional<ServiceCommand> parse_service_command(std::string_view name) {
  if (!name.starts_with(kServicePrefix)) return std::nullopt;
  std::string_view rest = name.substr(kServicePrefix.size());
  // The first bar splits, so a command may contain more: "plugin:a|b|c" gives service "a" and
  // command "b|c".
  auto bar = rest.find(kSeparator);
  if (bar == std::string_view::npos) return ServiceCommand{rest, {}};
  return ServiceCommand{rest.substr(0, bar), rest.substr(bar + 1)};
}

bool is_application_command(std::string_view name) { return !name.starts_with(kServicePrefix); }

std::string service_command_name(std::string_view service, std::string_view command) {
  std::string name(kServicePrefix);
  name += service;
  name += kSeparator;
  name += command;
  return name;
}

}  // namespace tamblin
