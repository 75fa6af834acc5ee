// What pages ask of the user's devices. Notification, microphone and camera
// requests from pages the policy allows get a native prompt the first time;
// the answer is kept in the data folder (see permission_answers.hpp) and
// given again without asking.
// Clipboard reads of those pages are allowed; every other request, and every
// request from any other page, is denied.
#pragma once
#include <webkit/webkit.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/permission_answers.hpp"

namespace tamblin::platform::gtk {

class PermissionPrompter {
 public:
  PermissionPrompter(std::filesystem::path file, DeviceRequestPolicy policy)
      : store_(std::move(file)), policy_(std::move(policy)) {}
  // The web view's "permission-request" handler; always handles it.
  static gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);

 private:
  void ask(WebKitWebView* view, WebKitPermissionRequest* request, const std::string& origin,
           std::vector<std::string> kinds);

  PermissionAnswers store_;
  DeviceRequestPolicy policy_;
};

}  // namespace tamblin::platform::gtk
