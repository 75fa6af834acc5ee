// Starting at login: outside a sandbox the autostart entry
// (~/.config/autostart/<app id>.desktop, the freedesktop autostart rule);
// inside Flatpak the Background portal, which writes the entry for us.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace tamblin::platform::gtk {

class GtkApp;

std::filesystem::path autostart_entry_path(const std::string& identifier);

// The entry is there and not switched off ("Hidden=true" or
// "X-GNOME-Autostart-enabled=false", as desktops' own settings leave it).
bool autostart_entry_exists(const std::string& identifier);

// The entry's text: the running program (quoted as desktop entries require),
// with the background argument when asked.
std::string autostart_entry_text(const std::string& identifier, const std::string& name,
                                 const std::filesystem::path& program, bool background);

// Sets up or removes the start at login; `done` hears the state now on disk
// (or from the portal), or why it could not be changed.
void change_autostart(GtkApp& app, bool on, bool background,
                      std::function<void(std::expected<bool, std::string>)> done);

}  // namespace tamblin::platform::gtk
