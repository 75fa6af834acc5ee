#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/gtk/drawing.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/scheme_handler.hpp"
#include "platform/gtk/system.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/gtk/window.hpp"
#include "platform/gtk/window_service.hpp"
#include "platform/invoke_key.hpp"
#include "platform/scheme.hpp"
#include "platform/scripts.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr unsigned kWorkerThreads = 4;

std::string user_dir(const char* base, const std::string& identifier) {
  char* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

GtkApp::GtkApp(AppSpec spec, Context context, InvokeKeys keys, DrawingChoice drawing)
    : spec_(std::move(spec)),
      context_(std::move(context)),
      keys_(std::move(keys)),
      drawing_(std::move(drawing)),
      pool_(kWorkerThreads) {
  // Non-unique: every launch is its own instance, and no argument is parsed.
  application_ = gtk_application_new(context_.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
  // Built-in services come after the registered ones, which may stand in for
  // them under the same name.
  spec_.services.push_back(std::make_shared<WindowService>(*this));
  web_context_ = webkit_web_context_new();
  register_asset_scheme(web_context_, *this);
  if (!context_.languages.empty()) {
    std::vector<const char*> languages;
    for (const std::string& l : context_.languages) languages.push_back(l.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context_, languages.data());
  }
  network_session_ = webkit_network_session_new(user_dir(g_get_user_data_dir(), context_.identifier).c_str(),
                                                user_dir(g_get_user_cache_dir(), context_.identifier).c_str());
}

GtkApp::~GtkApp() {
  webviews_.clear();
  if (menubar_) g_object_unref(menubar_);
  g_object_unref(network_session_);
  g_object_unref(web_context_);
  g_object_unref(application_);
}

std::vector<DocumentStartScript> GtkApp::document_start_scripts(const std::string& window_label,
                                                        const std::string& webview_label) const {
  auto call = [](std::string_view function, std::initializer_list<std::string_view> args) {
    std::string text(function);
    text += "(";
    bool first = true;
    for (std::string_view a : args) {
      if (!first) text += ", ";
      text += nlohmann::json(a).dump();
      first = false;
    }
    text += ");\n";
    return text;
  };
  // The key goes only where it can be used: a document of another origin
  // gets no bridge, so neither it nor a frame it feeds can post commands.
  std::vector<std::string> packaged = {std::string(kAssetOrigin) + "/*"};
  const std::vector<std::string>& service = spec_.bridge_pages;
  std::vector<std::string> bridged = packaged;
  bridged.insert(bridged.end(), service.begin(), service.end());

  std::vector<DocumentStartScript> scripts;
  scripts.push_back({std::string(scripts::flag), {}});
  scripts.push_back({call(scripts::bootstrap, {keys_.packaged}) + spec_.bootstrap_addition, packaged});
  if (!service.empty())
    scripts.push_back({call(scripts::bootstrap, {keys_.service}) + spec_.bootstrap_addition, service});
  scripts.push_back({call(scripts::labels, {window_label, webview_label}), {}});
  scripts.push_back({std::string(scripts::core), bridged});
  for (const auto& service_entry : spec_.services)
    for (std::string& s : service_entry->page_scripts()) scripts.push_back({std::move(s), {}});
  return scripts;
}

std::expected<int, std::string> GtkApp::run(RunEventCallback on_event) {
  on_event_ = std::move(on_event);
  int status = g_application_run(G_APPLICATION(application_), 0, nullptr);
  if (fatal_) return std::unexpected(*fatal_);
  if (on_event_) on_event_(*this, RunEvent::Exit);
  return status;
}

void GtkApp::on_activate(GtkApplication*, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  app->create_windows();
  if (app->fatal_) return;
  if (app->spec_.setup) {
    auto done = app->spec_.setup(*app);
    if (!done) {
      app->fail("error encountered during setup hook: " + done.error());
      return;
    }
  }
  if (app->on_event_) app->on_event_(*app, RunEvent::Ready);
}

namespace {

struct ViewLabel {
  GtkApp* app;
  std::string label;
};

void on_view_destroyed(GtkWidget*, gpointer data) {
  auto* view = static_cast<ViewLabel*>(data);
  view->app->forget_webview(view->label);
}

}  // namespace

void GtkApp::create_windows() {
  for (const WindowDefinition& definition : context_.windows) {
    if (!definition.create) continue;
    auto view = std::make_unique<GtkWebView>(*this, definition);
    create_window(application_, definition, view->widget());
    g_signal_connect_data(view->widget(), "destroy", G_CALLBACK(on_view_destroyed),
                          new ViewLabel{this, definition.label},
                          [](gpointer data, GClosure*) { delete static_cast<ViewLabel*>(data); }, GConnectFlags{});
    view->load(resolve_window_url(definition.url));
    webviews_[definition.label] = std::move(view);
  }
}

void GtkApp::forget_webview(const std::string& label) {
  // Deferred: the view's own destroy signal is still being emitted.
  run_on_main_thread([this, label] { webviews_.erase(label); });
}

void GtkApp::fail(std::string message) {
  fatal_ = std::move(message);
  g_application_quit(G_APPLICATION(application_));
}

WebView* GtkApp::webview(std::string_view label) {
  auto it = webviews_.find(label);
  if (it == webviews_.end() || !gtk_widget_get_parent(it->second->widget())) return nullptr;
  return it->second.get();
}

void GtkApp::run_on_main_thread(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApp::spawn(std::function<void()> task) { pool_.spawn(std::move(task)); }

void GtkApp::set_menu(const MenuBar& menu) {
  GMenu* built = build_menu_bar(application_, menu, *this);
  if (menubar_) g_object_unref(menubar_);
  menubar_ = built;
  gtk_application_set_menubar(application_, G_MENU_MODEL(menubar_));
  for (GList* w = gtk_application_get_windows(application_); w; w = w->next)
    if (GTK_IS_APPLICATION_WINDOW(w->data))
      gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w->data), TRUE);
}

void GtkApp::restart(const std::filesystem::path& program) {
  if (g_main_context_is_owner(g_main_context_default())) restart_process(program);
  std::promise<void> never;
  run_on_main_thread([program] { restart_process(program); });
  never.get_future().wait();
  std::abort();
}

std::expected<void, std::string> GtkApp::open_url(std::string_view url) { return launch_url(url); }

}  // namespace tamblin::platform::gtk

namespace tamblin::platform {

std::expected<std::unique_ptr<App>, std::string> make_app(AppSpec spec, Context context) {
  // The platform's diagnostic records go to a log sink, and no sink is
  // installed: they are dropped rather than written to standard error.
  g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
                        nullptr, nullptr);
  auto packaged = make_invoke_key();
  if (!packaged) return std::unexpected(packaged.error());
  auto service = make_invoke_key();
  if (!service) return std::unexpected(service.error());
  DrawingChoice drawing = gtk::choose_drawing_before_gtk();
  if (!gtk_init_check()) return std::unexpected(std::string("cannot open a display"));
  return std::make_unique<gtk::GtkApp>(std::move(spec), std::move(context),
                                       gtk::InvokeKeys{std::move(*packaged), std::move(*service)},
                                       std::move(drawing));
}

}  // namespace tamblin::platform
