/*
 * Resolves a link's target by name, component by component, to tell whether it climbs out of the
 * app folder at any step. link_stays_inside keeps the folders reached so far and a queue of names
 * still to walk; a link reported by read_link puts its own components at the front of that queue.
 */
#include "updater/link_target.hpp"

#include <deque>
#include <ranges>
#include <vector>

namespace tamblin::updater {

namespace {

// The kernel gives up after 40 links in one lookup.
constexpr int kMaxLinksFollowed = 40;

std::vector<std::string> components_of(std::string_view path) {
  std::vector<std::string> components;
  for (const auto part : std::views::split(path, '/')) {
    const std::string_view component(part.begin(), part.end());
    if (!component.empty() && component != ".") components.emplace_back(component);
  }
  return components;
}

}  // namespace

bool link_stays_inside(const std::filesystem::path& link, std::string_view target, const LinkReader& read_link) {
  if (target.empty() || target.starts_with('/')) return false;
  std::vector<std::string> reached = components_of(link.parent_path().string());
  const auto first = components_of(target);
  std::deque<std::string> pending(first.begin(), first.end());
  int followed = 0;
  while (!pending.empty()) {
    std::string next = std::move(pending.front());
    pending.pop_front();
    if (next == "..") {
      // An empty list is the app folder itself, so one more step up leaves it. For the link a/b,
      // target ../c ends at c, while ../../c fails here.
      if (reached.empty()) return false;
      reached.pop_back();
      continue;
    }
    std::filesystem::path candidate;
    for (const auto& component : reached) candidate /= component;
    candidate /= next;
    const auto further = read_link(candidate);
    if (!further) {
      reached.push_back(std::move(next));
      continue;
    }
    if (++followed > kMaxLinksFollowed || further->empty() || further->starts_with('/')) return false;
    const auto inserted = components_of(*further);
    // The link's own name was not added to reached, so its target starts from the folder holding
    // it and is walked before the rest.
    pending.insert(pending.begin(), inserted.begin(), inserted.end());
  }
  return true;
}

}  // namespace tamblin::updater
