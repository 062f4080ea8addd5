// The ZELD parser. It knows the grammar and nothing of what a file means: it reports each
// construct to a Semantics object and prints syntax errors on the console.
#pragma once

#include <span>

#include "zeld/lexer.h"
#include "zeld/semantics.h"
#include "zeld/stream_buf.h"

namespace zor {

class Parser {
 public:
  // Results of parse.
  static constexpr int kOk = 0;
  static constexpr int kError = -1;   // A syntax error, or the stream could not be read to its end.
  static constexpr int kNotOpen = 1;  // No callback was made.

  // Objects nested deeper are a syntax error, which bounds the parser's use of the stack.
  static constexpr int kMaxNesting = 32;

  void Init(EStreamBuf* sb, Semantics* semantics);
  // Parses the whole stream; needs Init. `arguments` are what $1, $2 ... stand for.
  int parse(std::span<const char* const> arguments = {});

 private:
  void initLexer();
  token_t nextToken() { return lexer_.Next(); }
  void advance() { token_ = nextToken(); }
  void expect(TokenKind kind);
  static const char* tokenName(TokenKind kind) { return Lexer::KindName(kind); }

  void parseStatements();
  void parseObject();
  void parseCommand();
  void parseIdentStatement();
  void parseArgList();
  void parseValue();
  void ParseStatement();
  void ParseOptionalArgument();
  void ParseScriptArgument();
  void ExpectEndOfFile();

  bool At(TokenKind kind) const { return token_.kind == kind; }
  bool AtStatement() const;
  void Push() { semantics_->pushToken(&token_); }
  void PushAndAdvance();
  [[gnu::format(printf, 2, 3)]] void Report(const char* format, ...) const;
  void SyntaxError(TokenKind expected);
  // Whether an error has ended the parse; says so on the console if it has.
  bool Halting() const;

  EStreamBuf* sb_ = nullptr;
  Semantics* semantics_ = nullptr;
  Lexer lexer_;
  token_t token_{TokenKind::kNone, ""};
  std::span<const char* const> arguments_;
  int nesting_ = 0;
  bool halted_ = false;
};

}  // namespace zor
