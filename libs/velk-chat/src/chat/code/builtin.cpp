/*
 * Builds the grammar set from the embedded tables and gives access to the embedded notices text.
 */
#include "chat/code/embedded.hpp"
#include "velk/chat/code/grammar.hpp"

namespace velk::chat::code {

const GrammarSet& builtin_grammars() {
  // Built once, on the first call, and not freed, so syntaxes taken from it stay valid during
  // static destruction.
  static const GrammarSet* set = [] {
    auto* s = new GrammarSet;
    for (std::size_t i = 0; i < detail::EMBEDDED_GRAMMAR_COUNT; ++i) {
      const auto& g = detail::EMBEDDED_GRAMMARS[i];
      GrammarInfo info{g.scope, g.name, g.display_name, {}};
      for (std::size_t e = 0; e < g.extension_count; ++e) info.extensions.emplace_back(g.extensions[e]);
      s->add(std::move(info), std::string_view(g.json, g.json_size));
    }
    return s;
  }();
  return *set;
}

std::string_view data_notices() { return {detail::DATA_NOTICES, detail::DATA_NOTICES_SIZE}; }

}  // namespace velk::chat::code
