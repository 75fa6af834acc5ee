// The update manifest: reading either form and choosing this machine's entry.
#pragma once
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/semver.hpp"
#include "updater/rfc3339.hpp"

namespace tamblin::updater {

struct PlatformEntry {
  std::string url;  // absolute URL, text form; any scheme
  std::string signature;
};

struct Manifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Per-target form: entries by target key. Flat form: the one entry for all.
  std::variant<std::map<std::string, PlatformEntry>, PlatformEntry> downloads;
};

std::expected<Manifest, std::string> read_manifest(const nlohmann::json& document);

// The keys a per-target manifest is searched for, most specific first:
// "<os>-<arch>-<kind>", then "<os>-<arch>".
std::vector<std::string> target_keys(std::string_view target, std::string_view arch, std::string_view kind);

std::expected<PlatformEntry, std::string> choose_platform_entry(const Manifest& manifest,
                                                                std::span<const std::string> keys);

}  // namespace tamblin::updater
