#include "shell/run.hpp"

#include <cstdlib>

#include "platform/app.hpp"
#include "shell/context_thread.hpp"
#include "shell/fatal.hpp"

namespace tamblin {

void run() { run_with(kBuildSettings); }

void run_with(const BuildSettings& settings) {
  platform::Builder builder;

  auto context = create_context_on_thread(settings);
  if (!context) fatal("unable to create thread with 8MiB stack: " + context.error());
  if (!*context) fatal("failed to create the generated context: " + context->error());

  auto app = std::move(builder).build(config::platform_context(**context));
  if (!app) fatal("error while running tamblin application: " + app.error());
  // No run event needs an answer from the shell.
  auto status = (*app)->run([](platform::AppHandle&, platform::RunEvent) {});
  if (!status) fatal("Failed to setup app: " + status.error());
  std::exit(*status);
}

}  // namespace tamblin
