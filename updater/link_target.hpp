// Where a symbolic link of a new app leads, judged before the app is put in
// place: a link of a signed release may point only into the app itself,
// whatever other links of the release it passes through on the way.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::updater {

// Answers the target of `path` (relative to the app folder) when it is a
// symbolic link, and nothing when it is anything else or nothing at all.
using LinkReader = std::function<std::optional<std::string>(const std::filesystem::path& path)>;

// Whether the link at `link` (relative to the app folder) with `target`
// resolves inside the app folder (the folder itself included). Absolute
// targets never do. Links met on the way are followed through `read_link`;
// a chain longer than the system would follow counts as leaving. A name
// that does not exist is taken as a folder, so "missing/../.." leaves too.
bool link_stays_inside(const std::filesystem::path& link, std::string_view target, const LinkReader& read_link);

}  // namespace tamblin::updater
