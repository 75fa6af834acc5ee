// One WebKit web view inside a window, as the platform's WebView.
#pragma once
#include <webkit/webkit.h>

#include <deque>
#include <memory>
#include <string>

#include "platform/app.hpp"
#include "platform/caller.hpp"
#include "platform/gtk/find_bar.hpp"
#include "platform/gtk/page_first_keys.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace tamblin::platform::gtk {

class GtkApp;

using ReplyRef =
    CountedRef<WebKitScriptMessageReply, webkit_script_message_reply_ref, webkit_script_message_reply_unref>;

class GtkWebView final : public WebView {
 public:
  GtkWebView(GtkApp& app, const WindowDefinition& definition);
  ~GtkWebView() override;
  GtkWebView(const GtkWebView&) = delete;
  GtkWebView& operator=(const GtkWebView&) = delete;

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  std::string url() const override;
  std::expected<void, std::string> evaluate_script(std::string_view script) override;
  void evaluate_script(std::string_view script, EvalResult done) override;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  // What the window holds: the find bar above the view.
  GtkWidget* frame() const { return find_bar_->widget(); }
  FindBar& find_bar() { return *find_bar_; }
  void load(const std::string& address);
  // The main frame's committed document, for judging the commands it posts.
  const DocumentState& document() const { return document_; }
  // Keeps a message unanswered. Only the latest few are kept: letting go of
  // an older one settles its promise, but a page that floods the channel with
  // bad messages must not grow the shell's memory.
  void hold_unanswered(WebKitScriptMessageReply* reply);

  static constexpr std::size_t kHeldUnanswered = 16;

 private:
  // The find and print keys, which the page may take for itself.
  std::vector<PageFirstKey> page_tool_keys();
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                                 gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self);

  GtkApp& app_;
  std::string label_;
  std::string window_label_;
  ObjectRef<WebKitUserContentManager> content_;
  ObjectRef<WebKitWebView> view_;
  gulong message_handler_ = 0;
  DocumentState document_;
  std::deque<ReplyRef> unanswered_;
  std::unique_ptr<FindBar> find_bar_;
};

}  // namespace tamblin::platform::gtk
