#include "platform/gtk/web_view.hpp"

#include <libsoup/soup.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/gtk/command_channel.hpp"
#include "platform/gtk/context_menu.hpp"
#include "platform/gtk/drawing.hpp"
#include "platform/gtk/file_chooser.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/page_first_keys.hpp"
#include "platform/gtk/printing.hpp"
#include "platform/document_start.hpp"
#include "platform/window_url.hpp"

namespace tamblin::platform::gtk {

namespace {

ObjectRef<WebKitSettings> make_settings(const WindowDefinition& definition) {
  auto owned = ObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* settings = owned.get();
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  if (definition.devtools) webkit_settings_set_enable_developer_extras(settings, *definition.devtools);
  // Voice and video in pages; each use still needs the user's yes.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  return owned;
}

// An answer the page cannot show, or one marked as an attachment, becomes a
// download instead of replacing the page.
gboolean download_what_cannot_be_shown(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(answer)) return FALSE;
  SoupMessageHeaders* headers =
      webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(answer));
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(answer)) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

// Two spellings of one address: as given, and as the engine writes it back
// (a host in lower case, a path of "/" added).
bool same_address(const std::string& a, const std::string& b) {
  if (a == b) return true;
  GUri* first = g_uri_parse(a.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  GUri* second = g_uri_parse(b.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  bool same = false;
  if (first && second) {
    g_autofree char* one = g_uri_to_string(first);
    g_autofree char* other = g_uri_to_string(second);
    same = g_ascii_strcasecmp(one, other) == 0;
  }
  if (first) g_uri_unref(first);
  if (second) g_uri_unref(second);
  return same;
}

}  // namespace

GtkWebView::GtkWebView(GtkApp& app, const WindowDefinition& definition)
    : app_(app),
      label_(definition.label),
      window_label_(definition.label),
      content_(ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
  for (const DocumentStartScript& entry : document_start_scripts(app.spec(), app.invoke_keys(), window_label_, label_)) {
    std::vector<const char*> allow;
    for (const std::string& pattern : entry.allow_list) allow.push_back(pattern.c_str());
    allow.push_back(nullptr);
    const char* const* pages = entry.allow_list.empty() ? nullptr : allow.data();
    WebKitUserScript* script =
        entry.world == ScriptWorld::Bridge
            ? webkit_user_script_new_for_world(entry.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, pages,
                                               nullptr)
            : webkit_user_script_new(entry.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pages, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
  }
  message_handler_ = attach_command_channel(content_.get(), app, *this);

  auto settings = make_settings(definition);
  apply_drawing(settings.get(), app.drawing());
  // A widget starts with a floating reference; the view keeps it as its own.
  gpointer created = g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                  "web-context", app.web_context(),
                                  "network-session", app.network_session(),
                                  "user-content-manager", content_.get(),
                                  "settings", settings.get(),
                                  nullptr);
  view_ = ObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(created)));
  WebKitWebView* view = view_.get();
  if (definition.background_color) {
    const Color& c = *definition.background_color;
    GdkRGBA rgba{c.red / 255.f, c.green / 255.f, c.blue / 255.f, c.alpha / 255.f};
    webkit_web_view_set_background_color(view, &rgba);
  }
  // Before every other judge of a navigation: what the rule refuses, no one
  // else sees.
  guard_ = std::make_unique<NavigationGuard>(view, app, document_);
  guard_->on_main_load_given_up([this] {
    load_over_page_.clear();
    load_over_page_started_ = false;
  });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), this);
  report_drawing_when_realized(view, app.drawing());
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  // Next after the rule: while the shell's own load is on its way, the
  // leaving page's navigations go no further.
  g_signal_connect(view, "decide-policy", G_CALLBACK(keep_load_over_page), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(download_what_cannot_be_shown), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(choose_files), nullptr);
  app.spare_process().watch(view);
  g_signal_connect(view, "print", G_CALLBACK(on_print_request), nullptr);
  trim_context_menus(view, {.inspector = definition.devtools.value_or(false),
                            .open_outside = [&app](const std::string& url) { (void)app.open_url(url); }});
  find_bar_ = std::make_unique<FindBar>(view);
  add_page_first_keys(find_bar_->widget(), page_tool_keys());
  title_ = definition.title.value_or("");
  host_bar_ = std::make_unique<HostBar>(
      [this] {
        if (!app_.spec().navigation.home.empty()) load(app_.spec().navigation.home);
      },
      [this] {
        if (auto opened = app_.open_url(document_.committed_url); !opened)
          std::fprintf(stderr, "tamblin: could not hand an address to the system: %s\n", opened.error().c_str());
      });
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(page), host_bar_->widget());
  gtk_box_append(GTK_BOX(page), find_bar_->widget());
  // The recovery notice and state cover the bars too: a dead page has
  // nothing to find.
  recovery_ = std::make_unique<PageRecoveryView>(
      view, page,
      [this, first_page = resolve_window_url(definition.url)] {
        const RecoverablePagePolicy& recoverable = app_.spec().recoverable_pages;
        bool again = recoverable && !document_.committed_url.empty() && recoverable(document_.committed_url);
        return again ? document_.committed_url : first_page;
      },
      [this](const std::string& address) { load(address); });
}

