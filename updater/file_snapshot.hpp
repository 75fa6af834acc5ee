// Reading a file that someone else named and may still be changing: the
// administrator step's archive and signature, which lie in a folder of the
// user who asked for the step. The bytes are read once, through one
// descriptor, so that what is checked is exactly what is used afterwards.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tamblin::updater {

// The whole content of the regular file at `path`, owned by `owner` and at
// most `max_bytes` long. The last component is never followed when it is a
// link, and nothing but such a file is ever opened for reading (no device,
// no FIFO, no folder, and no file of another user: root reads nothing for a
// caller that the caller could not read). A refusal carries no reason, so
// that it tells the caller nothing about a file it may not see.
std::optional<std::string> read_file_snapshot(const std::filesystem::path& path, std::size_t max_bytes, uid_t owner);

}  // namespace tamblin::updater
