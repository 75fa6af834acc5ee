#pragma once
#include <string>

namespace tamblin::platform {

// Started is reported when the navigation is committed, so scripts evaluated
// from it reach the new document. Failed reports a main-frame load that could
// not complete (url: the address that failed); no error page replaces the
// document on screen, which stays as it was.
struct PageLoadEvent {
  enum class Kind { Started, Finished, Failed };
  Kind kind;
  std::string url;
};

}  // namespace tamblin::platform
