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
#include "platform/gtk/host_bar.hpp"
#include "platform/gtk/navigation_guard.hpp"
#include "platform/gtk/page_recovery_view.hpp"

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
  void reload_from_shell() override;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  // What the window holds: the host bar and the find bar above the view,
  // under the recovery notice and state.
  GtkWidget* content() const { return recovery_->widget(); }
  FindBar& find_bar() { return *find_bar_; }
  // The shell's own load: the window may go where no page may take it.
  void load(const std::string& address);
  // Loads an address the user asked for from outside the page (a link
  // handed over): until it commits, the page's own moves (the launcher
  // going on to the chat) do not replace it.
  void load_over_page(const std::string& address);
  // The main frame's committed document, for judging the commands it posts.
  const DocumentState& document() const { return document_; }
  // Keeps a message unanswered. Only the latest few are kept: letting go of
  // an older one settles its promise, but a web process that floods the channel with
  // bad messages must not grow the shell's memory.
  void hold_unanswered(WebKitScriptMessageReply* reply);
  // A view loading ahead, not yet shown: its failed loads are nobody's to
  // answer (the page it stands behind decides what the user sees).
  void set_hidden_ahead(bool hidden);

  static constexpr std::size_t kHeldUnanswered = 16;

 private:
  // The find and print keys, which the page may take for itself.
  std::vector<PageFirstKey> page_tool_keys();
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                                 gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self);
  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  // The host bar and the window's title for the committed page.
  void show_where_it_is();
  static gboolean keep_load_over_page(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self);

  GtkApp& app_;
  std::string label_;
  std::string window_label_;
  ObjectRef<WebKitUserContentManager> content_;
  ObjectRef<WebKitWebView> view_;
  gulong message_handler_ = 0;
  DocumentState document_;
  std::deque<ReplyRef> unanswered_;
  bool hidden_ahead_ = false;
  std::unique_ptr<NavigationGuard> guard_;
  std::unique_ptr<HostBar> host_bar_;
  std::string title_;  // the window's own title, without a page's host
  std::string load_over_page_;  // until it commits or fails
  bool load_over_page_started_ = false;
  std::unique_ptr<FindBar> find_bar_;
  std::unique_ptr<PageRecoveryView> recovery_;
};

}  // namespace tamblin::platform::gtk
