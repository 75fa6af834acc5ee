// Where an update archive entry lands inside the new bundle. Archive entries
// all start with the bundle directory's own name, which is dropped, so the
// new bundle takes the installed bundle's name whatever it was called.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::updater {

// The entry's path without its first component, relative to the extraction
// directory; empty for the bundle directory itself. Refuses paths that begin
// with "./" (the "." would be taken for the bundle directory), absolute paths
// and any ".." component, so that nothing lands outside the new bundle.
std::expected<std::filesystem::path, std::string> bundle_relative_path(std::string_view entry_path);

// The component bundle_relative_path drops: the archive's top folder.
std::string_view top_folder_of(std::string_view entry_path);

}  // namespace tamblin::updater
