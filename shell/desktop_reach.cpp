/*
 * Keeps the tray item, the menu's check marks, the start at login and the quick-ask shortcut in
 * step with the stored desktop settings. The constructor reads the settings; setup then registers
 * the tray item and the shortcut, whose callbacks report later changes. Handlers update the
 * members first and then call show_state, which passes them to the menu and the desktop. hosted_
 * gates keep_running throughout: without a hosted tray item the stored choice is kept but has no
 * effect.
 */
#include "shell/desktop_reach.hpp"

#include <cstdio>
#include <cstdlib>

#include "menu/forwarding.hpp"
#include "shell/app_link.hpp"

namespace tamblin {
namespace {

void log_line(const std::string& text) { std::fprintf(stderr, "tamblin: %s\n", text.c_str()); }

// An empty checked makes a plain item; a bool, even false, gives it a check state.
platform::TrayMenuItem tray_item(std::string_view id, std::string_view text, std::optional<bool> checked = {}) {
  return {.id = std::string(id), .text = std::string(text), .enabled = true, .checked = checked};
}

}  // namespace

DesktopReach::DesktopReach(std::filesystem::path settings_file, std::string service_domain, std::string icon_name)
    : settings_file_(std::move(settings_file)),
      service_domain_(std::move(service_domain)),
      icon_name_(std::move(icon_name)) {
  // Problems in the file are logged and do not stop the start; the settings that came back with
  // them are used.
  LoadedSettings loaded = read_desktop_settings(settings_file_);
  for (const std::string& problem : loaded.problems) log_line("settings: " + settings_file_.string() + " " + problem);
  settings_ = loaded.settings;
}

// The identifier serves twice, for the settings path and as the icon's name. Either variable may
// be unset, and desktop_settings_path then receives a null pointer.
std::shared_ptr<DesktopReach> make_desktop_reach(std::string_view identifier, std::string service_domain) {
  return std::make_shared<DesktopReach>(
      desktop_settings_path(identifier, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
      std::move(service_domain), std::string(identifier));
}

// Built from settings_ at the time of the call, so it has to be sent again after keep_running
// changes. An item with empty id and text stands for a separator.
std::vector<platform::TrayMenuItem> DesktopReach::tray_menu() const {
  const platform::TrayMenuItem separator = tray_item({}, {});
  return {
      tray_item(kTrayShowId, N_("Show Tamblin")),
      tray_item("new-chat", N_("New chat")),
      separator,
      tray_item(kKeepRunningId, kKeepRunningText, settings_.keep_running),
      separator,
      tray_item(kTrayQuitId, N_("Quit Tamblin")),
  };
}

// Does nothing where the app has no desktop. The callbacks hold this and app by reference, so both
// must outlive what is registered here.
void DesktopReach::setup(platform::AppHandle& app) {
  platform::Desktop* desktop = app.desktop();
  if (!desktop) return;
  // Asked of the desktop rather than taken from settings_, so the menu shows what is set up now.
  starts_at_login_ = desktop->starts_at_login();
  show_state(app);
  desktop->show_tray_item({.icon_name = icon_name_, .tooltip = "Tamblin", .menu = tray_menu()},
                          [this, &app](bool hosted) { tray_hosted(app, hosted); });
  desktop->register_global_shortcut(
      settings_.quick_ask_shortcut, N_("Bring Tamblin forward to ask"),
      [this, &app](const platform::ShortcutState& state) {
        // Only an inactive shortcut is logged, but its text reaches the menu in either case.
        if (!state.active) log_line("quick ask: " + english(state.text));
        quick_ask_text_ = state.text;
        show_state(app);
      },
      [this, &app] { quick_ask(app); });
}

// Sends the whole state whatever has changed, so callers need not know which items depend on it.
// With keep_running true and hosted_ false, the item is disabled, unchecked and reworded and the
// app is not kept running; once hosted_ turns true, the stored choice applies again.
void DesktopReach::show_state(platform::AppHandle& app) {
  platform::Desktop* desktop = app.desktop();
  if (!desktop) return;
  desktop->set_menu_item(kQuickAskId, {.text = quick_ask_text_, .enabled = true, .checked = std::nullopt});
  desktop->set_menu_item(kKeepRunningId, {.text = std::string(hosted_ ? kKeepRunningText : kKeepRunningWithoutTray),
                                          .enabled = hosted_,
                                          .checked = hosted_ && settings_.keep_running});
  desktop->set_menu_item(kStartAtLoginId, {.text = std::string(kStartAtLoginText), .enabled = true, .checked = starts_at_login_});
  desktop->keep_running_without_window(hosted_ && settings_.keep_running);
}

void DesktopReach::tray_hosted(platform::AppHandle& app, bool hosted) {
  // Set before show_state, which derives the keep-running item and switch from it.
  hosted_ = hosted;
  show_state(app);
  if (hosted) {
    app.desktop()->update_tray_menu(tray_menu());
    return;
  }
  // Nobody is left with a hidden window and no way back.
  app.desktop()->bring_forward();
}

// Handles the ids of the tray and the window menu alike and ignores others. Quick ask chosen from
// a menu only brings the window forward; the global shortcut goes through quick_ask, which can
// also put it away.
void DesktopReach::on_menu_event(platform::AppHandle& app, std::string_view id) {
  platform::Desktop* desktop = app.desktop();
  if (!desktop) return;
  if (id == kTrayShowId || id == "new-chat") desktop->bring_forward();
  else if (id == kQuickAskId) desktop->bring_forward();
  else if (id == kTrayQuitId) desktop->quit();
  else if (id == kKeepRunningId) toggle_keep_running(app);
  else if (id == kStartAtLoginId) toggle_start_at_login(app);
}

void DesktopReach::quick_ask(platform::AppHandle& app) {
  platform::Desktop* desktop = app.desktop();
  // Pressed again while Tamblin is in front: it goes away again.
  if (desktop->is_forward()) {
    // The same condition under which show_state lets the app run on without a window.
    desktop->put_away(hosted_ && settings_.keep_running);
    return;
  }
  // Comes before the event, so the window has been asked forward by the time the page hears of it.
  desktop->bring_forward();
  // The page hears it as the menu's event, under its own id, and focuses
  // its composer.
  menu::forward_menu_event(app, kQuickAskId);
}

void DesktopReach::toggle_keep_running(platform::AppHandle& app) {
  // Matches the disabled menu item: without a hosted tray item the choice cannot be changed.
  if (!hosted_) return;
  settings_.keep_running = !settings_.keep_running;
  save();
  show_state(app);
  // The tray menu holds its own copy of the check mark, which show_state does not touch.
  app.desktop()->update_tray_menu(tray_menu());
  // A login start follows: in the background only while Tamblin may stay there.
  if (starts_at_login_)
    app.desktop()->set_start_at_login(true, settings_.keep_running, [](std::expected<bool, std::string> done) {
      if (!done) log_line("start at login not changed: " + done.error());
    });
}

// Unlike keep_running, starts_at_login_ is not flipped at once: the change can fail or end
// differently from what was asked, so the callback takes over the outcome.
void DesktopReach::toggle_start_at_login(platform::AppHandle& app) {
  const bool wanted = !starts_at_login_;
  app.desktop()->set_start_at_login(wanted, settings_.keep_running,
                                    [this, &app, wanted](std::expected<bool, std::string> done) {
                                      if (!done) log_line("start at login not changed: " + done.error());
                                      // What the menu shows is what is set up now.
                                      starts_at_login_ = app.desktop()->starts_at_login();
                                      // A successful answer replaces the value just read; after an
                                      // error the value read stands.
                                      if (done) starts_at_login_ = *done;
                                      settings_.start_at_login = starts_at_login_;
                                      // Asked for true and answered false, the menu shows false
                                      // and nothing is written here.
                                      if (starts_at_login_ == wanted) save();
                                      show_state(app);
                                    });
}

// Opens only the address that app_link_address returns, never the link as it came. For a refused
// link the log gets the reason, not the link's text.
void DesktopReach::on_link(platform::AppHandle& app, std::string_view link) {
  auto address = app_link_address(link, service_domain_);
  if (!address) {
    log_line("a link was not opened: " + address.error());
    return;
  }
  if (platform::Desktop* desktop = app.desktop()) desktop->open_in_window(*address);
}

// Stores the choice only; it is not applied to a page here.
void DesktopReach::keep_spell_checking(bool enabled) {
  settings_.spell_checking = enabled;
  save();
}

// A failed write is only logged: the new values stay in settings_ and go out with the next save.
void DesktopReach::save() {
  if (auto written = write_desktop_settings(settings_file_, settings_); !written)
    log_line("settings not saved: " + written.error());
}

}  // namespace tamblin
