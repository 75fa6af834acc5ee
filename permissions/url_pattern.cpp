/*
 * Compiles a URL pattern into eight globs, one for each address component, and tests addresses
 * against them. parse() splits the text into views, reads each as fixed characters and wildcards,
 * normalises scheme, host and port, and writes every component twice: as readable text and as an
 * escaped glob. matches() splits an address with parse_page_url() and compares it component by
 * component. The order scheme, user name, password, host, port, path, search, hash is shared by
 * both methods and globs_, so it must change in all places together.
 */
#include "permissions/url_pattern.hpp"

#include <algorithm>
#include <optional>

#include "base/ascii.hpp"
#include "permissions/page_url.hpp"

namespace tamblin::permissions {
namespace {

using Error = std::unexpected<std::string>;

constexpr std::size_t npos = std::string_view::npos;

// First of `stops` in `text` from `from` on, skipping "\"-escaped characters.
std::size_t find_unescaped(std::string_view text, std::string_view stops, std::size_t from = 0) {
  // An escape takes two characters, so both are passed over: in "a\:b:c" the colon at index 2 is
  // skipped and 4 is returned.
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (stops.find(text[i]) != npos) return i;
  }
  return npos;
}

bool starts_name(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }

// One component's pattern as fixed characters and wildcards.
struct Part {
  bool wildcard = false;
  // Has a meaning only when wildcard is false.
  char literal = 0;
};

std::expected<std::vector<Part>, std::string> read_component(std::string_view text, std::string_view name) {
  std::vector<Part> parts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 == text.size()) return Error("the " + std::string(name) + " ends with a lone \"\\\"");
      // The escaped character becomes fixed text whatever it is, so "\*" yields a literal star and
      // not a wildcard.
      parts.push_back({.literal = text[++i]});
    } else if (c == '*') {
      // Looks at the parsed part, not the previous character, so "**" is refused while "\**" is a
      // literal star followed by a wildcard.
      if (!parts.empty() && parts.back().wildcard)
        return Error("a modifier after \"*\" in the " + std::string(name) + " is not supported");
      parts.push_back({.wildcard = true});
    } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == '+' || c == '?') {
      return Error("\"" + std::string(1, c) + "\" in the " + std::string(name) + " is not supported");
    } else if (c == ':' && i + 1 < text.size() && starts_name(text[i + 1])) {
      // Only a letter, "_" or "$" after the colon starts a name; in "a:1" the colon stays fixed
      // text at this stage.
      return Error("named groups in the " + std::string(name) + " are not supported");
    } else {
      parts.push_back({.literal = c});
    }
  }
  return parts;
}

// Escapes just "*" and "\", which keeps a literal star distinct from a wildcard and lets parse()
// compare the result with plain strings such as "/".
std::string to_text(const std::vector<Part>& parts) {
  std::string out;
  for (const Part& p : parts) {
    if (p.wildcard) {
      out += '*';
    } else {
      if (p.literal == '*' || p.literal == '\\') out += '\\';
      out += p.literal;
    }
  }
  return out;
}

std::string to_glob(const std::vector<Part>& parts) {
  std::string out;
  for (const Part& p : parts) {
    if (p.wildcard) {
      out += '*';
    } else {
      // The backslash makes the glob take the character as itself: fixed "a" and "b" followed by a
      // wildcard give "\a\b*".
      out += '\\';
      out += p.literal;
    }
  }
  return out;
}

// Reads one component and canonicalises its fixed text with `fix`, which may
// refuse a character.
template <typename Fix>
std::expected<std::vector<Part>, std::string> read_canonical(std::string_view text, std::string_view name, Fix fix) {
  auto parts = read_component(text, name);
  if (!parts) return parts;
  // Wildcards are left alone and fixed characters are replaced one for one, so the host
  // "*.Example.COM" becomes "*.example.com".
  for (Part& p : *parts) {
    if (p.wildcard) continue;
    auto fixed = fix(p.literal);
    if (!fixed) return Error("\"" + std::string(1, p.literal) + "\" cannot appear in the " + std::string(name));
    p.literal = *fixed;
  }
  return parts;
}

std::optional<char> scheme_char(char c) {
  c = ascii_lower(c);
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return c;
  return std::nullopt;
}

std::optional<char> host_char(char c) {
  static constexpr std::string_view kForbidden = " %<>[]^|\\\"'`{}@:/?#";
  const auto byte = static_cast<unsigned char>(c);
  // Each byte of a non-ASCII letter is 0x80 or above and is refused, so such host names have to be
  // written in their ASCII form. Brackets are refused too, which rules out IPv6 addresses.
  if (byte <= 0x20 || byte >= 0x7F || kForbidden.find(c) != npos) return std::nullopt;
  return ascii_lower(c);
}

std::optional<char> digit(char c) {
  if (c >= '0' && c <= '9') return c;
  return std::nullopt;
}

bool is_only(const std::vector<Part>& parts, std::string_view text) { return to_text(parts) == text; }

// Holds views into the pattern text, which must outlive it. An unset component is read as "*" by
// parse(), whereas one that is set but empty matches only an empty value, except in path, search
// and hash, where empty is widened as well.
struct Split {
  std::string_view protocol;
  std::optional<std::string_view> username, password, hostname, port, pathname, search, hash;
};

