#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.hpp"
#include "shell/run.hpp"
#include "updater/administrator_install.hpp"

int main(int argc, char** argv) {
  // The one argument the program reads: the administrator step of an
  // update, started by the installer through the system's password prompt.
  if (argc == 3 && std::string_view(argv[1]) == tamblin::updater::kAdministratorInstallArgument)
    return tamblin::updater::administrator_install_main(argv[2], tamblin::kBuildSettings.identifier);
  tamblin::run_with(tamblin::kBuildSettings, std::vector<std::string>(argv + 1, argv + argc));
}
