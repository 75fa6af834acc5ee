#include <cstdio>
#include <future>
#include <utility>

#include "platform/gtk/drawing.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/frame_memory.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/page_memory_settings.hpp"
#include "platform/gtk/menu_focus.hpp"
#include "platform/gtk/prepared_page_view.hpp"
#include "platform/gtk/scheme_handler.hpp"
#include "platform/gtk/spelling.hpp"
#include "platform/gtk/system.hpp"
#include "platform/gtk/translation.hpp"
#include "platform/gtk/web_data.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/gtk/window.hpp"
#include "platform/invoke_key.hpp"
#include "platform/window_url.hpp"

namespace tamblin::platform::gtk {
namespace {

constexpr unsigned kWorkerThreads = 4;

}  // namespace

GtkApp::GtkApp(AppSpec spec, Context context, InvokeKeys keys, DrawingChoice drawing,
               Environment started_environment, std::filesystem::path web_process_modules)
    : spec_(std::move(spec)),
      context_(std::move(context)),
      keys_(std::move(keys)),
      commands_(*this, spec_, context_.access, keys_),
      drawing_(std::move(drawing)),
      started_environment_(std::move(started_environment)),
      pool_(kWorkerThreads) {
  // One instance per user session: a second launch activates the first one
  // over the session bus (which presents its window) and ends; links it was
  // started with are handed over as "open". Without a session bus every
  // launch runs on its own.
  // The name desktops show for the app where they know no entry of it
  // (a notification's sender, for one).
  if (!context_.product_name.empty()) g_set_application_name(context_.product_name.c_str());
  choose_notification_service(context_.identifier);
  application_ = ObjectRef<GtkApplication>::adopt(
      gtk_application_new(context_.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(application_.get(), "open", G_CALLBACK(on_open), this);
  g_signal_connect(application_.get(), "handle-local-options", G_CALLBACK(on_local_options), this);
  g_application_add_main_option(G_APPLICATION(application_.get()), std::string(kBackgroundArgument).substr(2).c_str(),
                                0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, _("Start without showing the window"), nullptr);
  desktop_ = std::make_unique<GtkDesktop>(*this);
  // Built-in services come after the registered ones, which may stand in for
  // them under the same name.
  spec_.services.push_back(std::make_shared<WindowService>(*this));
  // A page that keeps allocating is stopped at its limit, and the window
  // says so, before it takes the machine into swap.
  web_context_ = make_web_context_with_memory_limit();
  spare_process_ = std::make_unique<SpareProcessEnder>(web_context_.get(), web_process_modules,
                                                       choose_spare_process_for_engine(),
                                                       drawing_.page_process_environment);
  register_asset_scheme(web_context_.get(), *this);
  if (!context_.languages.empty()) {
    std::vector<const char*> languages;
    for (const std::string& l : context_.languages) languages.push_back(l.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context_.get(), languages.data());
  }
  folders_ = web_data_folders(context_.identifier);
  network_session_ = make_persistent_session(folders_);
  handle_downloads(network_session_.get(), G_APPLICATION(application_.get()), folders_.cache / "downloads");
  permissions_ = std::make_unique<PermissionPrompter>(folders_.data / "permissions.json", spec_.device_requests);
  notifications_ = std::make_unique<PageNotifications>(G_APPLICATION(application_.get()), context_.identifier,
                                                       [this] { desktop_->bring_forward(); }, spec_.device_requests);
}

GtkApp::~GtkApp() {
  // The views go first: they use the context and the session.
  prepared_page_.reset();
  webviews_.clear();
  notifications_.reset();
  desktop_.reset();
}

std::expected<int, std::string> GtkApp::run(RunEventCallback on_event) {
  on_event_ = std::move(on_event);
  // GApplication reads the arguments: the background option here, links as
  // files to open, here or in the running instance. Other options are
  // ignored, as they always were, rather than ending the program.
  std::vector<char*> argv;
  std::string program = "tamblin";
  argv.push_back(program.data());
  for (std::string& argument : spec_.arguments)
    if (argument == kBackgroundArgument || (!argument.empty() && argument[0] != '-')) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(application_.get()), static_cast<int>(argv.size() - 1), argv.data());
  if (fatal_) return std::unexpected(*fatal_);
  if (on_event_) on_event_(*this, RunEvent::Exit);
  return status;
}

void GtkApp::on_activate(GtkApplication*, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  // Activated again when a second launch hands over to this instance: the
  // window comes back, from the background too.
  if (app->started_) {
    app->present_windows();
    app->desktop_->bring_forward();
    return;
  }
  app->start();
}

gint GtkApp::on_local_options(GApplication*, GVariantDict* options, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  app->background_asked_ = g_variant_dict_contains(options, std::string(kBackgroundArgument).substr(2).c_str());
  return -1;  // go on: register, then activate or open here or in the running instance
}

void GtkApp::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  if (!app->started_) {
    // A start with a link shows its window whatever else was asked.
    app->background_asked_ = false;
    app->start();
    if (app->fatal_) return;
  }
  app->desktop_->bring_forward();
  for (gint i = 0; i < count; ++i) {
    g_autofree char* uri = g_file_get_uri(files[i]);
    if (uri && app->spec_.link_handler) app->spec_.link_handler(*app, uri);
  }
}

void GtkApp::start() {
  started_ = true;
  // Windows exist, hidden, while the setup hook runs: the menu bar it sets
  // is drawn only by windows presented after it.
  auto pending = create_windows();
  if (fatal_) return;
  // After the first page's load has started: loading the dictionaries takes
  // 30 to 50 ms, which the first web process's start now covers. The menu
  // built below says whether there is one.
  spelling_dictionary_ = apply_spell_checking(web_context_.get(), spec_.spelling.enabled);
  if (spec_.setup) {
    auto done = spec_.setup(*this);
    if (!done) {
      fail("error encountered during setup hook: " + done.error());
      return;
    }
  }
  const bool hidden =
      background_asked_ && spec_.may_start_in_background && spec_.may_start_in_background(*this);
  for (auto& [window, definition] : pending) {
    desktop_->watch_window(window);
    give_keyboard_back_from_menu_bar(window, [this, label = definition->label]() -> GtkWidget* {
      auto* view = static_cast<GtkWebView*>(webview(label));
      return view ? view->widget() : nullptr;
    });
    if (!hidden) show_window(window, *definition);
  }
  if (on_event_) on_event_(*this, RunEvent::Ready);
}

void GtkApp::present_windows() {
  for (GList* w = gtk_application_get_windows(application_.get()); w; w = w->next)
    gtk_window_present(GTK_WINDOW(w->data));
}

std::vector<std::pair<GtkWindow*, const WindowDefinition*>> GtkApp::create_windows() {
  std::vector<std::pair<GtkWindow*, const WindowDefinition*>> created;
  for (const WindowDefinition& definition : context_.windows) {
    if (!definition.create) continue;
    auto view = std::make_unique<GtkWebView>(*this, definition);
    watch_destroy(*view, definition.label);
    GtkWidget* content = view->content();
    if (created.empty() && !spec_.prepared_address.empty()) content = prepare_page(*view, definition);
    created.emplace_back(create_window(application_.get(), definition, content), &definition);
    if (drawing_.frame_memory_kept) give_back_frame_memory_when_still(created.back().first);
    view->load(resolve_window_url(definition.url));
    webviews_[definition.label] = std::move(view);
  }
  return created;
}

void GtkApp::watch_destroy(GtkWebView& view, const std::string& label) {
  connect_signal<void(GtkWidget*)>(view.widget(), "destroy",
                                   [this, label](GtkWidget* widget) { forget_webview(label, widget); });
}

GtkWidget* GtkApp::prepare_page(GtkWebView& first, const WindowDefinition& definition) {
  auto prepared = std::make_unique<GtkWebView>(*this, definition);
  watch_destroy(*prepared, definition.label);
  prepared_page_ = std::make_unique<PreparedPageView>(
      first, std::move(prepared), spec_.prepared_address,
      [this, label = definition.label](std::unique_ptr<GtkWebView> shown, GtkWebView&) {
        return std::exchange(webviews_[label], std::move(shown));
      });
  return prepared_page_->content();
}

void GtkApp::choose_spell_checking(bool enabled) {
  if (!spelling_dictionary_) return;
  apply_spell_checking(web_context_.get(), enabled);
  if (spec_.spelling.changed) spec_.spelling.changed(enabled);
}

void GtkApp::forget_webview(const std::string& label, GtkWidget* widget) {
  // Deferred: the view's own destroy signal is still being emitted.
  run_on_main_thread([this, label, widget] {
    auto it = webviews_.find(label);
    if (it != webviews_.end() && it->second->widget() == widget) webviews_.erase(it);
  });
}

void GtkApp::fail(std::string message) {
  fatal_ = std::move(message);
  g_application_quit(G_APPLICATION(application_.get()));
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
  menubar_ = build_menu_bar(application_.get(), menu, *this);
  // Each window shows the bar above its page, unless the desktop shell shows
  // application menus itself (gtk-shell-shows-menubar); GTK decides that.
  gtk_application_set_menubar(application_.get(), G_MENU_MODEL(menubar_.get()));
  for (GList* w = gtk_application_get_windows(application_.get()); w; w = w->next)
    if (GTK_IS_APPLICATION_WINDOW(w->data))
      gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w->data), TRUE);
}

