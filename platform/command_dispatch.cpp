/*
 * Checks a posted message step by step and passes it to whoever answers it. receive() first
 * matches the message's key to a kind of document; without a match it counts the drop towards a
 * rate-limited diagnostic and makes no responder. With a match it builds a CommandRequest from the
 * message's name and arguments, the backend's labels and the address caller_address() accepts.
 * dispatch() then asks the access check and hands the request to the addressed service or the
 * application's command handler.
 */
#include "platform/command_dispatch.hpp"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/command_name.hpp"

namespace tamblin::platform {
namespace {

std::string not_allowed(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace

CommandDispatcher::CommandDispatcher(AppHandle& app, const AppSpec& spec, const AccessCheck& access,
                                     const InvokeKeys& keys, WriteLine diagnostics)
    : app_(app),
      spec_(spec),
      access_(access),
      keys_(keys),
      diagnostics_(std::move(diagnostics)),
      dropped_("dropped a command message with a wrong invoke key", std::chrono::seconds(1)) {}

void CommandDispatcher::write_to_standard_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Anything but an object with a string under "key" equal to one of the two keys yields nothing.
// Text that failed to parse ends here too: the discarded value nlohmann::json returns for it is no
// object.
std::optional<Sender> CommandDispatcher::sender_of(const nlohmann::json& message) const {
  if (!message.is_object()) return std::nullopt;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return std::nullopt;
  const std::string& text = key->get_ref<const std::string&>();
  if (text == keys_.packaged) return Sender::Packaged;
  if (text == keys_.service) return Sender::Service;
  return std::nullopt;
}

Receipt CommandDispatcher::receive(std::string_view message_json, const MessageSource& source,
                                   const std::function<Responder()>& answer) {
  nlohmann::json message = nlohmann::json::parse(message_json, nullptr, false);
  std::optional<Sender> sender = sender_of(message);
  if (!sender) {
    if (auto line = dropped_.occur(std::chrono::steady_clock::now())) diagnostics_(*line);
    return Receipt::HoldUnanswered;
  }

  Responder respond = answer();
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    respond.reject("invalid command: the name must be a string");
    return Receipt::Dispatched;
  }
  CommandRequest request;
  request.name = cmd->get<std::string>();
  request.window = source.window;
  request.webview = source.webview;
  auto args = message.find("args");
  // Missing or non-object arguments become an empty object, which keeps the promise CommandRequest
  // makes to handlers: "args": [1] arrives as {}.
  request.args = args != message.end() && args->is_object() ? *args : nlohmann::json::object();
  // The caller's address comes from the view's committed document, never from
  // the message, nor from where the view is going.
  std::optional<std::string> caller = caller_address(*sender, source.document);
  if (!caller) {
    respond.reject(not_allowed(request.name));
    return Receipt::Dispatched;
  }
  request.url = std::move(*caller);
  dispatch(request, respond);
  return Receipt::Dispatched;
}

void CommandDispatcher::dispatch(const CommandRequest& request, const Responder& respond) const {
  AccessDecision access;
  // Without an access check the default decision stands, and the command is refused.
  if (access_) access = access_(request);
  if (!access.allowed) {
    respond.reject(not_allowed(request.name));
    return;
  }
  if (auto addressed = parse_service_command(request.name)) {
    // The first service with the addressed name decides. When its handle() returns false the
    // command is not found; neither later services nor the application's handler are tried.
    for (const auto& service : spec_.services) {
      if (service->name() != addressed->service) continue;
      if (!service->handle(app_, request, addressed->command, access.scope, respond))
        respond.reject(not_found(request.name));
      return;
    }
    respond.reject("plugin " + std::string(addressed->service) + " not found");
    return;
  }
  const CommandHandler& handler = spec_.command_handler;
  if (!handler || !handler(app_, request, respond)) respond.reject(not_found(request.name));
}

}  // namespace tamblin::platform
