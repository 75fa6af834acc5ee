// What pages ask of the user's devices, decided by the main frame's
// committed document (see platform/device_requests.hpp). Notification,
// microphone and camera requests from pages the policy allows get a native
// prompt the first time; the answer is kept in the data folder (see
// permission_answers.hpp) and given again without asking. Every other
// request (a script's clipboard read among them), and every request from any
// other page or while a new page is loading, is denied.
#pragma once
#include <webkit/webkit.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/caller.hpp"
#include "platform/device_requests.hpp"
#include "platform/permission_answers.hpp"
#include "platform/rate_limited_line.hpp"

namespace tamblin::platform::gtk {

class PermissionPrompter {
 public:
  PermissionPrompter(std::filesystem::path file, DeviceRequestPolicy policy)
      : store_(std::move(file)), policy_(std::move(policy)) {}
  // A web view's "permission-request", from the page whose main frame's
  // document is `document`; always handled.
  void on_request(WebKitWebView* view, WebKitPermissionRequest* request, const DocumentState& document);

 private:
  void ask(WebKitWebView* view, WebKitPermissionRequest* request, const DeviceDecision& decision,
           std::vector<DeviceKind> kinds);

  PermissionAnswers store_;
  DeviceRequestPolicy policy_;
  RateLimitedLine refused_line_{"tamblin: refused a page's request", std::chrono::seconds(1)};
};

}  // namespace tamblin::platform::gtk
