// A page loaded ahead of time, hidden, at the address the window's first
// page is expected to move to: its web process starts while the first page
// is still on screen, so the move itself costs no process start.
//
// The first page decides when to move; this only decides how. The prepared
// page is shown in the first page's place when the first page asks for
// exactly its address and the prepared load has committed; while that load
// is still under way the move waits for it; when it failed, or the first
// page goes somewhere else, the move is an ordinary navigation. Either way
// the address is requested once per move.
#pragma once

#include <string>
#include <string_view>

namespace tamblin::platform {

class PreparedPage {
 public:
  enum class Load { Pending, Committed, Failed, Used };
  // What to do with the first page's request to move to an address.
  enum class Move {
    Navigate,  // an ordinary navigation of the first page
    Show,      // show the prepared page in the first page's place
    Wait,      // hold the move until the prepared load settles
    Nothing,   // no move is waiting: nothing to do now
  };

  explicit PreparedPage(std::string address) : address_(std::move(address)) {}

  const std::string& address() const { return address_; }
  Load load() const { return load_; }
  // Whether the hidden page is still worth keeping.
  bool alive() const { return load_ == Load::Pending || load_ == Load::Committed; }

  // The first page asks to move to `target` (its main frame).
  Move on_move(std::string_view target);
  // The prepared load reached its first document, or failed before that.
  // Each returns what to do with a move that was waiting (Nothing when none
  // was).
  Move on_committed();
  Move on_failed();

 private:
  std::string address_;
  Load load_ = Load::Pending;
  bool move_waiting_ = false;
};

}  // namespace tamblin::platform
