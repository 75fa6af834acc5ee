/*
 * Translates the generated configuration into the platform's own types and wraps the permission
 * table and the packaged assets in callbacks. The platform calls these later, for each command or
 * asset request, so what they capture has to last as long as they do.
 */
#include "shell/platform_context.hpp"

#include "assets/assets.hpp"

namespace tamblin {

platform::AccessCheck make_access_check(std::shared_ptr<const permissions::PermissionTable> table) {
  // The closure shares ownership of the table, so it stays alive for as long as the check does.
  return [table = std::move(table)](const platform::CommandRequest& request) -> platform::AccessDecision {
    permissions::Decision decision =
        permissions::decide(*table, request.name, {.window = request.window, .webview = request.webview, .url = request.url});
    return {.allowed = decision.allowed, .scope = std::move(decision.scope)};
  };
}

platform::Context platform_context(const config::GeneratedContext& context) {
  platform::Context out;
  out.product_name = context.config.identity.product_name;
  out.version = context.config.identity.version;
  out.identifier = context.config.identity.identifier;
  out.windows = context.config.windows;
  out.default_window_icon = {.rgba = context.default_window_icon.rgba,
                             .width = context.default_window_icon.width,
                             .height = context.default_window_icon.height};
  out.access = make_access_check(context.permissions);
  // Only this pointer is captured, not the table, so the table must outlive the callback.
  const assets::AssetTable* assets = context.assets;
  out.assets = [assets](std::string_view url) {
    assets::Response answer = assets::serve_request(*assets, url);
    return platform::SchemeResponse{answer.status, std::move(answer.headers), std::move(answer.body)};
  };
  return out;
}

}  // namespace tamblin
