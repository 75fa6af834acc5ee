/*
 * Checks the context generated from the compiled-in build settings: identity, package data, icon
 * and main window. Tests of bad settings copy kBuildSettings, change one field and expect an error
 * text. The death tests pass such a copy to run_with and check the exit status and message.
 */
#include <gtest/gtest.h>

#include "assets/assets.hpp"
#include "config/generated_context.hpp"
#include "shell/build_permissions.hpp"
#include "shell/platform_context.hpp"
#include "shell/run.hpp"

namespace tamblin {
namespace {

// Derives the permission sources from the same settings as the context, so a test that changes a
// field has it applied to both.
std::expected<config::GeneratedContext, std::string> generated(const BuildSettings& settings) {
  return config::make_generated_context(settings, assets::packaged_assets(), build_permission_sources(settings));
}

TEST(GeneratedContext, CarriesTheCompiledInIdentityAndPackage) {
  auto context = generated(kBuildSettings);
  ASSERT_TRUE(context) << context.error();
  const config::Config& c = context->config;
  EXPECT_EQ(c.identity.product_name, "Tamblin");
  EXPECT_EQ(c.identity.version, "1.1.1");
  // The configuration keeps the version as text, while the package holds it parsed.
  EXPECT_EQ(context->package.version, (SemVer{1, 1, 1, {}, {}}));
  EXPECT_EQ(context->package.name, "Tamblin");
  EXPECT_EQ(context->package.package_name, "tamblin-desktop");
  EXPECT_EQ(context->package.description, "Tamblin \u2014 a direct, private AI assistant.");
  // The size counts bytes: the text has 41 characters, and the dash takes three bytes in UTF-8,
  // which makes 43.
  EXPECT_EQ(context->package.description.size(), 43u);
  // Four bytes for each of 32 by 32 pixels, 4096 in all.
  EXPECT_EQ(context->default_window_icon.rgba.size(), 32u * 32u * 4u);
}

TEST(GeneratedContext, IdentifierIsTheDomainReversedThenDesktop) {
  BuildSettings settings = kBuildSettings;
  EXPECT_EQ(settings.identifier, "app.tamblin.desktop");  // default domain tamblin.app
  auto context = generated(settings);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->config.identity.identifier, settings.identifier);
}

TEST(GeneratedContext, MainWindowDefinition) {
  auto context = generated(kBuildSettings);
  ASSERT_TRUE(context);
  ASSERT_EQ(context->config.windows.size(), 1u);
  const WindowDefinition& w = context->config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tamblin");
  EXPECT_EQ(w.width, 1220);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 900);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width);
  EXPECT_TRUE(w.center && w.focus && w.visible && w.resizable && w.decorations);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Transparent);
  EXPECT_TRUE(w.hidden_title && w.accept_first_mouse);
  EXPECT_FALSE(w.allow_link_preview || w.zoom_hotkeys_enabled || w.incognito);
  EXPECT_EQ(w.background_color, (Color{245, 242, 234, 255}));
}

TEST(GeneratedContext, UnparsableVersionIsAnError) {
  BuildSettings settings = kBuildSettings;
  // Lacks the patch number that a semantic version requires.
  settings.version = "1.1";
  auto context = generated(settings);
  ASSERT_FALSE(context);
  EXPECT_NE(context.error().find("version"), std::string::npos);
}

// The shipped executable has no way to take another version; a build variant
// starts from other compiled-in settings the same way this test does.
TEST(StartUpDeathTest, UnparsableVersionStopsStartUpWithStatus101BeforeAnyWindow) {
  BuildSettings settings = kBuildSettings;
  // Semantic versions allow no leading zero in a number, so "01" does not parse.
  settings.version = "01.1.1";
  EXPECT_EXIT(run_with(settings), testing::ExitedWithCode(101),
              "^failed to create the generated context: invalid package version: .*\n$");
}

// The version is valid here, so start-up gets past creating the context and fails later, with the
// other message prefix. The anchored pattern also rules out further output on stderr.
TEST(StartUpDeathTest, UpdaterEndpointWithoutTlsStopsStartUp) {
  BuildSettings settings = kBuildSettings;
  settings.update_endpoint = "http://tamblin.app/updates/latest.json";
  EXPECT_EXIT(run_with(settings), testing::ExitedWithCode(101),
              "^error while running tamblin application: updater: The configured updater endpoint must use a "
              "secure protocol like `https`.\n$");
}

}  // namespace
}  // namespace tamblin
