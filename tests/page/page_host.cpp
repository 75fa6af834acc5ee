// A test host for page scripts: one window like the shell's main window,
// driven over standard input and output with JSON lines.
//   out: {"event":"ready"} and {"event":"load","kind":"started"|"finished","url":...}
//   in:  {"id":1,"eval":"<JavaScript>"}  ->  {"id":1,"ok":true,"value":<JSON>}
//                                        or  {"id":1,"ok":false,"error":"..."}
//        {"id":2,"service_page":"<address>"} ->  {"id":2,"ok":true,"value":true|false}, the
//                                               shell's own verdict on the address
//        {"id":3,"menu_ids":true}            ->  {"id":3,"ok":true,"value":[ids of the shell's own items]}
//        {"id":4,"eval_in_bridge":"<JavaScript>"} -> as "eval", in the command bridge's own script
//                                                world, which no page script can reach
//        {"id":5,"tools":true}               ->  {"id":5,"ok":true,"value":{"find_bar":bool,
//                                               "find_text":...,"find_count":...,"focus":<widget type>}},
//                                               the window's tools as they stand on screen
//        {"id":6,"activate":"<action>"}       ->  activates the application action (a menu item's)
// Options: --url URL, --lang de-AT, --reduced-motion, --menu (the shell's menu bar),
// --capture-context-menu (each context menu the page would show is reported as
//   {"event":"context-menu","items":["copy","spelling-guess","custom:<action name>",...]}
//   and not shown), --mock-devices (the engine's mock microphone and camera), --devices (the
//   shell's own rule for which pages may ask for devices), and --record-commands,
// which lets pages invoke every command, and puts recording "opener" and
// "window" services in place of the real ones; each call is reported as
//   {"event":"command","name":...,"args":{...},"url":...} and resolves with null.
// Application commands that the permission table lets through are reported the
// same way and resolve with {"command":...,"url":...}.
// Exits when input ends.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "assets/assets.hpp"
#include "config/generated_context.hpp"
#include "menu/menu_model.hpp"
#include "menu/menu_table.hpp"
#include "platform/app.hpp"
#include "platform/document_start.hpp"
#include "platform/gtk/web_view.hpp"
#include "shell/build_permissions.hpp"
#include "shell/platform_context.hpp"
#include "shell/service_pages.hpp"

namespace {

using nlohmann::json;
using tamblin::platform::AppHandle;

void emit(const json& line) {
  std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void evaluate(AppHandle& app, const json& request) {
  json id = request.value("id", json());
  auto* view = app.webview("main");
  if (!view || !request.contains("eval") || !request["eval"].is_string()) {
    emit({{"id", id}, {"ok", false}, {"error", "no web view or no script"}});
    return;
  }
  view->evaluate_script(request["eval"].get<std::string>(), [id](std::expected<std::string, std::string> result) {
    if (result)
      emit({{"id", id}, {"ok", true}, {"value", json::parse(*result, nullptr, false)}});
    else
      emit({{"id", id}, {"ok", false}, {"error", result.error()}});
  });
}

// As evaluate(), in the bridge's world: what only the shell's own scripts see.
void evaluate_in_bridge(AppHandle& app, const json& request) {
  json id = request.value("id", json());
  auto* view = dynamic_cast<tamblin::platform::gtk::GtkWebView*>(app.webview("main"));
  if (!view || !request["eval_in_bridge"].is_string()) {
    emit({{"id", id}, {"ok", false}, {"error", "no web view or no script"}});
    return;
  }
  std::string script = request["eval_in_bridge"].get<std::string>();
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view->widget()), script.c_str(), static_cast<gssize>(script.size()),
      tamblin::platform::kBridgeWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<json> id(static_cast<json*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          emit({{"id", *id}, {"ok", false}, {"error", error ? error->message : "evaluation failed"}});
          g_clear_error(&error);
          return;
        }
        char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        emit({{"id", *id}, {"ok", true}, {"value", json::parse(text ? text : "null", nullptr, false)}});
        g_free(text);
        g_object_unref(value);
      },
      new json(id));
}

// Stands in for a service and tells the test what pages asked of it.
class RecordingService final : public tamblin::platform::Service {
 public:
  explicit RecordingService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(AppHandle&, const tamblin::platform::CommandRequest& request, std::string_view, const json&,
              const tamblin::platform::Responder& respond) override {
    emit({{"event", "command"}, {"name", request.name}, {"args", request.args}, {"url", request.url}});
    respond.resolve(nullptr);
    return true;
  }

