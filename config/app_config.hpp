// The configuration record: every setting that shapes the shell, compiled in
// and assembled once at start-up. Read-only afterwards.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/window_definition.hpp"

namespace tamblin::config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// Windows are described by the shared window record.
using tamblin::Color;
using tamblin::TitleBarStyle;
using tamblin::WindowDefinition;

struct LocalFileScheme {
  bool enabled = false;
  std::vector<std::string> allowed_paths;
};

enum class CommandPattern { Brownfield, Isolation };

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  LocalFileScheme local_files;
  CommandPattern pattern = CommandPattern::Brownfield;
  std::vector<std::string> capabilities;  // empty: every capability applies
  std::map<std::string, std::string> extra_headers;
};

struct AppSwitches {
  bool global_api = false;
  bool macos_private_api = false;
  bool tray_icon = false;
};

struct BuildInputs {
  std::string frontend_dir = "page";
  std::optional<std::string> dev_url;
};

struct Config {
  Identity identity;
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  AppSwitches app;
  BuildInputs build;
  std::vector<std::string> bundle_icons;
};

}  // namespace tamblin::config
