// The GTK application: owns the loop, the windows and their web views.
#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app.hpp"
#include "platform/command_dispatch.hpp"
#include "platform/drawing_choice.hpp"
#include "platform/gtk/color_scheme.hpp"
#include "platform/gtk/desktop.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/menu_bar.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/permissions.hpp"
#include "platform/gtk/spare_process.hpp"
#include "platform/gtk/system.hpp"
#include "platform/gtk/web_data.hpp"
#include "platform/invoke_key.hpp"
#include "platform/window_service.hpp"
#include "platform/worker_pool.hpp"

namespace tamblin::platform::gtk {

class GtkWebView;
class PreparedPageView;

class GtkApp final : public App, public AppHandle, public WindowControls {
 public:
  GtkApp(AppSpec spec, Context context, InvokeKeys keys, DrawingChoice drawing, Environment started_environment,
         std::filesystem::path web_process_modules);
  ~GtkApp() override;

  // App
  std::expected<int, std::string> run(RunEventCallback on_event) override;

  // AppHandle
  WebView* webview(std::string_view label) override;
  void run_on_main_thread(std::function<void()> work) override;
  void spawn(std::function<void()> task) override;
  void set_menu(const MenuBar& menu) override;
  [[noreturn]] void restart(const std::filesystem::path& program) override;
  std::expected<void, std::string> open_url(std::string_view url) override;
  Desktop* desktop() override { return desktop_.get(); }

  // WindowControls
  bool start_window_move(std::string_view webview) override;
  bool toggle_maximize(std::string_view webview) override;

  const AppSpec& spec() const { return spec_; }
  const Context& context() const { return context_; }
  const InvokeKeys& invoke_keys() const { return keys_; }
  const DrawingChoice& drawing() const { return drawing_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  WebKitNetworkSession* network_session() const { return network_session_.get(); }
  const WebDataFolders& folders() const { return folders_; }
  PermissionPrompter& permissions() { return *permissions_; }
  PageNotifications& notifications() { return *notifications_; }
  CommandDispatcher& commands() { return commands_; }
  SpareProcessEnder& spare_process() { return *spare_process_; }
  bool spell_checking() const { return webkit_web_context_get_spell_checking_enabled(web_context_.get()); }
  // The user's choice from the menu: applied, and handed to the shell to keep.
  void choose_spell_checking(bool enabled);
  // Whether a dictionary was found for checking at all.
  bool spelling_dictionary() const { return spelling_dictionary_; }

  // After its widget is destroyed; a view that has taken its label since
  // stays.
  void forget_webview(const std::string& label, GtkWidget* widget);
  GtkApplication* application() const { return application_.get(); }
  void remember_menu_item(const std::string& id, BuiltMenuItem item) { menu_items_[id] = std::move(item); }
  const BuiltMenuItem* menu_item(std::string_view id) const {
    auto it = menu_items_.find(id);
    return it == menu_items_.end() ? nullptr : &it->second;
  }

 private:
  static void on_activate(GtkApplication* application, gpointer self);
  static void on_open(GApplication* application, GFile** files, gint count, const gchar* hint, gpointer self);
  static gint on_local_options(GApplication* application, GVariantDict* options, gpointer self);
  // The first activation: windows, the setup hook, then the windows shown
  // (unless the start is in the background).
  void start();
  // The windows of the definitions, not shown yet.
  std::vector<std::pair<GtkWindow*, const WindowDefinition*>> create_windows();
  void present_windows();
  // Forgets a view's label once its widget is destroyed.
  void watch_destroy(GtkWebView& view, const std::string& label);
  // Puts a view loading spec().prepared_address behind `first`; returns the
  // window's content.
  GtkWidget* prepare_page(GtkWebView& first, const WindowDefinition& definition);
  void fail(std::string message);
  // The window holding a web view, when it is shown in one.
  GtkWindow* window_of(std::string_view webview);

  AppSpec spec_;
  Context context_;
  InvokeKeys keys_;
  CommandDispatcher commands_;
  DrawingChoice drawing_;
  // What the programs this one starts get (see current_environment).
  Environment started_environment_;
  ObjectRef<GtkApplication> application_;
  ObjectRef<WebKitWebContext> web_context_;
  std::unique_ptr<SpareProcessEnder> spare_process_;
  WebDataFolders folders_;
  ObjectRef<WebKitNetworkSession> network_session_;
  std::unique_ptr<PermissionPrompter> permissions_;
  DesktopColorScheme color_scheme_;
  WorkerPool pool_;
  std::map<std::string, std::unique_ptr<GtkWebView>, std::less<>> webviews_;
  std::unique_ptr<PreparedPageView> prepared_page_;
  RunEventCallback on_event_;
  std::optional<std::string> fatal_;
  ObjectRef<GMenu> menubar_;
  std::map<std::string, BuiltMenuItem, std::less<>> menu_items_;
  std::unique_ptr<GtkDesktop> desktop_;
  std::unique_ptr<PageNotifications> notifications_;
  bool started_ = false;
  bool spelling_dictionary_ = true;
  bool background_asked_ = false;
};

}  // namespace tamblin::platform::gtk
