// The application platform: a builder that collects scripts, services, hooks
// and handlers, and the running application they are handed.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.hpp"
#include "platform/context.hpp"
#include "platform/desktop.hpp"
#include "platform/menu.hpp"
#include "platform/navigation.hpp"
#include "platform/page_load.hpp"

namespace tamblin::platform {

class AppHandle;

// A web view inside a window. Only used on the main thread.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual const std::string& label() const = 0;
  virtual const std::string& window_label() const = 0;
  // The active address: during a load, where the view is going.
  virtual std::string url() const = 0;
  // Hands a script to the page. Fails only when it cannot be handed over;
  // errors inside the page are not reported.
  virtual std::expected<void, std::string> evaluate_script(std::string_view script) = 0;
  // The same, with the script's JSON result (or its exception text) reported
  // back on the main thread.
  using EvalResult = std::function<void(std::expected<std::string, std::string> json)>;
  virtual void evaluate_script(std::string_view script, EvalResult done) = 0;
  // Loads the page again without its help, for when it cannot take a script
  // because its process has ended or does not answer.
  virtual void reload_from_shell() = 0;
};

// A named group of "plugin:<name>|<command>" commands, optionally with
// document-start scripts of its own.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // Takes the command (and answers it, now or later) or returns false when
  // the service has no command of that name. `scope` is the combined scope
  // the permission table granted the caller.
  virtual bool handle(AppHandle& app, const CommandRequest& request, std::string_view command,
                      const nlohmann::json& scope, const Responder& respond) = 0;
};

enum class RunEvent { Ready, ExitRequested, Exit };

// The running application, as hooks and handlers see it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Main thread only; nullptr when no web view has that label.
  virtual WebView* webview(std::string_view label) = 0;
  // From any thread; runs on the main loop.
  virtual void run_on_main_thread(std::function<void()> work) = 0;
  // From any thread; runs on the worker pool.
  virtual void spawn(std::function<void()> task) = 0;
  virtual void set_menu(const MenuBar& menu) = 0;
  // Starts `program` with this process's arguments, then exits with status 0
  // (an empty path starts nothing). Waits for the main thread when called
  // from elsewhere.
  [[noreturn]] virtual void restart(const std::filesystem::path& program) = 0;
  // Opens an address in the system's default application for it.
  virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
  // The desktop primitives; nullptr where the backend has none.
  virtual Desktop* desktop() { return nullptr; }
};

using CommandHandler = std::function<bool(AppHandle&, const CommandRequest&, const Responder&)>;
using PageLoadHook = std::function<void(WebView&, const PageLoadEvent&)>;
using SetupHook = std::function<std::expected<void, std::string>(AppHandle&)>;
using MenuEventHandler = std::function<void(AppHandle&, std::string_view menu_id)>;
using RunEventCallback = std::function<void(AppHandle&, RunEvent)>;
// An app link (or any other address) the program was started with, or that a
// second launch handed over; the window has been brought forward.
using LinkHandler = std::function<void(AppHandle&, std::string_view link)>;
// Whether the page at an address may ask for notifications, the microphone
// or the camera (the user is then asked once). Unset: no page may.
using DeviceRequestPolicy = std::function<bool(std::string_view page_url)>;
using RecoverablePagePolicy = std::function<bool(std::string_view page_url)>;
// Spell-checking as the user left it, and where the user's change of it goes.
struct SpellingChoice {
  bool enabled = true;
  std::function<void(bool enabled)> changed;
};

// Everything the builder collected.
struct AppSpec {
  std::vector<std::shared_ptr<Service>> services;
  CommandHandler command_handler;
  std::string bootstrap_addition;  // runs in the page's world of every bridged page, after the bootstrap
  // Besides the packaged origin, the pages that receive the command bridge
  // (and its key), as the engine's user-script allow-list patterns
  // ("https://*.example.com/*"). Other documents get no invoke function.
  std::vector<std::string> bridge_pages;
  PageLoadHook page_load;
  SetupHook setup;
  std::vector<MenuEventHandler> menu_event_handlers;
  DeviceRequestPolicy device_requests;
  // The command-line arguments after the program's name: links to open, and
  // kBackgroundArgument.
  std::vector<std::string> arguments;
  LinkHandler link_handler;
  // Whether a start with kBackgroundArgument may leave the window hidden.
  std::function<bool(AppHandle&)> may_start_in_background;
  // Where the first window's packaged page moves on to, when it does. The
  // backend may load it ahead, hidden, and show it in that page's place when
  // the page moves there (see prepared_page.hpp). Empty: no page is prepared.
  std::string prepared_address;
  // Which committed page a window loads again after its page's process
  // ended; any other gives way to the window's first page. Unset: none.
  RecoverablePagePolicy recoverable_pages;
  SpellingChoice spelling;
  // Where the main window may go, and what it shows on a page of another site.
  WindowNavigation navigation;
};

// Starts the program without showing its window (from a login start, when the
// user keeps Tamblin running in the background).
inline constexpr std::string_view kBackgroundArgument = "--background";

class App {
 public:
  virtual ~App() = default;
  // Runs the event loop until the last window is gone. Returns the exit
  // status, or the fatal error that ended the loop (a failed setup hook).
  virtual std::expected<int, std::string> run(RunEventCallback on_event) = 0;
};

class Builder {
 public:
  Builder& register_service(std::shared_ptr<Service> service);
  Builder& on_command(CommandHandler handler);
  Builder& append_bootstrap_script(std::string_view text);
  Builder& bridge_pages(std::vector<std::string> patterns);
  Builder& on_page_load(PageLoadHook hook);
  Builder& setup(SetupHook hook);
  Builder& on_menu_event(MenuEventHandler handler);
  Builder& allow_device_requests(DeviceRequestPolicy policy);
  Builder& arguments(std::vector<std::string> arguments);
  Builder& on_link(LinkHandler handler);
  Builder& may_start_in_background(std::function<bool(AppHandle&)> decide);
  Builder& prepare_page(std::string address);
  Builder& recover_pages(RecoverablePagePolicy policy);
  Builder& spelling(SpellingChoice choice);
  Builder& navigation(WindowNavigation rule);
  std::expected<std::unique_ptr<App>, std::string> build(Context context) &&;

 private:
  AppSpec spec_;
};

// Implemented by the backend in use.
std::expected<std::unique_ptr<App>, std::string> make_app(AppSpec spec, Context context);

}  // namespace tamblin::platform
