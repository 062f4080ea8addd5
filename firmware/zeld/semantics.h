// The receiving end of the ZELD parser. It stacks the tokens and the open objects and turns each
// finished construct into a plain callback. A configuration reader derives from it and overrides
// ObjectBegin, ObjectEnd and DataItem.
//
// Texts handed to a callback last only until it returns: a reader copies what it keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zeld/token.h"

namespace zor {

// One open object: `object name(argument) { ... }`.
struct context_t {
  char argument[256];  // Empty if the object has none.
  char name[256];
  token_t argument_token;
  uint32_t user;  // Free for the reader; 0 when the object opens.
};

// A row of a table that gives names a meaning.
template <typename Value>
struct NamedValue {
  Value value;
  std::string_view name;
};

class Semantics {
 public:
  static constexpr size_t kMaxContexts = 6;
  static constexpr size_t kMaxValues = 32;
  static constexpr size_t kMaxCallArguments = kMaxValues - 1;  // The name takes one entry.

  struct Call {
    const char* name = nullptr;
    std::span<const char* const> arguments;
  };

  Semantics(const Semantics&) = delete;
  Semantics& operator=(const Semantics&) = delete;

  // What the parser calls, in the order of the file. An override of Reset must call this one.
  virtual void Reset();
  virtual void OnParseStart() {}
  virtual void pushToken(const token_t* token);
  virtual void OnObjectHeader();
  virtual void OnObjectEnd();
  virtual void OnAssignEnd();
  virtual void OnCmdEnd();
  virtual void OnCallStart();
  virtual void OnCallEnd();
  virtual void OnParseEnd(int /*error*/) {}

  // While it is set, what is wrong with a file is not reported on the console.
  void set_quiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }

  // The innermost open object; null outside any.
  const context_t* CurrentContext() const;
  // The innermost open object that `test` accepts, or null.
  const context_t* FindContext(bool (*test)(const context_t&)) const;
  void SetContextUser(uint32_t user);
  // Opens an object. Beyond kMaxContexts it prints a message, and the object and what it holds
  // count as part of the innermost one that is open.
  void contextPush(const char* name, const token_t* argument);
  // Closes what the last contextPush opened and returns it; null if that is nothing.
  const context_t* contextPop();

  // Pop the value stack; null when it is empty.
  virtual const char* popValue();
  const token_t* popValueToken();

  // The most recent call statement. Its texts last until the next token is pushed.
  const Call& last_call() const { return last_call_; }

  // The value of the first row called `name`, else `missing`. A null name is in no row.
  template <typename Value, size_t N>
  static Value LookupName(const char* name, const NamedValue<Value> (&table)[N],
                          Value missing = static_cast<Value>(-1)) {
    if (name == nullptr) return missing;
    const std::string_view wanted = name;
    for (const auto& row : table) {
      if (row.name == wanted) return row.value;
    }
    return missing;
  }

  // An optional hash table of tokens by text, in null-filled slots that the caller owns.
  void SetTokenTable(std::span<token_t*> slots) { token_table_ = slots; }
  // Returns 0, -1 for a null token or -2 without a table. The table must have a free slot.
  int addToken(token_t* token);
  token_t* findToken(const char* name) const;

 protected:
  constexpr Semantics() = default;
  ~Semantics() = default;

  // An object has opened, or is about to close. After a syntax error ObjectEnd may come without
  // ObjectBegin, and CurrentContext may be null.
  virtual void ObjectBegin() {}
  virtual void ObjectEnd() {}
  // `key = value`. After a syntax error any of the three may be null.
  virtual void DataItem(const char* /*key*/, const char* /*op*/, const char* /*value*/) {}
  virtual void Assign(const token_t* key, const token_t* op, const token_t* value);
  // `cmd name(argument)`: receives the argument.
  virtual void CommandText(const char*) {}
  virtual void Command(const token_t* token);

 private:
  struct Value {
    token_t token;
    char text[256];
  };

  // The first slot on `name`'s search path that is free or, if `match` is set, holds that name.
  int Probe(std::string_view name, bool match) const;

  bool quiet_ = false;

  std::array<context_t, kMaxContexts> contexts_{};
  size_t open_contexts_ = 0;
  size_t refused_contexts_ = 0;  // Open in the file, but beyond kMaxContexts.
  size_t refusals_reported_ = 0;

  std::array<Value, kMaxValues> values_{};
  size_t value_count_ = 0;

  size_t call_start_ = 0;
  std::array<const char*, kMaxValues> call_arguments_{};
  Call last_call_;

  std::span<token_t*> token_table_;
};

}  // namespace zor
