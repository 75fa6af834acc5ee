// What a page gets when it asks for the clipboard, notifications, the
// microphone, the camera or the location. The engine's request says nothing
// of the frame that asked, so a request is judged by the main frame's
// committed document (the command channel's rule for its callers), never by
// the address the view is on its way to: while a new main-frame load is
// pending, the old document still runs and may ask, and nothing is granted.
// Pure logic; the backend reads the engine and shows the prompt.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.hpp"
#include "platform/caller.hpp"

namespace tamblin::platform {

enum class DeviceKind { Clipboard, Notifications, Microphone, Camera, Location, Other };

// The kind's name in the stored answers and in log lines.
std::string_view device_kind_name(DeviceKind kind);

enum class DeviceAnswer { Deny, Allow, Ask };

struct DeviceDecision {
  DeviceAnswer answer = DeviceAnswer::Deny;
  // The requesting document's origin, which answers are kept under, and its
  // host, which the prompt names. Empty when denied without a document.
  std::string origin;
  std::string host;

  bool operator==(const DeviceDecision&) const = default;
};

// Whether a committed page may ask at all.
using DeviceRequestRule = std::function<bool(std::string_view page_url)>;
// The user's kept answer for an origin and kind, if any.
using KeptAnswer = std::function<std::optional<bool>(const std::string& origin, std::string_view kind)>;

// Notifications, microphone and camera are asked about once per origin of
// the pages the rule allows; a kept refusal of any kind asked for refuses the
// request. The clipboard, the location and anything else are refused. (A
// script's read of the clipboard comes from any frame of the page, frames of
// other sites included, and the engine neither says which nor keeps those
// frames out; the user's own paste needs no permission.)
DeviceDecision decide_device_request(const std::vector<DeviceKind>& kinds, const DocumentState& document,
                                     const DeviceRequestRule& rule, const KeptAnswer& kept);

// "scheme://host[:port]" of an address in lower case, without user info;
// empty when the address has no host.
std::string page_origin(std::string_view url);

// The host of an address (as page_origin reads it); empty when it has none.
std::string page_host(std::string_view url);

// The prompt's question, naming the host that asks.
Message device_question(std::string_view host, const std::vector<DeviceKind>& kinds);

// How long the prompt takes no answer after it appears: a key or a click
// meant for the page must not answer it.
inline constexpr std::chrono::milliseconds kPromptArmDelay{1000};

}  // namespace tamblin::platform
