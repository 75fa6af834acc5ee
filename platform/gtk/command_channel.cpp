#include "platform/gtk/command_channel.hpp"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/rate_limited_line.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr std::string_view kServicePrefix = "plugin:";

struct Channel {
  GtkApp* app;
  GtkWebView* view;
  // Any frame can post wrong keys as fast as it likes.
  RateLimitedLine dropped{"dropped a command message with a wrong invoke key", std::chrono::seconds(1)};
};

std::string not_allowed(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

// Which bridge's key a message carries, if any.
std::optional<Sender> sender_of(const nlohmann::json& message, const InvokeKeys& keys) {
  if (!message.is_object()) return std::nullopt;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return std::nullopt;
  const std::string& text = key->get_ref<const std::string&>();
  if (text == keys.packaged) return Sender::Packaged;
  if (text == keys.service) return Sender::Service;
  return std::nullopt;
}

// Answers on the main thread; the page sees {ok, value} or {ok, error} and
// its invoke() turns that into a resolved or rejected promise.
Responder make_responder(GtkApp& app, WebKitScriptMessageReply* reply, JSCContext* js) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  return Responder([&app, reply, js](bool ok, nlohmann::json value) {
    nlohmann::json answer = {{"ok", ok}, {ok ? "value" : "error", std::move(value)}};
    app.run_on_main_thread([reply, js, text = answer.dump()] {
      JSCValue* result = jsc_value_new_from_json(js, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      g_object_unref(js);
      webkit_script_message_reply_unref(reply);
    });
  });
}

void dispatch(GtkApp& app, const CommandRequest& request, const Responder& respond) {
  AccessDecision access;
  if (app.context().access) access = app.context().access(request);
  if (!access.allowed) {
    respond.reject(not_allowed(request.name));
    return;
  }
  const std::string& name = request.name;
  if (name.starts_with(kServicePrefix)) {
    std::string_view rest = std::string_view(name).substr(kServicePrefix.size());
    auto bar = rest.find('|');
    std::string_view service_name = rest.substr(0, bar);
    std::string_view command = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    for (const auto& service : app.spec().services) {
      if (service->name() != service_name) continue;
      if (!service->handle(app, request, command, access.scope, respond))
        respond.reject("Command " + name + " not found");
      return;
    }
    respond.reject("plugin " + std::string(service_name) + " not found");
    return;
  }
  const CommandHandler& handler = app.spec().command_handler;
  if (!handler || !handler(app, request, respond)) respond.reject("Command " + name + " not found");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  char* text = jsc_value_to_json(value, 0);
  nlohmann::json message = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);

  std::optional<Sender> sender = sender_of(message, channel->app->invoke_keys());
  if (!sender) {
    if (auto line = channel->dropped.occur(std::chrono::steady_clock::now()))
      std::fprintf(stderr, "%s\n", line->c_str());
    channel->view->hold_unanswered(reply);
    return TRUE;
  }

  CommandRequest request;
  request.window = channel->view->window_label();
  request.webview = channel->view->label();
  request.args = nlohmann::json::object();
  Responder respond = make_responder(*channel->app, reply, jsc_value_get_context(value));
  if (!message["cmd"].is_string()) {
    respond.reject("invalid command: the name must be a string");
    return TRUE;
  }
  request.name = message["cmd"].get<std::string>();
  if (message.contains("args") && message["args"].is_object()) request.args = message["args"];
  // The caller's address comes from the view's committed document, never from
  // the message, nor from where the view is going.
  std::optional<std::string> caller = caller_address(*sender, channel->view->document());
  if (!caller) {
    respond.reject(not_allowed(request.name));
    return TRUE;
  }
  request.url = std::move(*caller);
  dispatch(*channel->app, request, respond);
  return TRUE;
}

}  // namespace

gulong attach_command_channel(WebKitUserContentManager* content, GtkApp& app, GtkWebView& view) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "shell", nullptr);
  return g_signal_connect_data(content, "script-message-with-reply-received::shell", G_CALLBACK(on_message),
                               new Channel{&app, &view},
                               [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); },
                               GConnectFlags{});
}

}  // namespace tamblin::platform::gtk
