// A test host for page scripts: one window like the shell's main window,
// driven over standard input and output with JSON lines.
//   out: {"event":"ready"} and {"event":"load","kind":"started"|"finished","url":...}
//   in:  {"id":1,"eval":"<JavaScript>"}  ->  {"id":1,"ok":true,"value":<JSON>}
//                                        or  {"id":1,"ok":false,"error":"..."}
//        {"id":2,"service_page":"<address>"} ->  {"id":2,"ok":true,"value":true|false}, the
//                                               shell's own verdict on the address
//        {"id":3,"menu_ids":true}            ->  {"id":3,"ok":true,"value":[ids of the shell's own items]}
//        {"id":4,"eval_in_bridge":"<JavaScript>"} -> as "eval", in the command bridge's own script
//                                                world, which no page script can reach
// Options: --url URL, --lang de-AT, --reduced-motion, and --record-commands,
// which lets pages invoke every command, and puts recording "opener" and
// "window" services in place of the real ones; each call is reported as
//   {"event":"command","name":...,"args":{...},"url":...} and resolves with null.
// Application commands that the permission table lets through are reported the
// same way and resolve with {"command":...,"url":...}.
// Exits when input ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "assets/assets.hpp"
#include "config/generated_context.hpp"
#include "menu/menu_table.hpp"
#include "platform/app.hpp"
#include "platform/document_start.hpp"
#include "platform/gtk/web_view.hpp"
#include "shell/build_permissions.hpp"
#include "shell/platform_context.hpp"
#include "shell/service_pages.hpp"

namespace {

using nlohmann::json;
using tamblin::platform::AppHandle;

void emit(const json& line) {
  std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void evaluate(AppHandle& app, const json& request) {
  json id = request.value("id", json());
  auto* view = app.webview("main");
  if (!view || !request.contains("eval") || !request["eval"].is_string()) {
    emit({{"id", id}, {"ok", false}, {"error", "no web view or no script"}});
    return;
  }
  view->evaluate_script(request["eval"].get<std::string>(), [id](std::expected<std::string, std::string> result) {
    if (result)
      emit({{"id", id}, {"ok", true}, {"value", json::parse(*result, nullptr, false)}});
    else
      emit({{"id", id}, {"ok", false}, {"error", result.error()}});
  });
}

// As evaluate(), in the bridge's world: what only the shell's own scripts see.
void evaluate_in_bridge(AppHandle& app, const json& request) {
  json id = request.value("id", json());
  auto* view = dynamic_cast<tamblin::platform::gtk::GtkWebView*>(app.webview("main"));
  if (!view || !request["eval_in_bridge"].is_string()) {
    emit({{"id", id}, {"ok", false}, {"error", "no web view or no script"}});
    return;
  }
  std::string script = request["eval_in_bridge"].get<std::string>();
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view->widget()), script.c_str(), static_cast<gssize>(script.size()),
      tamblin::platform::kBridgeWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<json> id(static_cast<json*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          emit({{"id", *id}, {"ok", false}, {"error", error ? error->message : "evaluation failed"}});
          g_clear_error(&error);
          return;
        }
        char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        emit({{"id", *id}, {"ok", true}, {"value", json::parse(text ? text : "null", nullptr, false)}});
        g_free(text);
        g_object_unref(value);
      },
      new json(id));
}

// Stands in for a service and tells the test what pages asked of it.
class RecordingService final : public tamblin::platform::Service {
 public:
  explicit RecordingService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(AppHandle&, const tamblin::platform::CommandRequest& request, std::string_view, const json&,
              const tamblin::platform::Responder& respond) override {
    emit({{"event", "command"}, {"name", request.name}, {"args", request.args}, {"url", request.url}});
    respond.resolve(nullptr);
    return true;
  }

 private:
  std::string name_;
};

// Questions about the shell's own rules, for tests that hold a page to them.
void answer_rule(const json& request) {
  json id = request.value("id", json());
  if (request.contains("service_page") && request["service_page"].is_string()) {
    emit({{"id", id},
          {"ok", true},
          {"value", tamblin::is_service_page(request["service_page"].get<std::string>(),
                                             tamblin::kBuildSettings.service_domain)}});
  } else {
    emit({{"id", id}, {"ok", true}, {"value", tamblin::menu::kOwnItemIds}});
  }
}

void read_requests(AppHandle& app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    json request = json::parse(line, nullptr, false);
    if (request.contains("service_page") || request.contains("menu_ids"))
      app.run_on_main_thread([request] { answer_rule(request); });
    else if (request.contains("eval_in_bridge"))
      app.run_on_main_thread([&app, request] { evaluate_in_bridge(app, request); });
    else
      app.run_on_main_thread([&app, request] { evaluate(app, request); });
  }
  app.run_on_main_thread([] { std::exit(0); });
}

}  // namespace

int main(int argc, char** argv) {
  std::string url = "index.html";
  std::string lang;
  bool reduced_motion = false;
  bool record_commands = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--url" && i + 1 < argc) url = argv[++i];
    else if (arg == "--lang" && i + 1 < argc) lang = argv[++i];
    else if (arg == "--reduced-motion") reduced_motion = true;
    else if (arg == "--record-commands") record_commands = true;
  }

  auto generated = tamblin::config::make_generated_context(tamblin::kBuildSettings, tamblin::assets::packaged_assets(),
                                                           tamblin::build_permission_sources(tamblin::kBuildSettings));
  if (!generated) return 2;
  tamblin::platform::Context context = tamblin::platform_context(*generated);
  context.windows.at(0).url = url;
  if (!lang.empty()) context.languages = {lang};

  tamblin::platform::Builder builder;
  auto bridge_pages = tamblin::service_bridge_pages(tamblin::kBuildSettings.service_domain);
  if (record_commands) {
    // The recording fixtures are local files that stand in for the service's
    // pages: they get the bridge too.
    bridge_pages.push_back("file:///*");
    context.access = [](const tamblin::platform::CommandRequest&) {
      return tamblin::platform::AccessDecision{.allowed = true, .scope = {}};
    };
    builder.register_service(std::make_shared<RecordingService>("opener"));
    builder.register_service(std::make_shared<RecordingService>("window"));
  }
  builder.bridge_pages(std::move(bridge_pages));
  // Application commands that pass the permission check are answered with
  // what the shell would judge them by.
  builder.on_command([](AppHandle&, const tamblin::platform::CommandRequest& request,
                        const tamblin::platform::Responder& respond) {
    emit({{"event", "command"}, {"name", request.name}, {"args", request.args}, {"url", request.url}});
    respond.resolve({{"command", request.name}, {"url", request.url}});
    return true;
  });
  builder.on_page_load([](tamblin::platform::WebView&, const tamblin::platform::PageLoadEvent& event) {
    emit({{"event", "load"},
          {"kind", event.kind == tamblin::platform::PageLoadEvent::Kind::Started ? "started" : "finished"},
          {"url", event.url}});
  });
  builder.setup([reduced_motion](AppHandle& app) -> std::expected<void, std::string> {
    if (reduced_motion) g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    std::thread(read_requests, std::ref(app)).detach();
    emit({{"event", "ready"}});
    return {};
  });
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 2;
  }
  auto status = (*app)->run([](AppHandle&, tamblin::platform::RunEvent) {});
  return status ? *status : 2;
}
