/*
 * Decides whether a device request is denied, allowed or put to the user, and words the question.
 * decide_device_request() starts from a denial and returns it at the first check that fails. It
 * looks up kept answers under the origin page_origin() makes of the committed address, and
 * host_of() takes the host to display from that same origin. No state is shared: the page rule and
 * the kept answers come in as callables.
 */
#include "platform/device_requests.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace tamblin::platform {

std::string_view device_kind_name(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Clipboard: return "clipboard";
    case DeviceKind::Notifications: return "notifications";
    case DeviceKind::Microphone: return "microphone";
    case DeviceKind::Camera: return "camera";
    case DeviceKind::Location: return "location";
    case DeviceKind::Other: break;
  }
  return "other";
}

std::string page_origin(std::string_view url) {
  std::string_view origin = origin_part(url);
  auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view authority = origin.substr(scheme_end + 3);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty() || authority.front() == ':') return {};
  return ascii_lowered(origin.substr(0, scheme_end)) + "://" + ascii_lowered(authority);
}

namespace {

std::string host_of(std::string_view origin) {
  std::string_view authority = origin.substr(origin.find("://") + 3);
  // An IPv6 literal keeps its brackets and colons.
  if (authority.starts_with('[')) return std::string(authority.substr(0, authority.find(']') + 1));
  return std::string(authority.substr(0, authority.find(':')));
}

bool asked_once(DeviceKind kind) {
  return kind == DeviceKind::Notifications || kind == DeviceKind::Microphone || kind == DeviceKind::Camera;
}

}  // namespace

std::string page_host(std::string_view url) {
  std::string origin = page_origin(url);
  return origin.empty() ? std::string() : host_of(origin);
}

DeviceDecision decide_device_request(const std::vector<DeviceKind>& kinds, const DocumentState& document,
                                     const DeviceRequestRule& rule, const KeptAnswer& kept) {
  DeviceDecision decision;
  if (document.load_pending || document.committed_url.empty() || kinds.empty()) return decision;
  // Origin and host are filled in before the remaining checks, so a denial by the rule or by a
  // kept refusal still carries them.
  decision.origin = page_origin(document.committed_url);
  if (decision.origin.empty()) return decision;
  decision.host = host_of(decision.origin);
  if (!rule || !rule(document.committed_url)) return decision;
  // One kind outside asked_once() denies the whole request: microphone together with location is
  // refused without a look at the kept answers.
  if (!std::ranges::all_of(kinds, asked_once)) return decision;
  // Allow needs a kept yes for each kind. Microphone allowed and camera unanswered gives Ask; a
  // kept no for either gives Deny.
  bool all_allowed = true;
  for (DeviceKind kind : kinds) {
    std::optional<bool> answer = kept ? kept(decision.origin, device_kind_name(kind)) : std::nullopt;
    if (answer == false) return decision;
    all_allowed = all_allowed && answer == true;
  }
  decision.answer = all_allowed ? DeviceAnswer::Allow : DeviceAnswer::Ask;
  return decision;
}

Message device_question(std::string_view host, const std::vector<DeviceKind>& kinds) {
  std::vector<std::string> who{std::string(host)};
  if (kinds.size() == 2) return {N_("%s wants to use your microphone and camera."), who};
  if (kinds.size() == 1) {
    switch (kinds[0]) {
      case DeviceKind::Notifications: return {N_("%s wants to show notifications."), who};
      case DeviceKind::Microphone: return {N_("%s wants to use your microphone."), who};
      case DeviceKind::Camera: return {N_("%s wants to use your camera."), who};
      case DeviceKind::Location: return {N_("%s wants to use your location."), who};
      case DeviceKind::Clipboard: return {N_("%s wants to use your clipboard."), who};
      case DeviceKind::Other: break;
    }
  }
  return {N_("%s wants to use your devices."), who};
}

}  // namespace tamblin::platform