void GtkApp::restart(const std::filesystem::path& program) {
  // The new process must become the instance, not hand over to this one.
  auto hand_over = [this, program] {
    give_up_bus_name(G_APPLICATION(application_.get()));
    restart_process(program, started_environment_);
  };
  if (g_main_context_is_owner(g_main_context_default())) hand_over();
  std::promise<void> never;
  run_on_main_thread(hand_over);
  never.get_future().wait();
  std::abort();
}

std::expected<void, std::string> GtkApp::open_url(std::string_view url) {
  return launch_url(url, started_environment_);
}

GtkWindow* GtkApp::window_of(std::string_view webview) {
  auto* view = static_cast<GtkWebView*>(this->webview(webview));
  GtkRoot* root = view ? gtk_widget_get_root(view->widget()) : nullptr;
  return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

bool GtkApp::start_window_move(std::string_view webview) {
  GtkWindow* window = window_of(webview);
  if (!window) return false;
  begin_move(window);
  return true;
}

bool GtkApp::toggle_maximize(std::string_view webview) {
  GtkWindow* window = window_of(webview);
  if (!window) return false;
  toggle_maximized(window);
  return true;
}

}  // namespace tamblin::platform::gtk

namespace tamblin::platform {

std::expected<std::unique_ptr<App>, std::string> make_app(AppSpec spec, Context context) {
  // The toolkit's and the engine's warnings are not the user's business and
  // are dropped. Debug records, the shell's own diagnostics among them, go
  // to standard error when asked for: G_MESSAGES_DEBUG=tamblin (or "all").
  g_log_writer_default_set_use_stderr(TRUE);
  g_log_set_writer_func(
      [](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
        if (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) return g_log_writer_default(level, fields, count, nullptr);
        return G_LOG_WRITER_HANDLED;
      },
      nullptr, nullptr);
  gtk::start_translations();
  auto keys = make_invoke_keys();
  if (!keys) return std::unexpected(keys.error());
  gtk::Environment started_environment = gtk::current_environment();
  std::filesystem::path web_process_modules = gtk::web_process_modules();
  DrawingChoice drawing = gtk::choose_drawing_before_gtk(web_process_modules);
  if (!gtk_init_check()) return std::unexpected(std::string("cannot open a display"));
  return std::make_unique<gtk::GtkApp>(std::move(spec), std::move(context), std::move(*keys), std::move(drawing),
                                       std::move(started_environment), std::move(web_process_modules));
}

}  // namespace tamblin::platform
