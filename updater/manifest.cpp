/*
 * Turns a parsed JSON update manifest into a typed Manifest and picks the download that matches
 * the given platform keys. read_manifest checks the fields in a fixed order and returns the text
 * of the first error. Downloads come in two forms, a platforms map or one flat url and signature
 * pair, and the manifest holds one or the other. choose_platform_entry then takes a list of keys,
 * such as the one from target_keys, and returns the entry to download.
 */
#include "updater/manifest.hpp"

#include "updater/url.hpp"

namespace tamblin::updater {

namespace {

using json = nlohmann::json;

std::string wrong_type(std::string_view member, std::string_view expected) {
  return "invalid type for `" + std::string(member) + "`: expected " + std::string(expected);
}

// A member that may be absent or null; present values must be strings.
std::expected<std::optional<std::string>, std::string> optional_string(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(wrong_type(name, "a string or null"));
  return it->get<std::string>();
}

// Accepts the version under either name, but not under both, even when the two agree. A null
// counts as present here, so it ends in a type error and not in a missing field. Type and parse
// errors speak of version even when the value came from name.
std::expected<SemVer, std::string> read_version(const json& manifest) {
  const auto version = manifest.find("version");
  const auto name = manifest.find("name");
  if (version != manifest.end() && name != manifest.end())
    return std::unexpected("duplicate field `version` (given as both `version` and `name`)");
  const auto found = version != manifest.end() ? version : name;
  if (found == manifest.end()) return std::unexpected("missing field `version`");
  if (!found->is_string()) return std::unexpected(wrong_type("version", "a string"));
  // For text of nothing but v's the search returns npos, and the min cuts that to the length:
  // remove_prefix stays in range and the parser gets an empty string. A text of vv1.2.0 becomes
  // 1.2.0.
  std::string_view text = found->get_ref<const std::string&>();
  // Release tags are often written "v1.2.0"; only lower-case v is dropped.
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  auto parsed = parse_semver(text);
  if (!parsed) return std::unexpected("invalid value for `version`: " + parsed.error());
  return std::move(*parsed);
}

std::expected<std::optional<DateTime>, std::string> read_pub_date(const json& manifest) {
  auto text = optional_string(manifest, "pub_date");
  if (!text) return std::unexpected(text.error());
  // An absent or null date is fine and stays unset; a date that is there but does not parse fails
  // the whole manifest.
  if (!*text) return std::nullopt;
  auto parsed = parse_rfc3339(**text);
  if (!parsed) return std::unexpected("invalid value for `pub_date`: " + parsed.error());
  return *parsed;
}

// Unlike the optional members, url and signature must both be present here, and a null fails as a
// wrong type. The stored url is the text that parse_absolute_url gives back.
std::expected<PlatformEntry, std::string> read_platform_entry(const std::string& key, const json& entry) {
  const std::string where = "platform `" + key + "`";
  if (!entry.is_object()) return std::unexpected(wrong_type(where, "an object"));
  PlatformEntry out;
  const auto url = entry.find("url");
  if (url == entry.end()) return std::unexpected("missing field `url` in " + where);
  if (!url->is_string()) return std::unexpected(wrong_type("url", "a string") + " in " + where);
  auto parsed = parse_absolute_url(url->get_ref<const std::string&>());
  if (!parsed) return std::unexpected(parsed.error());
  out.url = std::move(parsed->text);
  const auto signature = entry.find("signature");
  if (signature == entry.end()) return std::unexpected("missing field `signature` in " + where);
  if (!signature->is_string()) return std::unexpected(wrong_type("signature", "a string") + " in " + where);
  out.signature = signature->get<std::string>();
  return out;
}

std::expected<std::optional<std::map<std::string, PlatformEntry>>, std::string> read_platforms(const json& manifest) {
  const auto it = manifest.find("platforms");
  // Null means the same as absent, the flat form. An empty object does not: it gives an empty map,
  // in which choose_platform_entry finds no key.
  if (it == manifest.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) return std::unexpected(wrong_type("platforms", "an object or null"));
  std::map<std::string, PlatformEntry> entries;
  for (const auto& [key, value] : it->items()) {
    auto entry = read_platform_entry(key, value);
    // One bad entry rejects the whole manifest, even when it belongs to a platform that the caller
    // would not ask for.
    if (!entry) return std::unexpected(entry.error());
    entries.insert_or_assign(key, std::move(*entry));
  }
  return entries;
}

std::expected<PlatformEntry, std::string> read_flat_entry(std::optional<std::string> url,
                                                          std::optional<std::string> signature) {
  if (!url) return std::unexpected("the `url` field was not set on the updater response");
  if (!signature) return std::unexpected("the `signature` field was not set on the updater response");
  auto parsed = parse_absolute_url(*url);
  if (!parsed) return std::unexpected(parsed.error());
  return PlatformEntry{std::move(parsed->text), std::move(*signature)};
}

}  // namespace

std::expected<Manifest, std::string> read_manifest(const json& document) {
  if (!document.is_object()) return std::unexpected("invalid type for the update manifest: expected an object");
  Manifest manifest;

  auto version = read_version(document);
  if (!version) return std::unexpected(version.error());
  manifest.version = std::move(*version);

  auto notes = optional_string(document, "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);

  auto pub_date = read_pub_date(document);
  if (!pub_date) return std::unexpected(pub_date.error());
  manifest.pub_date = *pub_date;

  auto platforms = read_platforms(document);
  if (!platforms) return std::unexpected(platforms.error());
  // Top-level "url" and "signature" must have the right type in either
  // form, but only the flat form uses them.
  auto url = optional_string(document, "url");
  if (!url) return std::unexpected(url.error());
  auto signature = optional_string(document, "signature");
  if (!signature) return std::unexpected(signature.error());

  // A platforms object wins over flat fields that are also there; without one, both flat fields
  // become required.
  if (*platforms) {
    manifest.downloads = std::move(**platforms);
  } else {
    auto flat = read_flat_entry(std::move(*url), std::move(*signature));
    if (!flat) return std::unexpected(flat.error());
    manifest.downloads = std::move(*flat);
  }
  return manifest;
}

// The more specific key comes first, since choose_platform_entry takes the first match: linux,
// x86_64 and deb give linux-x86_64-deb, then linux-x86_64.
std::vector<std::string> target_keys(std::string_view target, std::string_view arch, std::string_view kind) {
  const std::string os_arch = std::string(target) + "-" + std::string(arch);
  return {os_arch + "-" + std::string(kind), os_arch};
}

std::expected<PlatformEntry, std::string> choose_platform_entry(const Manifest& manifest,
                                                                std::span<const std::string> keys) {
  // The flat form names no platform, so it is returned whatever keys were asked for.
  if (const auto* flat = std::get_if<PlatformEntry>(&manifest.downloads)) return *flat;
  const auto& platforms = std::get<std::map<std::string, PlatformEntry>>(manifest.downloads);
  for (const auto& key : keys) {
    if (const auto it = platforms.find(key); it != platforms.end()) return it->second;
  }
  std::string tried;
  for (const auto& key : keys) tried += (tried.empty() ? "\"" : ", \"") + key + "\"";
  return std::unexpected("None of the fallback platforms `[" + tried +
                         "]` were found in the response `platforms` object");
}

}  // namespace tamblin::updater
