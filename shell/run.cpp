#include "shell/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "menu/forwarding.hpp"
#include "menu/menu_model.hpp"
#include "page/texts.hpp"
#include "platform/app.hpp"
#include "shell/command_handler.hpp"
#include "shell/context_thread.hpp"
#include "shell/desktop_reach.hpp"
#include "shell/failed_load.hpp"
#include "shell/fatal.hpp"
#include "shell/opener_service.hpp"
#include "shell/platform_context.hpp"
#include "shell/presentation.hpp"
#include "shell/service_pages.hpp"
#include "shell/updater_setup.hpp"
#include "shell/window_navigation.hpp"
#include "updater/recovery.hpp"

namespace tamblin {
namespace {

// TAMBLIN_CHAT_AHEAD=off loads the chat only when the launcher moves on, as
// a browser would (for comparing the two).
bool prepare_workspace_ahead() {
  const char* choice = std::getenv("TAMBLIN_CHAT_AHEAD");
  return !choice || std::string_view(choice) != "off";
}

}  // namespace

void run() { run_with(kBuildSettings); }

void run_with(const BuildSettings& settings) { run_with(settings, {}); }

void run_with(const BuildSettings& settings, std::vector<std::string> arguments) {
  // Before anything else: an installation cut short puts the complete app
  // back, and its leftovers go. (This also takes the program's path while it
  // still names this program.)
  if (auto recovered = updater::recover_at_start(settings.identifier); !recovered)
    std::fprintf(stderr, "tamblin: an interrupted update could not be undone yet: %s\n", recovered.error().c_str());
  auto presentation = compose_presentation_script(page::desktop_css, page::desktop_js);
  if (!presentation) fatal("desktop CSS must serialize: " + presentation.error());
  std::string hook_copy = *presentation;

  platform::Builder builder;
  builder.register_service(std::make_shared<OpenerService>(/*intercept_link_clicks=*/true));
  builder.append_bootstrap_script(*presentation);
  builder.bridge_pages(service_bridge_pages(settings.service_domain));
  builder.on_page_load([present = make_presentation_hook(std::move(hook_copy), std::string(settings.service_domain)),
                        failed = make_failed_load_hook(std::string(settings.service_domain))](
                           platform::WebView& view, const platform::PageLoadEvent& event) {
    present(view, event);
    failed(view, event);
  });
  auto reach = make_desktop_reach(settings.identifier, std::string(settings.service_domain));
  builder.setup([reach](platform::AppHandle& app) -> std::expected<void, std::string> {
    app.set_menu(menu::build_menu_bar());
    reach->setup(app);
    return {};
  });
  builder.on_menu_event(menu::forward_menu_event);
  builder.on_menu_event([reach](platform::AppHandle& app, std::string_view id) { reach->on_menu_event(app, id); });
  builder.arguments(std::move(arguments));
  builder.on_link([reach](platform::AppHandle& app, std::string_view link) { reach->on_link(app, link); });
  builder.may_start_in_background([reach](platform::AppHandle&) { return reach->may_start_in_background(); });
  // The chat's web process starts while the launcher shows, not after it.
  if (prepare_workspace_ahead()) builder.prepare_page(std::string(settings.workspace_address));
  // The user's spell-checking choice from the Edit menu, kept across starts.
  builder.spelling({.enabled = reach->spell_checking(),
                    .changed = [reach](bool enabled) { reach->keep_spell_checking(enabled); }});
  builder.allow_device_requests([domain = std::string(settings.service_domain)](std::string_view url) {
    return may_request_devices(url, domain);
  });
  // After its process ended, a service page is loaded again where it was;
  // anything else gives way to the launcher.
  builder.recover_pages([domain = std::string(settings.service_domain)](std::string_view url) {
    return is_service_page(url, domain);
  });

  builder.navigation(window_navigation(std::string(settings.service_domain), std::string(settings.workspace_address)));

  auto context = create_context_on_thread(settings);
  if (!context) fatal("unable to create thread with 8MiB stack: " + context.error());
  if (!*context) fatal("failed to create the generated context: " + context->error());

  // The updater's settings are checked here, where a service's settings
  // were checked when the application was built.
  auto updater = updater_settings(settings);
  if (!updater) fatal("error while running tamblin application: updater: " + updater.error());
  builder.on_command(make_command_handler(std::move(*updater), updater_identity(settings, (*context)->package.version)));

  platform::Context shown = platform_context(**context);
  shown.website = "https://" + std::string(settings.service_domain);
  auto app = std::move(builder).build(std::move(shown));
  if (!app) fatal("error while running tamblin application: " + app.error());
  // No run event needs an answer from the shell.
  auto status = (*app)->run([](platform::AppHandle&, platform::RunEvent) {});
  if (!status) fatal("Failed to setup app: " + status.error());
  // Worker tasks (an update check, say) may still be running: leave without
  // tearing down what they use.
  std::fflush(nullptr);
  std::_Exit(*status);
}

}  // namespace tamblin
