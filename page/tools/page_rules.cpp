// Host tool: writes the shell's own tables that page scripts need as a CMake
// file of JavaScript array literals, one variable each, for the page texts'
// @NAME@ placeholders.
//   page_rules <output.cmake>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "menu/menu_table.hpp"
#include "shell/link_schemes.hpp"

namespace {

// ["a", "b"]: each text as a JSON string, which JavaScript reads alike.
template <typename Texts, typename Transform>
std::string array_literal(const Texts& texts, Transform transform) {
  std::string out = "[";
  for (std::string_view text : texts) {
    if (out.size() > 1) out += ", ";
    out += nlohmann::json(std::string(transform(text))).dump();
  }
  return out + "]";
}

std::string variable(std::string_view name, const std::string& value) {
  return "set(" + std::string(name) + " [==[" + value + "]==])\n";
}

std::string_view unchanged(std::string_view text) { return text; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cmake>\n", argv[0]);
    return 2;
  }
  using namespace tamblin;
  std::string text = "# Generated at build time from the shell's tables; do not edit.\n";
  text += variable("TAMBLIN_MENU_ITEM_IDS", array_literal(menu::kOwnItemIds, unchanged));
  text += variable("TAMBLIN_SERVICE_LINK_SCHEMES", array_literal(kServiceLinkPatterns, pattern_protocol));
  text += variable("TAMBLIN_OPENER_DEFAULT_SCHEMES",
                   array_literal(kOpenerDefaultPatterns, pattern_protocol));
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
