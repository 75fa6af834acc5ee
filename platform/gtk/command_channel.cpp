#include "platform/gtk/command_channel.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "platform/command_dispatch.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/web_view.hpp"

namespace tamblin::platform::gtk {
namespace {

struct Channel {
  GtkApp* app;
  GtkWebView* view;
};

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

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  char* text = jsc_value_to_json(value, 0);
  std::string message = text ? text : "";
  g_free(text);
  GtkWebView& view = *channel->view;
  MessageSource source{view.window_label(), view.label(), view.document()};
  Receipt receipt = channel->app->commands().receive(
      message, source, [&] { return make_responder(*channel->app, reply, jsc_value_get_context(value)); });
  if (receipt == Receipt::HoldUnanswered) view.hold_unanswered(reply);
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
