/*
 * Drives the handler that make_command_handler returns through a fake app, checking which command
 * names it claims and how each claimed command ends. The handler's return value says whether it
 * took the request, while the result arrives separately through the responder. Update results come
 * from another thread, so those tests collect them with WaitingAnswers. Restart ends the process
 * and therefore runs as a death test.
 */
#include <gtest/gtest.h>

#include "shell/command_handler.hpp"
#include "support/fake_app.hpp"
#include "support/waiting_answers.hpp"
#include "updater/app_folder.hpp"

namespace tamblin {
namespace {

using fakes::FakeApp;
using fakes::WaitingAnswers;

// Builds a handler with one update endpoint and a fixed 1.1.1 build identity. The parsed version
// is dereferenced without a check, so the literal has to stay a complete semantic version.
platform::CommandHandler handler_with_endpoint(const std::string& endpoint) {
  updater::UpdaterSettings settings;
  settings.endpoints = {endpoint};
  settings.pubkey = "a2V5";
  return make_command_handler(std::move(settings), updater::BuildIdentity{.current_version = *parse_semver("1.1.1"),
                                                                          .target = "linux",
                                                                          .arch = "x86_64",
                                                                          .bundle_type = "app",
                                                                          .app_id = "app.tamblin.desktop"});
}

TEST(CommandHandler, TakesOnlyItsOwnNamesExactly) {
  auto handler = handler_with_endpoint("https://127.0.0.1:9/updates.json");
  FakeApp app;
  platform::Responder respond([](bool, nlohmann::json) {});
  // Near misses of real commands: other letter case or a trailing space. A handler that trimmed or
  // folded names would wrongly claim them.
  for (const char* name : {"TAMBLIN_RESTART", "tamblin_restart ", "Tamblin_check_update", "tamblin_install_update ",
                           "plugin:app|name", ""}) {
    platform::CommandRequest request;
    request.name = name;
    EXPECT_FALSE(handler(app, request, respond)) << name;
  }
  EXPECT_EQ(app.spawned, 0);
}

// Update tasks run on the handler's own threads, never on the platform's
// workers (which serve the launcher's assets): the fake platform's pool
// stays untouched, and the answer arrives from elsewhere.
TEST(CommandHandler, UpdateCheckRunsOnItsOwnThreadsAndRejectsWithTheClientsError) {
  // Nothing listens on the discard port of loopback.
  auto handler = handler_with_endpoint("https://127.0.0.1:9/updates.json");
  FakeApp app;
  WaitingAnswers answers;
  platform::CommandRequest request;
  request.name = "tamblin_check_update";
  // Unexpected arguments must not keep the command from being taken.
  request.args = {{"ignored", true}};
  EXPECT_TRUE(handler(app, request, answers.responder()));
  EXPECT_EQ(app.spawned, 0);
  const auto got = answers.wait_for(1);
  // Stops the test here on a wrong count, because got[0] is read next.
  ASSERT_EQ(got.size(), 1u);
  const auto* answer = &got[0];
  EXPECT_FALSE(answer->ok);
  ASSERT_TRUE(answer->value.is_string());
  EXPECT_FALSE(answer->value.get<std::string>().empty());
}

TEST(CommandHandler, UpdateInstallationRunsOnItsOwnThreadsAndRejectsWithItsError) {
  auto handler = handler_with_endpoint("https://127.0.0.1:9/updates.json");
  FakeApp app;
  WaitingAnswers answers;
  platform::CommandRequest request;
  request.name = "tamblin_install_update";
  EXPECT_TRUE(handler(app, request, answers.responder()));
  EXPECT_EQ(app.spawned, 0);
  const auto got = answers.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  const auto* answer = &got[0];
  EXPECT_FALSE(answer->ok);
  ASSERT_TRUE(answer->value.is_string());
  // The test program does not lie in an app folder: the task's error is that
  // this copy does not update itself.
  EXPECT_EQ(answer->value.get<std::string>(), updater::kNotAnAppFolderMessage) << answer->value;
}

TEST(CommandHandlerDeathTest, RestartLeavesThroughThePlatformWithoutAnAnswer) {
  auto handler = handler_with_endpoint("https://127.0.0.1:9/updates.json");
  FakeApp app;
  // An answer would end the child with status 1, so the expected 42 also proves that the responder
  // was not called.
  platform::Responder respond([](bool, nlohmann::json) { std::exit(1); });
  platform::CommandRequest request;
  request.name = "tamblin_restart";
  request.args = {{"with", "arguments"}};
  // The call runs in a child process, which keeps the test program alive; the empty pattern
  // accepts whatever it prints.
  EXPECT_EXIT(handler(app, request, respond), testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace tamblin
