#include "platform/gtk/command_channel.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/command_dispatch.hpp"
#include "platform/document_start.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/web_view.hpp"

namespace tamblin::platform::gtk {
namespace {

// A message's reply and the script context its answer is made in.
struct PendingReply {
  ReplyRef reply;
  ObjectRef<JSCContext> js;
};

// Answers on the main thread; the page sees {ok, value} or {ok, error} and
// its invoke() turns that into a resolved or rejected promise.
Responder make_responder(GtkApp& app, WebKitScriptMessageReply* reply, JSCContext* js) {
  // The last copy of a responder may go on a worker thread; the reply is
  // given back on the main thread all the same.
  std::shared_ptr<PendingReply> pending(new PendingReply{ReplyRef::ref(reply), ObjectRef<JSCContext>::ref(js)},
                                        [&app](PendingReply* done) {
                                          app.run_on_main_thread([done] { delete done; });
                                        });
  return Responder([&app, pending](bool ok, nlohmann::json value) {
    nlohmann::json answer = {{"ok", ok}, {ok ? "value" : "error", std::move(value)}};
    app.run_on_main_thread([pending, text = answer.dump()] {
      auto result = ObjectRef<JSCValue>::adopt(jsc_value_new_from_json(pending->js.get(), text.c_str()));
      webkit_script_message_reply_return_value(pending->reply.get(), result.get());
    });
  });
}

void receive(GtkApp& app, GtkWebView& view, JSCValue* value, WebKitScriptMessageReply* reply) {
  char* text = jsc_value_to_json(value, 0);
  std::string message = text ? text : "";
  g_free(text);
  MessageSource source{view.window_label(), view.label(), view.document()};
  Receipt receipt = app.commands().receive(
      message, source, [&] { return make_responder(app, reply, jsc_value_get_context(value)); });
  if (receipt == Receipt::HoldUnanswered) view.hold_unanswered(reply);
}

}  // namespace

gulong attach_command_channel(WebKitUserContentManager* content, GtkApp& app, GtkWebView& view) {
  // Only the bridge's own world has the handler: the pages' scripts, and
  // every frame, find no window.webkit.messageHandlers.shell to post to.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "shell", kBridgeWorld);
  return connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
      content, "script-message-with-reply-received::shell",
      [&app, &view](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
        receive(app, view, value, reply);
        return TRUE;
      });
}

}  // namespace tamblin::platform::gtk
