// The shell as an older release of it would be, for the update test: the
// same program with a lower version, trusting the test's release key (named
// by TAMBLIN_TEST_RELEASE_PUBKEY). Never shipped.
#include <cstdlib>

#include "shell/run.hpp"

int main() {
  tamblin::BuildSettings settings = tamblin::kBuildSettings;
  settings.version = "1.0.0";
  if (const char* key = std::getenv("TAMBLIN_TEST_RELEASE_PUBKEY")) settings.update_pubkey = key;
  tamblin::run_with(settings);
}
