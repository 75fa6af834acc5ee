// Reading a file that someone else named and may still be changing: the
// administrator step's archive and signature, which lie in a folder of the
// user who asked for the step. The bytes are read once, through one
// descriptor, so that what is checked is exactly what is used afterwards.
#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::updater {

// The whole content of the regular file at `path`, at most `max_bytes`. The
// last component is never followed when it is a link, and nothing but a
// regular file is ever opened for reading (no device, no FIFO, no folder).
// `what` names the file in the failure's text.
std::expected<std::string, std::string> read_file_snapshot(const std::filesystem::path& path, std::size_t max_bytes,
                                                           std::string_view what);

}  // namespace tamblin::updater
