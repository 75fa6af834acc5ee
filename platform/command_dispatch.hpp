// Commands as pages post them through the command bridge: which kind of
// document sent one, whether it may, and who answers it. A backend hands every
// message it receives to one dispatcher and supplies only the means to answer
// the message's reply or to leave it pending.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/app.hpp"
#include "platform/caller.hpp"
#include "platform/invoke_key.hpp"
#include "platform/rate_limited_line.hpp"

namespace tamblin::platform {

// The web view a message arrived in, as the backend tracks it.
struct MessageSource {
  std::string_view window;
  std::string_view webview;
  const DocumentState& document;
};

// What became of a received message.
enum class Receipt {
  Dispatched,      // answered through its responder, now or later
  HoldUnanswered,  // it carried no key of this launch: the backend keeps its
                   // reply pending, so the sender learns nothing
};

class CommandDispatcher {
 public:
  using WriteLine = std::function<void(const std::string& line)>;
  // Keeps references to all four; they must outlive the dispatcher.
  CommandDispatcher(AppHandle& app, const AppSpec& spec, const AccessCheck& access, const InvokeKeys& keys,
                    WriteLine diagnostics = write_to_standard_error);

  // One posted message, as JSON text. `answer` makes the responder for the
  // message's reply; it is called at most once, and only when the message
  // carries one of the keys.
  [[nodiscard]] Receipt receive(std::string_view message_json, const MessageSource& source,
                                const std::function<Responder()>& answer);

  static void write_to_standard_error(const std::string& line);

 private:
  void dispatch(const CommandRequest& request, const Responder& respond) const;
  std::optional<Sender> sender_of(const nlohmann::json& message) const;

  AppHandle& app_;
  const AppSpec& spec_;
  const AccessCheck& access_;
  const InvokeKeys& keys_;
  WriteLine diagnostics_;
  // Only a subverted web process can post wrong keys, and as fast as it likes.
  RateLimitedLine dropped_;
};

}  // namespace tamblin::platform