 private:
  std::string name_;
};

// Questions about the shell's own rules, for tests that hold a page to them.
void answer_rule(const json& request) {
  json id = request.value("id", json());
  if (request.contains("service_page") && request["service_page"].is_string()) {
    emit({{"id", id},
          {"ok", true},
          {"value", tamblin::is_service_page(request["service_page"].get<std::string>(),
                                             tamblin::kBuildSettings.service_domain)}});
  } else {
    emit({{"id", id}, {"ok", true}, {"value", tamblin::menu::kOwnItemIds}});
  }
}

GtkWindow* main_window() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    g_object_unref(window);
    if (GTK_IS_APPLICATION_WINDOW(window)) return window;
  }
  return nullptr;
}

// The first widget of a type under `root`, depth first.
GtkWidget* find_widget(GtkWidget* root, GType type) {
  if (!root) return nullptr;
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = find_widget(child, type)) return found;
  return nullptr;
}

WebKitWebView* main_view() {
  GtkWindow* window = main_window();
  return window ? WEBKIT_WEB_VIEW(find_widget(GTK_WIDGET(window), WEBKIT_TYPE_WEB_VIEW)) : nullptr;
}

void describe_tools(const json& request) {
  json id = request.value("id", json());
  GtkWindow* window = main_window();
  GtkWidget* bar = window ? find_widget(GTK_WIDGET(window), GTK_TYPE_SEARCH_BAR) : nullptr;
  if (!bar) {
    emit({{"id", id}, {"ok", false}, {"error", "no find bar"}});
    return;
  }
  GtkWidget* entry = find_widget(bar, GTK_TYPE_SEARCH_ENTRY);
  GtkWidget* label = find_widget(bar, GTK_TYPE_LABEL);
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  // The entry's text widget holds the focus inside it.
  while (focus && !GTK_IS_SEARCH_ENTRY(focus) && !WEBKIT_IS_WEB_VIEW(focus) && gtk_widget_get_parent(focus) &&
         find_widget(gtk_widget_get_parent(focus), GTK_TYPE_SEARCH_ENTRY) == gtk_widget_get_parent(focus))
    focus = gtk_widget_get_parent(focus);
  emit({{"id", id},
        {"ok", true},
        {"value",
         {{"find_bar", static_cast<bool>(gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar)))},
          {"find_text", entry ? gtk_editable_get_text(GTK_EDITABLE(entry)) : ""},
          {"find_count", label ? gtk_label_get_text(GTK_LABEL(label)) : ""},
          {"focus", focus ? G_OBJECT_TYPE_NAME(focus) : ""}}}});
}

void activate(const json& request) {
  json id = request.value("id", json());
  std::string action = request["activate"].get<std::string>();
  GApplication* application = g_application_get_default();
  if (!application || !g_action_group_has_action(G_ACTION_GROUP(application), action.c_str())) {
    emit({{"id", id}, {"ok", false}, {"error", "no action " + action}});
    return;
  }
  g_action_group_activate_action(G_ACTION_GROUP(application), action.c_str(), nullptr);
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(application), action.c_str());
  json value = state && g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) ? json(g_variant_get_boolean(state)) : json();
  if (state) g_variant_unref(state);
  emit({{"id", id}, {"ok", true}, {"value", value}});
}

// The engine's items by what they do; others by number, own ones by action.
std::string item_name(WebKitContextMenuItem* item) {
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS: return "spelling-guess";
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND: return "no-guesses-found";
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING: return "ignore-spelling";
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return "learn-spelling";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return "delete";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return "select-all";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return "copy-link";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return "open-link";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "open-link-in-new-window";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return "download-link";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return "back";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return "forward";
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return "stop";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return "reload";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "inspect-element";
    case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM: {
      GAction* action = webkit_context_menu_item_get_gaction(item);
      return std::string("custom:") + (action ? g_action_get_name(action) : "");
    }
    default: return std::to_string(static_cast<int>(webkit_context_menu_item_get_stock_action(item)));
  }
}

// Runs after the shell's own handler, so it sees the menu as the user would.
gboolean report_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  json items = json::array();
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    if (webkit_context_menu_item_is_separator(item)) continue;
    items.push_back(item_name(item));
  }
  emit({{"event", "context-menu"}, {"items", items}});
  return TRUE;
}