std::expected<Split, std::string> split_constructor_string(std::string_view text) {
  Split s;
  const std::size_t colon = find_unescaped(text, ":/?#");
  // The first unescaped delimiter has to be a colon with something before it, so "/path" and
  // "host/a:b" both count as having no scheme.
  if (colon == npos || text[colon] != ':' || colon == 0)
    return Error("the pattern has no scheme (relative patterns are not supported)");
  s.protocol = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  // In "data:text" the part ":text" would read as a named group, so the pattern is refused.
  if (!rest.empty() && starts_name(rest[0]) && !rest.starts_with("//")) return Error("named groups are not supported");

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = find_unescaped(rest, "/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == npos ? std::string_view{} : rest.substr(end);
    // In "user@host" the user name is fixed but the password stays unset and so matches anything;
    // without "@" both stay unset.
    if (const std::size_t at = find_unescaped(authority, "@"); at != npos) {
      const std::string_view userinfo = authority.substr(0, at);
      const std::size_t split = find_unescaped(userinfo, ":");
      s.username = userinfo.substr(0, split);
      if (split != npos) s.password = userinfo.substr(split + 1);
      authority.remove_prefix(at + 1);
    }
    const std::size_t port_colon = find_unescaped(authority, ":");
    s.hostname = authority.substr(0, port_colon);
    // A host without a port means the default port only.
    s.port = port_colon == npos ? std::string_view{} : authority.substr(port_colon + 1);
  } else {
    // Set to empty and not left unset, because unset would turn into "*" and accept addresses that
    // do have a host or port.
    s.hostname = std::string_view{};
    s.port = std::string_view{};
  }

  // The hash is cut off before the search, since a "?" after "#" belongs to the hash: "/a#b?c" has
  // the hash "b?c" and no search.
  if (const std::size_t hash = find_unescaped(rest, "#"); hash != npos) {
    s.hash = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = find_unescaped(rest, "?"); question != npos) {
    // The "?" in "/a*?b" would be a modifier and is refused. In "/a\*?b" the star is escaped, so
    // the path is "/a\*" and the search "b".
    if (question > 0 && rest[question - 1] == '*' && (question < 2 || rest[question - 2] != '\\'))
      return Error("a modifier after \"*\" is not supported");
    s.search = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (!rest.empty() || s.search || s.hash) s.pathname = rest;
  return s;
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::parse(std::string_view text) {
  auto fail = [&](const std::string& why) {
    return Error("invalid URL pattern \"" + std::string(text) + "\": " + why);
  };
  auto split = split_constructor_string(text);
  if (!split) return fail(split.error());

  auto protocol = read_canonical(split->protocol, "scheme", scheme_char);
  if (!protocol) return fail(protocol.error());

  std::vector<std::vector<Part>> parts;
  parts.push_back(std::move(*protocol));
  // Both are taken as written, with no change of case and no check of their characters beyond the
  // pattern syntax.
  for (auto [value, name] : {std::pair{split->username, "user name"}, std::pair{split->password, "password"}}) {
    auto part = read_component(value.value_or("*"), name);
    if (!part) return fail(part.error());
    parts.push_back(std::move(*part));
  }
  auto hostname = read_canonical(split->hostname.value_or("*"), "host", host_char);
  if (!hostname) return fail(hostname.error());
  if (is_web_scheme(to_text(parts[0])) && hostname->empty()) return fail("a web address needs a host");
  parts.push_back(std::move(*hostname));

  auto port = read_canonical(split->port.value_or("*"), "port", digit);
  if (!port) return fail(port.error());
  // A port with a wildcard, such as "80*", is no number and stays a text pattern without a range
  // check.
  if (!port->empty() && std::ranges::none_of(*port, &Part::wildcard)) {
    const std::string number = to_text(*port);
    // The length is tested first, so std::stoul gets at most five digits and cannot overflow.
    if (number.size() > 5 || std::stoul(number) > 65535) return fail("the port is out of range");
    // As in the standard: the scheme's default port is written as no port.
    const std::string canonical = std::to_string(std::stoul(number));
    // Going through a number drops leading zeros. With 443 as the scheme's default, ":0443"
    // becomes "443" and then the empty port, the same as leaving it out.
    port->clear();
    if (canonical != default_port(to_text(parts[0])))
      for (char c : canonical) port->push_back({.literal = c});
  }
  parts.push_back(std::move(*port));

  // The table's rule: an empty path, search or hash, or the path "/",
  // stands for any.
  for (auto [value, name] :
       {std::pair{split->pathname, "path"}, std::pair{split->search, "search"}, std::pair{split->hash, "hash"}}) {
    auto part = read_component(value.value_or("*"), name);
    if (!part) return fail(part.error());
    if (part->empty()) *part = {Part{.wildcard = true}};
    parts.push_back(std::move(*part));
  }
  // Index 5 is the path. Only the bare "/" is widened; "/a" still matches that one path.
  if (is_only(parts[5], "/")) parts[5] = {Part{.wildcard = true}};

  UrlPattern pattern;
  pattern.text_ = std::string(text);
  std::string* texts[] = {&pattern.components_.protocol, &pattern.components_.username, &pattern.components_.password,
                          &pattern.components_.hostname, &pattern.components_.port,     &pattern.components_.pathname,
                          &pattern.components_.search,   &pattern.components_.hash};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    *texts[i] = to_text(parts[i]);
    // Every fixed character is escaped, so the glob always parses.
    pattern.globs_[i] = *Glob::parse(to_glob(parts[i]));
  }
  return pattern;
}

bool UrlPattern::matches(std::string_view address) const {
  const auto url = parse_page_url(address);
  if (!url) return false;
  const std::string* values[] = {&url->scheme, &url->username, &url->password, &url->host,
                                 &url->port,   &url->path,     &url->query,    &url->fragment};
  for (std::size_t i = 0; i < globs_.size(); ++i)
    if (!globs_[i].matches(*values[i])) return false;
  return true;
}

}  // namespace tamblin::permissions
