#include "platform/document_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/scripts.hpp"

namespace tamblin::platform {
namespace {

const std::string kPackagedKey = "packaged-key-1234567";
const std::string kServiceKey = "service-key-12345678";
const std::vector<std::string> kPackagedPages = {"shell://localhost/*"};

class ScriptService final : public Service {
 public:
  ScriptService(std::string name, std::vector<std::string> scripts)
      : name_(std::move(name)), scripts_(std::move(scripts)) {}
  std::string_view name() const override { return name_; }
  std::vector<std::string> page_scripts() const override { return scripts_; }
  bool handle(AppHandle&, const CommandRequest&, std::string_view, const nlohmann::json&, const Responder&) override {
    return false;
  }

 private:
  std::string name_;
  std::vector<std::string> scripts_;
};

AppSpec spec_with(std::vector<std::string> bridge_pages) {
  AppSpec spec;
  spec.bridge_pages = std::move(bridge_pages);
  spec.bootstrap_addition = "/*addition*/";
  spec.services = {std::make_shared<ScriptService>("first", std::vector<std::string>{"one()", "two()"}),
                   std::make_shared<ScriptService>("quiet", std::vector<std::string>{}),
                   std::make_shared<ScriptService>("second", std::vector<std::string>{"three()"})};
  return spec;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DocumentStart, EachKeyReachesOnlyItsOwnKindOfPage) {
  const std::vector<std::vector<std::string>> bridge_page_lists = {
      {},
      {"https://tamblin.app/*"},
      {"https://tamblin.app/*", "https://*.tamblin.app/*"},
  };
  for (const auto& bridge_pages : bridge_page_lists) {
    SCOPED_TRACE(bridge_pages.size());
    auto scripts = document_start_scripts(spec_with(bridge_pages), {kPackagedKey, kServiceKey}, "main", "main");
    int packaged_bootstraps = 0, service_bootstraps = 0;
    for (const DocumentStartScript& script : scripts) {
      bool packaged_key = contains(script.source, kPackagedKey);
      bool service_key = contains(script.source, kServiceKey);
      EXPECT_FALSE(packaged_key && service_key);
      if (packaged_key) {
        ++packaged_bootstraps;
        EXPECT_EQ(script.allow_list, kPackagedPages);
      }
      if (service_key) {
        ++service_bootstraps;
        EXPECT_EQ(script.allow_list, bridge_pages);
      }
      // A key lives in the bridge's world alone, and nothing else runs there.
      EXPECT_EQ(script.world == ScriptWorld::Bridge, packaged_key || service_key);
      if (packaged_key || service_key) {
        EXPECT_TRUE(script.source.starts_with(scripts::bootstrap));
        EXPECT_TRUE(script.source.ends_with(");\n"));
      }
      // No pattern of the service's pages ever lets them see the other key,
      // and no key goes to every document.
      if (std::ranges::find(script.allow_list, kPackagedPages[0]) == script.allow_list.end()) {
        EXPECT_FALSE(packaged_key);
      }
      if (std::ranges::find_first_of(script.allow_list, bridge_pages) == script.allow_list.end()) {
        EXPECT_FALSE(service_key);
      }
    }
    EXPECT_EQ(packaged_bootstraps, 1);
    EXPECT_EQ(service_bootstraps, bridge_pages.empty() ? 0 : 1);

    // The bridge core goes to every page that has a key, and only there.
    auto core = std::ranges::find_if(
        scripts, [](const DocumentStartScript& script) { return script.source.starts_with(scripts::core); });
    ASSERT_NE(core, scripts.end());
    std::vector<std::string> bridged = kPackagedPages;
    bridged.insert(bridged.end(), bridge_pages.begin(), bridge_pages.end());
    EXPECT_EQ(core->allow_list, bridged);
    EXPECT_EQ(core->world, ScriptWorld::Page);
    // So does the addition, in the page's world, where the page's own
    // listeners are.
    auto addition = std::ranges::find(scripts, std::string("/*addition*/"), &DocumentStartScript::source);
    ASSERT_NE(addition, scripts.end());
    EXPECT_EQ(addition->allow_list, bridged);
    EXPECT_EQ(addition->world, ScriptWorld::Page);
  }
}

TEST(DocumentStart, ScriptsComeInTheOrderTheyBuildOnEachOther) {
  auto scripts = document_start_scripts(spec_with({"https://tamblin.app/*"}), {kPackagedKey, kServiceKey},
                                        "the \"window\"", "view</script>");
  ASSERT_EQ(scripts.size(), 9u);
  EXPECT_EQ(scripts[0].source, scripts::flag);
  EXPECT_TRUE(contains(scripts[1].source, "\"" + kPackagedKey + "\""));
  EXPECT_TRUE(contains(scripts[2].source, "\"" + kServiceKey + "\""));
  EXPECT_EQ(scripts[3].source, "/*addition*/");
  // The labels as string literals, whatever they hold.
  EXPECT_TRUE(scripts[4].source.starts_with(scripts::labels));
  EXPECT_TRUE(contains(scripts[4].source, R"(("the \"window\"", "view</script>");)"));
  // The bridge's core and bootstraps call each other by the same events.
  const std::string events = R"("tamblin-shell-call", "tamblin-shell-answer", "tamblin-shell-ready");)";
  EXPECT_EQ(scripts[5].source, std::string(scripts::core) + "(" + events + "\n");
  EXPECT_TRUE(scripts[1].source.ends_with(", " + events + "\n"));
  EXPECT_TRUE(scripts[2].source.ends_with(", " + events + "\n"));
  // The services' own scripts, in service order, for every document.
  const char* service_scripts[] = {"one()", "two()", "three()"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scripts[6 + i].source, service_scripts[i]);
    EXPECT_TRUE(scripts[6 + i].allow_list.empty());
  }
  EXPECT_TRUE(scripts[0].allow_list.empty());
  EXPECT_TRUE(scripts[4].allow_list.empty());
  // Only the bootstraps run in the bridge's world.
  for (std::size_t i = 0; i < scripts.size(); ++i)
    EXPECT_EQ(scripts[i].world, i == 1 || i == 2 ? ScriptWorld::Bridge : ScriptWorld::Page) << i;
}

TEST(DocumentStart, NoAdditionNoScriptForIt) {
  AppSpec spec = spec_with({"https://tamblin.app/*"});
  spec.bootstrap_addition.clear();
  auto scripts = document_start_scripts(spec, {kPackagedKey, kServiceKey}, "main", "main");
  EXPECT_EQ(scripts.size(), 8u);
  EXPECT_EQ(std::ranges::count(scripts, std::string(), &DocumentStartScript::source), 0);
}

}  // namespace
}  // namespace tamblin::platform
