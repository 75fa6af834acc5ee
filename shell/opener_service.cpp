/*
 * Answers the page command that opens an address outside the app, and supplies the script that
 * intercepts link clicks when that is switched on. A request passes through argument checks, then
 * the scope check, and only then reaches the system; each path for this command answers the
 * responder exactly once.
 */
#include "shell/opener_service.hpp"

#include "permissions/url_scope.hpp"
#include "shell/scripts.hpp"

namespace tamblin {
namespace {

std::string invalid_argument(std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `open_url`: " + std::string(reason);
}

}  // namespace

std::vector<std::string> OpenerService::page_scripts() const {
  if (!intercept_link_clicks_) return {};
  return {std::string(scripts::link_click)};
}

bool OpenerService::handle(platform::AppHandle& app, const platform::CommandRequest& request,
                           std::string_view command, const nlohmann::json& scope,
                           const platform::Responder& respond) {
  // False leaves the responder untouched, as the command is not this service's; true means an
  // answer was given, even a refusal.
  if (command != "open_url") return false;
  const nlohmann::json& args = request.args;
  if (!args.contains("url")) {
    respond.reject(invalid_argument("url", "command open_url missing required key url"));
    return true;
  }
  if (!args["url"].is_string()) {
    respond.reject(invalid_argument("url", "invalid type: expected a string"));
    return true;
  }
  // A missing "with" reads as null. The lookup needs an object, which args must be by now, since
  // "url" was found in it.
  const nlohmann::json with = args.value("with", nlohmann::json());
  if (!with.is_null() && !with.is_string()) {
    respond.reject(invalid_argument("with", "invalid type: expected a string or null"));
    return true;
  }
  const std::string url = args["url"].get<std::string>();
  // An entry must name the application to allow one; none of ours does, so a
  // named application is refused like an address outside the scope.
  if (!with.is_null() || !permissions::scope_allows_url(scope, url)) {
    std::string message = "Not allowed to open url " + url;
    if (!with.is_null()) message += " with " + with.get<std::string>();
    respond.reject(std::move(message));
    return true;
  }
  auto opened = app.open_url(url);
  if (opened)
    respond.resolve(nullptr);
  else
    respond.reject(opened.error());
  return true;
}

}  // namespace tamblin
