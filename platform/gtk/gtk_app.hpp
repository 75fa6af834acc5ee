// The GTK application: owns the loop, the windows and their web views.
#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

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
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/permissions.hpp"
#include "platform/gtk/spare_process.hpp"
#include "platform/gtk/web_data.hpp"
#include "platform/invoke_key.hpp"
#include "platform/window_service.hpp"
#include "platform/worker_pool.hpp"

namespace tamblin::platform::gtk {

class GtkWebView;

class GtkApp final : public App, public AppHandle, public WindowControls {
 public:
  GtkApp(AppSpec spec, Context context, InvokeKeys keys, DrawingChoice drawing);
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
  CommandDispatcher& commands() { return commands_; }
  SpareProcessEnder& spare_process() { return *spare_process_; }
  bool spell_checking() const { return webkit_web_context_get_spell_checking_enabled(web_context_.get()); }
  // The user's choice from the menu: applied, and handed to the shell to keep.
  void choose_spell_checking(bool enabled);

  void forget_webview(const std::string& label);

 private:
  static void on_activate(GtkApplication* application, gpointer self);
  // The windows of the definitions, not shown yet.
  std::vector<std::pair<GtkWindow*, const WindowDefinition*>> create_windows();
  void present_windows();
  void fail(std::string message);
  // The window holding a web view, when it is shown in one.
  GtkWindow* window_of(std::string_view webview);

  AppSpec spec_;
  Context context_;
  InvokeKeys keys_;
  CommandDispatcher commands_;
  DrawingChoice drawing_;
  ObjectRef<GtkApplication> application_;
  ObjectRef<WebKitWebContext> web_context_;
  std::unique_ptr<SpareProcessEnder> spare_process_;
  WebDataFolders folders_;
  ObjectRef<WebKitNetworkSession> network_session_;
  std::unique_ptr<PermissionPrompter> permissions_;
  DesktopColorScheme color_scheme_;
  WorkerPool pool_;
  std::map<std::string, std::unique_ptr<GtkWebView>, std::less<>> webviews_;
  RunEventCallback on_event_;
  std::optional<std::string> fatal_;
  ObjectRef<GMenu> menubar_;
  bool started_ = false;
};

}  // namespace tamblin::platform::gtk
