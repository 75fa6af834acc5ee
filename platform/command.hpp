// Commands that pages invoke in the shell, and how they are answered.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace tamblin::platform {

struct CommandRequest {
  std::string name;        // "tamblin_restart", "plugin:opener|open_url", ...
  nlohmann::json args;     // always an object
  std::string window;      // label of the calling window
  std::string webview;     // label of the calling web view
  std::string url;         // committed address of the calling document
};

// Answers one command exactly once, from any thread; later answers are
// ignored. Copies share the same promise.
class Responder {
 public:
  using Deliver = std::function<void(bool ok, nlohmann::json value)>;
  explicit Responder(Deliver deliver);
  void resolve(nlohmann::json value) const;
  void reject(std::string message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What the permission table says about one request.
struct AccessDecision {
  bool allowed = false;
  // Combined scope of the matching entries, handed to the service.
  nlohmann::json scope;
};
using AccessCheck = std::function<AccessDecision(const CommandRequest&)>;

}  // namespace tamblin::platform
