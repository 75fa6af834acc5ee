// The opener's reading of a command scope: may this address be opened?
#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

namespace tamblin::permissions {

// `scope` is {"allow": [...], "deny": [...]} as the permission table hands
// it to the opener; each entry is {"url": glob}, the glob matched against the
// whole address exactly as given, case-sensitively, "*" matching "/" too.
// True when no deny entry matches and at least one allow entry does.
//
// This answers for a call without an application to open the address with:
// an entry without an application condition accepts only that, and no entry
// of this build carries one.
//
// Fails closed: a scope that is not an object refuses everything; an entry
// that cannot be read never allows and, in the deny list, always refuses.
bool scope_allows_url(const nlohmann::json& scope, std::string_view url);

}  // namespace tamblin::permissions
