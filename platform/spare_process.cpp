#include "platform/spare_process.hpp"

#include <string>

#include "base/ascii.hpp"

namespace tamblin::platform {

SpareProcessChoice choose_spare_process(const SpareProcessInputs& inputs) {
  if (inputs.override_value && ascii_lowered(*inputs.override_value) == "keep")
    return {false, "asked to keep it"};
  std::string engine = std::to_string(inputs.engine_major) + "." + std::to_string(inputs.engine_minor);
  if (inputs.engine_sandbox_off) return {false, "the engine's sandbox is off, so WebKit " + engine + " may use it"};
  bool known = inputs.engine_major < kSpareUnusedThroughMajor ||
               (inputs.engine_major == kSpareUnusedThroughMajor && inputs.engine_minor <= kSpareUnusedThroughMinor);
  if (!known) return {false, "WebKit " + engine + " is newer than the series known to leave it unused"};
  return {true, "WebKit " + engine + " never puts a page in it under its sandbox"};
}

bool engine_sandbox_off(const char* disable_sandbox_value) {
  return disable_sandbox_value && std::string_view(disable_sandbox_value) != "0";
}

}  // namespace tamblin::platform
