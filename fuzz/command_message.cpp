// A message a page posts through the command bridge, as the dispatcher reads
// it, judged by this build's permission table and answered by the opener.
// The first line names the document that posts it ("launcher", "service",
// "pending", anything else: another site); the rest is the message.
#include <memory>

#include "fuzz/input.hpp"
#include "platform/command_dispatch.hpp"
#include "shell/build_permissions.hpp"
#include "shell/opener_service.hpp"
#include "shell/platform_context.hpp"

namespace {

using namespace tamblin;

// Answers in place and opens nothing.
class QuietApp final : public platform::AppHandle {
 public:
  platform::WebView* webview(std::string_view) override { return nullptr; }
  void run_on_main_thread(std::function<void()> work) override { work(); }
  void spawn(std::function<void()> task) override { task(); }
  void set_menu(const platform::MenuBar&) override {}
  [[noreturn]] void restart(const std::filesystem::path&) override { std::abort(); }
  std::expected<void, std::string> open_url(std::string_view) override { return {}; }
};

struct World {
  QuietApp app;
  platform::AppSpec spec;
  platform::AccessCheck access;
  // Fixed keys: the fuzzer is to get past them, which real keys prevent.
  platform::InvokeKeys keys{"packaged-key", "service-key"};
  std::unique_ptr<platform::CommandDispatcher> dispatcher;

  World() {
    spec.services.push_back(std::make_shared<OpenerService>(/*intercept_link_clicks=*/true));
    access = make_access_check(std::make_shared<const permissions::PermissionTable>(
        *make_permission_table(kBuildSettings)));
    dispatcher = std::make_unique<platform::CommandDispatcher>(app, spec, access, keys,
                                                               [](const std::string&) {});
  }
};

platform::DocumentState document_for(std::string_view name) {
  if (name == "launcher") return {"shell://localhost/index.html", false};
  if (name == "service") return {"https://tamblin.app/chat?app=desktop", false};
  if (name == "pending") return {"https://tamblin.app/chat", true};
  return {"https://example.com/", false};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  auto [who, message] = fuzz::split_line(fuzz::text_of(data, size));
  const platform::DocumentState document = document_for(who);
  platform::MessageSource source{"main", "main", document};
  (void)world.dispatcher->receive(message, source, [] {
    return platform::Responder([](bool, nlohmann::json answer) { (void)answer.dump(); });
  });
  return 0;
}
