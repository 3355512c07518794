// A TextMate grammar tokenizer on Oniguruma, following the semantics the
// grammars are written for: a stack of begin/end and begin/while rules, the
// earliest match over a rule's patterns (the earlier pattern on a tie),
// captures with their own patterns, back-references in end and while, and
// the \A and \G anchors. Injections are not supported.
//
// raw_grammar reads the JSON, rewrite mends patterns Oniguruma refuses,
// scanner holds the regex sets, registry compiles rules and includes, and
// tokenizer walks the lines; this file is the public surface.

#include <algorithm>

#include "chat/code/hooks.hpp"
#include "chat/code/registry.hpp"
#include "chat/code/tokenizer.hpp"
#include "chat/rich/text.hpp"
#include "velk/chat/code/grammar.hpp"
#include "velk/proto/unicode.hpp"

namespace velk::chat::code {

using detail::Entry;
using detail::Registry;
using proto::Result;
using proto::unicode::eq_ignore_ascii_case;

struct Syntax::Impl {
  Entry* entry;
  const GrammarSet::Impl* set;
};

Syntax::Syntax(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Syntax::~Syntax() = default;

const GrammarInfo& Syntax::info() const { return impl_->entry->info; }

Result<std::vector<CodeLine>> Syntax::highlight(std::string_view code) const {
  Entry& e = *impl_->entry;
  if (code.size() > MAX_HIGHLIGHT_BYTES) return proto::fail("the code block is too large to highlight");
  if (static_cast<std::size_t>(std::count(code.begin(), code.end(), '\n')) > MAX_HIGHLIGHT_LINES)
    return proto::fail("the code block has too many lines to highlight");
  std::call_once(e.compiled_once, [&] {
    const detail::RawGrammar* raw = e.parsed();
    if (!raw) {
      e.root_rule = std::unexpected(e.raw.error());
      return;
    }
    e.registry = std::make_unique<Registry>(*impl_->set, *raw);
    e.root_rule = e.registry->root();
  });
  if (!e.root_rule) return std::unexpected(e.root_rule.error());
  // Oniguruma reads UTF-8 by its lead bytes: hand it valid text only.
  std::string valid;
  if (!text::is_clean(code)) {
    valid = text::sanitized(code);
    code = valid;
  }
  std::lock_guard lock(e.tokenize);
  return detail::tokenize_block(*e.registry, *e.root_rule, code);
}

GrammarSet::GrammarSet() : impl_(std::make_unique<Impl>()) {}
GrammarSet::~GrammarSet() = default;

void GrammarSet::add(GrammarInfo info, std::string_view json) {
  auto entry = std::make_unique<Entry>();
  entry->info = std::move(info);
  entry->json = json;
  entry->syntax.reset(new Syntax(std::make_unique<Syntax::Impl>(Syntax::Impl{entry.get(), impl_.get()})));
  impl_->by_scope.emplace(entry->info.scope, entry.get());
  impl_->entries.push_back(std::move(entry));
}

const Syntax* GrammarSet::find_by_token(std::string_view token) const {
  if (token.empty()) return nullptr;
  for (const auto& e : impl_->entries) {
    if (eq_ignore_ascii_case(e->info.name, token) || eq_ignore_ascii_case(e->info.display_name, token)) return e->syntax.get();
  }
  return find_by_extension(token);
}

const Syntax* GrammarSet::find_by_extension(std::string_view extension) const {
  if (extension.empty()) return nullptr;
  for (const auto& e : impl_->entries) {
    for (const auto& x : e->info.extensions)
      if (eq_ignore_ascii_case(x, extension)) return e->syntax.get();
  }
  return nullptr;
}

const Syntax* GrammarSet::find_by_scope(std::string_view scope) const {
  auto it = impl_->by_scope.find(std::string(scope));
  return it == impl_->by_scope.end() ? nullptr : it->second->syntax.get();
}

std::vector<const Syntax*> GrammarSet::syntaxes() const {
  std::vector<const Syntax*> out;
  for (const auto& e : impl_->entries) out.push_back(e->syntax.get());
  return out;
}

std::size_t build_all_scanners() {
  std::size_t built = 0;
  for (const Syntax* syntax : builtin_grammars().syntaxes()) {
    (void)syntax->highlight("x\n");
    Entry& e = *syntax->impl_->entry;
    std::lock_guard lock(e.tokenize);
    if (e.registry && e.root_rule) built += e.registry->build_scanners();
  }
  return built;
}

}  // namespace velk::chat::code
