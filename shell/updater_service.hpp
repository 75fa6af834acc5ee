// The updater as a platform service: it reads and checks its settings when
// the application is built, and keeps them for the update commands.
#pragma once
#include <optional>

#include "platform/app.hpp"
#include "updater/settings.hpp"

namespace tamblin {

class UpdaterService final : public platform::Service {
 public:
  std::string_view name() const override { return "updater"; }
  std::expected<void, std::string> initialize(const nlohmann::json& settings) override;
  bool handle(platform::AppHandle&, const platform::CommandRequest&, std::string_view, const nlohmann::json&,
              const platform::Responder&) override {
    return false;
  }

  // Present once the application has been built.
  const updater::UpdaterSettings& settings() const { return *settings_; }

 private:
  std::optional<updater::UpdaterSettings> settings_;
};

}  // namespace tamblin
