#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_settings.hpp"
#include "shell/run.hpp"
#include "shell/updater_setup.hpp"
#include "updater/administrator_install.hpp"

int main(int argc, char** argv) {
  // The administrator step of an update, started by the installer through
  // the system's password prompt with the downloaded archive and its
  // signature. Any other arguments are the app's: links to open, and the
  // start in the background.
  if (argc >= 2 && std::string_view(argv[1]) == tamblin::updater::kAdministratorInstallArgument) {
    const auto identity = tamblin::administrator_identity(tamblin::kBuildSettings);
    if (!identity) {
      std::fprintf(stderr, "%s\n", identity.error().c_str());
      return 1;
    }
    return tamblin::updater::administrator_install_main(std::span(argv + 2, static_cast<std::size_t>(argc - 2)),
                                                        *identity);
  }
  tamblin::run_with(tamblin::kBuildSettings, std::vector<std::string>(argv + 1, argv + argc));
}
