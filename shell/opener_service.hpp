// The opener service: hands addresses to the system's default application,
// within the scope the permission table grants the calling page.
#pragma once
#include "platform/app.hpp"

namespace tamblin {

class OpenerService final : public platform::Service {
 public:
  explicit OpenerService(bool intercept_link_clicks) : intercept_link_clicks_(intercept_link_clicks) {}
  std::string_view name() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override;
  bool handle(platform::AppHandle& app, const platform::CommandRequest& request, std::string_view command,
              const nlohmann::json& scope, const platform::Responder& respond) override;

 private:
  bool intercept_link_clicks_;
};

}  // namespace tamblin
