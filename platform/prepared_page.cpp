#include "platform/prepared_page.hpp"

namespace tamblin::platform {

PreparedPage::Move PreparedPage::on_move(std::string_view target) {
  if (load_ == Load::Used || load_ == Load::Failed) return Move::Navigate;
  if (target != address_) {
    // Somewhere else: the prepared page will never be shown.
    load_ = Load::Failed;
    move_waiting_ = false;
    return Move::Navigate;
  }
  if (load_ == Load::Committed) {
    load_ = Load::Used;
    return Move::Show;
  }
  move_waiting_ = true;
  return Move::Wait;
}

PreparedPage::Move PreparedPage::on_committed() {
  if (load_ != Load::Pending) return Move::Nothing;
  load_ = Load::Committed;
  if (!move_waiting_) return Move::Nothing;
  move_waiting_ = false;
  load_ = Load::Used;
  return Move::Show;
}

PreparedPage::Move PreparedPage::on_failed() {
  // A failure after the commit leaves a document that the move would have
  // shown all the same.
  if (load_ != Load::Pending) return Move::Nothing;
  load_ = Load::Failed;
  if (!move_waiting_) return Move::Nothing;
  move_waiting_ = false;
  return Move::Navigate;
}

}  // namespace tamblin::platform
