// Where the find bar stands among a page's matches, and how it says so. The
// engine reports how many matches there are, not which one is selected: the
// bar counts its own steps, wrapping as the engine does.
#pragma once
#include <string>

#include "base/message.hpp"

namespace tamblin::platform {

class FindPosition {
 public:
  // A new search: the engine selects the first match it finds.
  void restart(unsigned matches) {
    matches_ = matches;
    current_ = matches ? 1 : 0;
  }
  // The count came in later than the first match (or changed).
  void recount(unsigned matches);
  void step_forward();
  void step_back();

  unsigned current() const { return current_; }
  unsigned matches() const { return matches_; }
  // "3 of 12", "No matches", or nothing before a search.
  Message text(bool searched) const;

 private:
  unsigned matches_ = 0;
  unsigned current_ = 0;  // 1-based; 0 when there is no match
};

}  // namespace tamblin::platform
