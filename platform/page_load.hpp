#pragma once
#include <string>

namespace tamblin::platform {

// Started is reported when the navigation is committed, so scripts evaluated
// from it reach the new document.
struct PageLoadEvent {
  enum class Kind { Started, Finished };
  Kind kind;
  std::string url;
};

}  // namespace tamblin::platform
