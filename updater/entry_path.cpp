/*
 * Checks an archive entry's path and rewrites it relative to the new bundle, looking at the text
 * alone and never at the disk. Both functions skip empty and `.` components, so they agree on
 * which component is the top folder.
 */
#include "updater/entry_path.hpp"

#include <ranges>
#include <vector>

namespace tamblin::updater {

namespace {

std::string refusal(std::string_view entry_path, std::string_view reason) {
  return "the update archive entry `" + std::string(entry_path) + "` " + std::string(reason);
}

}  // namespace

std::expected<std::filesystem::path, std::string> bundle_relative_path(std::string_view entry_path) {
  if (entry_path.empty()) return std::unexpected(refusal(entry_path, "has an empty path"));
  if (entry_path == "." || entry_path.starts_with("./"))
    return std::unexpected(refusal(entry_path, "starts with `./`, which is not allowed"));
  if (entry_path.starts_with('/'))
    return std::unexpected(refusal(entry_path, "has an absolute path, which is not allowed"));

  std::vector<std::string_view> components;
  for (const auto part : std::views::split(entry_path, '/')) {
    const std::string_view component(part.begin(), part.end());
    // Compared as a whole component and before the first one is dropped, so `../x` is refused
    // while `a..b` passes.
    if (component == "..") return std::unexpected(refusal(entry_path, "contains `..`, which is not allowed"));
    if (component.empty() || component == ".") continue;
    components.push_back(component);
  }
  std::filesystem::path relative;
  // `App/bin//./tool` gives App, bin and tool, and so `bin/tool`; `App/` alone gives an empty
  // path.
  for (const auto component : components | std::views::drop(1)) relative /= component;
  return relative;
}

std::string_view top_folder_of(std::string_view entry_path) {
  for (const auto part : std::views::split(entry_path, '/')) {
    const std::string_view component(part.begin(), part.end());
    if (!component.empty() && component != ".") return component;
  }
  return {};
}

}  // namespace tamblin::updater
