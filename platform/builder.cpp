/*
 * Gathers the application's settings in one AppSpec and hands it to make_app(). The setters return
 * the builder so that calls can be chained. Services, menu handlers and bootstrap text add up over
 * repeated calls; for the other settings the last call replaces the earlier one.
 */
#include "platform/app.hpp"

namespace tamblin::platform {

Builder& Builder::register_service(std::shared_ptr<Service> service) {
  spec_.services.push_back(std::move(service));
  return *this;
}

Builder& Builder::on_command(CommandHandler handler) {
  spec_.command_handler = std::move(handler);
  return *this;
}

Builder& Builder::append_bootstrap_script(std::string_view text) {
  // Texts are joined with nothing in between, so each has to end where another script can begin,
  // for example with a newline.
  spec_.bootstrap_addition += text;
  return *this;
}

Builder& Builder::bridge_pages(std::vector<std::string> patterns) {
  // Replaces the whole list: {"a"} followed by {"b"} leaves only "b".
  spec_.bridge_pages = std::move(patterns);
  return *this;
}

Builder& Builder::on_page_load(PageLoadHook hook) {
  spec_.page_load = std::move(hook);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  spec_.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_menu_event(MenuEventHandler handler) {
  spec_.menu_event_handlers.push_back(std::move(handler));
  return *this;
}

Builder& Builder::allow_device_requests(DeviceRequestPolicy policy) {
  spec_.device_requests = std::move(policy);
  return *this;
}

Builder& Builder::arguments(std::vector<std::string> arguments) {
  spec_.arguments = std::move(arguments);
  return *this;
}

Builder& Builder::on_link(LinkHandler handler) {
  spec_.link_handler = std::move(handler);
  return *this;
}

Builder& Builder::may_start_in_background(std::function<bool(AppHandle&)> decide) {
  spec_.may_start_in_background = std::move(decide);
  return *this;
}

Builder& Builder::prepare_page(std::string address) {
  spec_.prepared_address = std::move(address);
  return *this;
}

Builder& Builder::recover_pages(RecoverablePagePolicy policy) {
  spec_.recoverable_pages = std::move(policy);
  return *this;
}

Builder& Builder::navigation(WindowNavigation rule) {
  spec_.navigation = std::move(rule);
  return *this;
}

Builder& Builder::spelling(SpellingChoice choice) {
  spec_.spelling = std::move(choice);
  return *this;
}

// Callable only on an rvalue. The setters return an lvalue reference, so even a chain needs
// std::move around it before build(). The spec is moved out, which leaves the builder unfit for a
// second build.
std::expected<std::unique_ptr<App>, std::string> Builder::build(Context context) && {
  return make_app(std::move(spec_), std::move(context));
}

}  // namespace tamblin::platform