std::vector<PageFirstKey> GtkWebView::page_tool_keys() {
  FindBar* find = find_bar_.get();
  WebKitWebView* view = view_.get();
  return {
      {"<Control>f", [find] { find->open(); }},
      {"<Control>g", [find] { find->next(); }},
      {"F3", [find] { find->next(); }},
      {"<Control><Shift>g", [find] { find->previous(); }},
      {"<Shift>F3", [find] { find->previous(); }},
      // Also from the page, when the page has no use for it.
      {"Escape", [find] { find->close(); }},
      {"<Control>p", [view] { print_page(view); }},
  };
}

GtkWebView::~GtkWebView() {
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (message_handler_) g_signal_handler_disconnect(content_.get(), message_handler_);
}

std::string GtkWebView::url() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri ? uri : "";
}

void GtkWebView::load(const std::string& address) {
  guard_->expect_shell_load(address);
  webkit_web_view_load_uri(view_.get(), address.c_str());
}

void GtkWebView::set_hidden_ahead(bool hidden) {
  hidden_ahead_ = hidden;
  if (!hidden) show_where_it_is();
}

void GtkWebView::show_where_it_is() {
  const auto& foreign_host = app_.spec().navigation.foreign_host;
  const std::string host = foreign_host ? foreign_host(document_.committed_url) : std::string();
  host_bar_->show(host);
  // A view loading ahead lies in the window too, under the page shown: the
  // title is that page's business until this one is shown.
  if (hidden_ahead_ || title_.empty()) return;
  GtkRoot* root = gtk_widget_get_root(widget());
  if (!root || !GTK_IS_WINDOW(root)) return;
  std::string title = title_;
  if (!host.empty()) title += std::string(kTitleHostSeparator) + host;
  gtk_window_set_title(GTK_WINDOW(root), title.c_str());
}

void GtkWebView::load_over_page(const std::string& address) {
  load_over_page_ = address;
  load_over_page_started_ = false;
  load(address);
}