void read_requests(AppHandle& app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    json request = json::parse(line, nullptr, false);
    if (request.contains("tools"))
      app.run_on_main_thread([request] { describe_tools(request); });
    else if (request.contains("activate") && request["activate"].is_string())
      app.run_on_main_thread([request] { activate(request); });
    else if (request.contains("service_page") || request.contains("menu_ids"))
      app.run_on_main_thread([request] { answer_rule(request); });
    else if (request.contains("eval_in_bridge"))
      app.run_on_main_thread([&app, request] { evaluate_in_bridge(app, request); });
    else
      app.run_on_main_thread([&app, request] { evaluate(app, request); });
  }
  app.run_on_main_thread([] { std::exit(0); });
}

}  // namespace

int main(int argc, char** argv) {
  std::string url = "index.html";
  std::string lang;
  bool reduced_motion = false;
  bool record_commands = false;
  bool menu = false;
  bool capture_context_menu = false;
  bool mock_devices = false;
  bool devices = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--url" && i + 1 < argc) url = argv[++i];
    else if (arg == "--lang" && i + 1 < argc) lang = argv[++i];
    else if (arg == "--reduced-motion") reduced_motion = true;
    else if (arg == "--record-commands") record_commands = true;
    else if (arg == "--menu") menu = true;
    else if (arg == "--capture-context-menu") capture_context_menu = true;
    else if (arg == "--mock-devices") mock_devices = true;
    else if (arg == "--devices") devices = true;
  }

  auto generated = tamblin::config::make_generated_context(tamblin::kBuildSettings, tamblin::assets::packaged_assets(),
                                                           tamblin::build_permission_sources(tamblin::kBuildSettings));
  if (!generated) return 2;
  tamblin::platform::Context context = tamblin::platform_context(*generated);
  context.windows.at(0).url = url;
  if (!lang.empty()) context.languages = {lang};

  tamblin::platform::Builder builder;
  auto bridge_pages = tamblin::service_bridge_pages(tamblin::kBuildSettings.service_domain);
  if (record_commands) {
    // The recording fixtures are local files that stand in for the service's
    // pages: they get the bridge too.
    bridge_pages.push_back("file:///*");
    context.access = [](const tamblin::platform::CommandRequest&) {
      return tamblin::platform::AccessDecision{.allowed = true, .scope = {}};
    };
    builder.register_service(std::make_shared<RecordingService>("opener"));
    builder.register_service(std::make_shared<RecordingService>("window"));
  }
  builder.bridge_pages(std::move(bridge_pages));
  // Application commands that pass the permission check are answered with
  // what the shell would judge them by.
  builder.on_command([](AppHandle&, const tamblin::platform::CommandRequest& request,
                        const tamblin::platform::Responder& respond) {
    emit({{"event", "command"}, {"name", request.name}, {"args", request.args}, {"url", request.url}});
    respond.resolve({{"command", request.name}, {"url", request.url}});
    return true;
  });
  builder.on_page_load([](tamblin::platform::WebView&, const tamblin::platform::PageLoadEvent& event) {
    emit({{"event", "load"},
          {"kind", event.kind == tamblin::platform::PageLoadEvent::Kind::Started ? "started" : "finished"},
          {"url", event.url}});
  });
  if (devices)
    builder.allow_device_requests([](std::string_view url) {
      return tamblin::may_request_devices(url, tamblin::kBuildSettings.service_domain);
    });
  builder.setup([=](AppHandle& app) -> std::expected<void, std::string> {
    if (reduced_motion) g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    if (menu) app.set_menu(tamblin::menu::build_menu_bar());
    WebKitWebView* view = main_view();
    if (capture_context_menu && view)
      g_signal_connect(view, "context-menu", G_CALLBACK(report_context_menu), nullptr);
    // Test-only: the engine's stand-in microphone and camera.
    if (mock_devices && view)
      g_object_set(webkit_web_view_get_settings(view), "enable-mock-capture-devices", TRUE, nullptr);
    std::thread(read_requests, std::ref(app)).detach();
    emit({{"event", "ready"}});
    return {};
  });
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 2;
  }
  auto status = (*app)->run([](AppHandle&, tamblin::platform::RunEvent) {});
  return status ? *status : 2;
}
