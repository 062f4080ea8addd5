/*
 * Keeps two fixed stacks: values, which the parser pushes and the callbacks pop in reverse, and
 * contexts, one for each open object. Both copy the texts they are given. A pop only lowers a
 * count, so a popped text stays readable until a later push reuses its entry; the callbacks rely
 * on this when they pop several values before using the first.
 */
#include "zeld/semantics.h"

#include "base/assert.h"
#include "base/text.h"
#include "kernel/console.h"

namespace zor {
namespace {

// Nothing else runs while the console prints, so no file may make it print without end.
constexpr size_t kMaxRefusalReports = 32;

const char* TextOf(const token_t* token) { return token != nullptr ? token->text : nullptr; }

}  // namespace

void Semantics::Reset() {
  // The quiet flag, the token table and last_call_ outlive a Reset.
  open_contexts_ = 0;
  refused_contexts_ = 0;
  refusals_reported_ = 0;
  value_count_ = 0;
}

void Semantics::pushToken(const token_t* token) {
  // A full stack drops the token silently. A call with its name and 31 arguments just fits.
  if (value_count_ == kMaxValues) return;
  Value& value = values_[value_count_++];
  CopyText(value.text, token->text);
  // Points at the entry's own copy, so the caller's token and text may go away after the push.
  value.token = {token->kind, value.text};
}

const token_t* Semantics::popValueToken() {
  return value_count_ > 0 ? &values_[--value_count_].token : nullptr;
}

const char* Semantics::popValue() { return TextOf(popValueToken()); }

void Semantics::OnObjectHeader() {
  const token_t* argument = popValueToken();
  // Precedes ObjectBegin, so that the reader finds the new object in CurrentContext.
  contextPush(popValue(), argument);
  ObjectBegin();
}

void Semantics::OnObjectEnd() {
  // Runs before the pop, while the closing object's context is still open.
  ObjectEnd();
  contextPop();
}

void Semantics::OnAssignEnd() {
  const token_t* value = popValueToken();
  const token_t* op = popValueToken();
  Assign(popValueToken(), op, value);
}

void Semantics::OnCmdEnd() {
  const token_t* argument = popValueToken();
  popValue();  // The command's name.
  Command(argument);
}

void Semantics::OnCallStart() { call_start_ = value_count_; }

void Semantics::OnCallEnd() {
  const size_t count = value_count_ > call_start_ ? value_count_ - call_start_ : 0;
  // Fills from the back, as the last argument is on top. For f(a, b) the start is 1 and the height
  // 3: b goes to place 1, a to place 0, and the next pop gives f.
  for (size_t i = count; i > 0; --i) call_arguments_[i - 1] = popValue();
  last_call_ = {popValue(), std::span(call_arguments_).first(count)};
}

void Semantics::Assign(const token_t* key, const token_t* op, const token_t* value) {
  DataItem(TextOf(key), TextOf(op), TextOf(value));
}

void Semantics::Command(const token_t* token) { CommandText(TextOf(token)); }

const context_t* Semantics::CurrentContext() const {
  return open_contexts_ > 0 ? &contexts_[open_contexts_ - 1] : nullptr;
}

const context_t* Semantics::FindContext(bool (*test)(const context_t&)) const {
  for (size_t i = open_contexts_; i > 0; --i) {
    if (test(contexts_[i - 1])) return &contexts_[i - 1];
  }
  return nullptr;
}

void Semantics::SetContextUser(uint32_t user) {
  if (open_contexts_ > 0) contexts_[open_contexts_ - 1].user = user;
}

void Semantics::contextPush(const char* name, const token_t* argument) {
  if (open_contexts_ == kMaxContexts) {
    // Refusals met while quiet do not use up the allowance of reports.
    if (!quiet_ && refusals_reported_++ < kMaxRefusalReports) {
      printf("%s: Semantic error. Too many embedded contexts (%u)\n", __func__,
             static_cast<unsigned>(open_contexts_));
    }
    // Counted so that closing braces pair up: with six objects open and two refused, the first two
    // pops only lower this count and the third closes the sixth object.
    ++refused_contexts_;
    return;
  }
  context_t& context = contexts_[open_contexts_++];
  CopyText(context.name, name != nullptr ? name : "");
  CopyText(context.argument, argument != nullptr ? argument->text : "");
  context.argument_token = {argument != nullptr ? argument->kind : TokenKind::kNone,
                            context.argument};
  context.user = 0;
}

const context_t* Semantics::contextPop() {
  if (refused_contexts_ > 0) {
    --refused_contexts_;
    return nullptr;
  }
  return open_contexts_ > 0 ? &contexts_[--open_contexts_] : nullptr;
}

int Semantics::addToken(token_t* token) {
  constexpr int kNoToken = -1;
  constexpr int kNoTable = -2;
  if (token == nullptr) return kNoToken;
  if (token_table_.empty()) return kNoTable;
  // Takes the first free slot without comparing names, so of two tokens with equal text findToken
  // returns the one added first.
  const int hashidx = Probe(token->text, false);
  ZOR_ASSERT(hashidx != -1);
  // Stores the pointer itself: the token and its text must stay in place, unchanged, while the
  // table is in use.
  token_table_[static_cast<size_t>(hashidx)] = token;
  return 0;
}

token_t* Semantics::findToken(const char* name) const {
  const int slot = name != nullptr ? Probe(name, true) : -1;
  // A failed search that ends at a free slot returns that slot's null.
  return slot != -1 ? token_table_[static_cast<size_t>(slot)] : nullptr;
}

int Semantics::Probe(std::string_view name, bool match) const {
  size_t hash = 0;
  // Texts with the same letters collide: "ab" and "ba" both sum to 195, slot 3 of 8, and the
  // second one added moves on to slot 4 if that is free.
  for (const char c : name) hash += static_cast<uint8_t>(c);
  // An empty table skips the loop, and with it the division by zero.
  for (size_t step = 0; step < token_table_.size(); ++step) {
    const size_t slot = (hash + step) % token_table_.size();
    const token_t* token = token_table_[slot];
    if (token == nullptr || (match && name == token->text)) return static_cast<int>(slot);
  }
  return -1;
}

}  // namespace zor