gboolean GtkWebView::keep_load_over_page(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer self) {
  auto* web_view = static_cast<GtkWebView*>(self);
  if (web_view->load_over_page_.empty() || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (webkit_navigation_action_is_redirect(action)) return FALSE;
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (target && same_address(target, web_view->load_over_page_)) return FALSE;
  // The page that is leaving asked to go elsewhere meanwhile (the launcher's
  // own timer moving on to the chat): the user's link goes first.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkWebView::hold_unanswered(WebKitScriptMessageReply* reply) {
  unanswered_.push_back(ReplyRef::ref(reply));
  if (unanswered_.size() > kHeldUnanswered) unanswered_.pop_front();
}

std::expected<void, std::string> GtkWebView::evaluate_script(std::string_view script) {
  if (!gtk_widget_get_parent(widget()))
    return std::unexpected(std::string("the web view has no window"));
  if (!recovery_->page_answers()) return std::unexpected(std::string("the page does not answer"));
  webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

void GtkWebView::reload_from_shell() { recovery_->reload(); }

void GtkWebView::evaluate_script(std::string_view script, EvalResult done) {
  auto* pending = new EvalResult(std::move(done));
  webkit_web_view_evaluate_javascript(
      view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<EvalResult> done(static_cast<EvalResult*>(data));
        GError* error = nullptr;
        auto value = ObjectRef<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
        if (!value) {
          std::string message = error ? error->message : "evaluation failed";
          g_clear_error(&error);
          (*done)(std::unexpected(std::move(message)));
          return;
        }
        char* json = jsc_value_is_undefined(value.get()) ? nullptr : jsc_value_to_json(value.get(), 0);
        std::string text = json ? json : "null";
        g_free(json);
        (*done)(std::move(text));
      },
      pending);
}

void GtkWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* web_view = static_cast<GtkWebView*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  DocumentState& document = web_view->document_;
  // From the start of a load until it commits, the view's address is where it
  // is going while the old document still runs; a load that ends without
  // committing leaves the old document in place.
  if (event == WEBKIT_LOAD_STARTED) {
    document.load_pending = true;
    if (uri && !web_view->load_over_page_.empty() && same_address(uri, web_view->load_over_page_))
      web_view->load_over_page_started_ = true;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    web_view->load_over_page_.clear();
    web_view->load_over_page_started_ = false;
    document.load_pending = false;
    document.committed_url = uri ? uri : "";
    web_view->show_where_it_is();
  } else if (event == WEBKIT_LOAD_FINISHED) {
    document.load_pending = false;
  }
  const PageLoadHook& hook = web_view->app_.spec().page_load;
  if (!hook) return;
  // Committed, not started: scripts evaluated from here reach the new document.
  if (event == WEBKIT_LOAD_COMMITTED)
    hook(*web_view, {PageLoadEvent::Kind::Started, uri ? uri : ""});
  else if (event == WEBKIT_LOAD_FINISHED)
    hook(*web_view, {PageLoadEvent::Kind::Finished, uri ? uri : ""});
}

gboolean GtkWebView::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
  auto* web_view = static_cast<GtkWebView*>(self);
  // Judged by the committed document, as commands are: the engine does not
  // say which frame asked, and the view's address may be a load under way.
  web_view->app_.permissions().on_request(view, request, web_view->document_);
  return TRUE;
}

gboolean GtkWebView::on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  auto* web_view = static_cast<GtkWebView*>(self);
  return web_view->app_.notifications().show(notification, web_view->document_);
}

void GtkWebView::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* web_view = static_cast<GtkWebView*>(self);
  DocumentState& document = web_view->document_;
  const char* uri = webkit_web_view_get_uri(view);
  // History and fragment changes of the committed document. The address of a
  // new load may be reported before its start is: it counts only if it keeps
  // the origin, and then judges the same way.
  if (!uri || document.load_pending || !is_same_document_change(document.committed_url, uri)) return;
  document.committed_url = uri;
}

gboolean GtkWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                    gpointer self) {
  auto* web_view = static_cast<GtkWebView*>(self);
  // Once the shell's load has started, the page's own navigations are held
  // back, so a failure is that load's, whichever address it names (a
  // redirect step refused on the way fails with the step's).
  if (web_view->load_over_page_started_ ||
      (failing_uri && same_address(failing_uri, web_view->load_over_page_))) {
    web_view->load_over_page_.clear();
    web_view->load_over_page_started_ = false;
  }
  // A navigation given up on purpose (another one, a download) is no failure.
  bool given_up = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                  g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                  g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);
  const PageLoadHook& hook = web_view->app_.spec().page_load;
  if (!given_up && hook && !web_view->hidden_ahead_)
    hook(*web_view, {PageLoadEvent::Kind::Failed, failing_uri ? failing_uri : ""});
  // Handled: the engine's own error page would sit at the failed address,
  // with that address's rights, in place of the user's page.
  return TRUE;
}

}  // namespace tamblin::platform::gtk
