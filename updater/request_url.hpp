// Turns an endpoint template into the address of one update request.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "base/semver.hpp"

namespace tamblin::updater {

// The build the updater belongs to: what it reports about itself in update
// requests, and the id that marks its app folder (see app_folder_for).
struct BuildIdentity {
  SemVer current_version;   // also the User-Agent's version
  std::string target;       // "{{target}}"
  std::string arch;         // "{{arch}}"
  std::string bundle_type;  // "{{bundle_type}}"
  std::string app_id;
};

// Control bytes, DEL, "+" and every byte above 0x7F become %XX.
std::string percent_encode_version(std::string_view version_text);

// Replaces the variables, percent-encoded spelling first, then the plain one.
std::string fill_endpoint_template(std::string_view endpoint, const BuildIdentity& values);

// The filled template, parsed again as an absolute URL (text form).
std::expected<std::string, std::string> request_url(std::string_view endpoint, const BuildIdentity& values);

}  // namespace tamblin::updater
