#include "platform/find_position.hpp"

namespace tamblin::platform {

void FindPosition::recount(unsigned matches) {
  matches_ = matches;
  if (!matches) current_ = 0;
  else if (current_ == 0) current_ = 1;
  else if (current_ > matches) current_ = matches;
}

void FindPosition::step_forward() {
  if (matches_) current_ = current_ % matches_ + 1;
}

void FindPosition::step_back() {
  if (matches_) current_ = current_ <= 1 ? matches_ : current_ - 1;
}

Message FindPosition::text(bool searched) const {
  if (!searched) return {};
  if (!matches_) return N_("No matches");
  // TRANSLATORS: beside the find bar's entry: "3 of 12", the match shown of all matches.
  return {N_("%s of %s"), {std::to_string(current_), std::to_string(matches_)}};
}

}  // namespace tamblin::platform
