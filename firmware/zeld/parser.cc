/*
 * Reads the grammar by recursive descent with one token of lookahead, token_. Each rule pushes the
 * tokens that matter onto the value stack of Semantics and then calls the callback that pops them,
 * so the number and order of pushes must match what that callback takes. A syntax error sets
 * halted_, and the rules return through their callers instead of jumping out; some callbacks still
 * come on the way.
 */
#include "zeld/parser.h"

#include "base/assert.h"
#include "base/text.h"
#include "kernel/console.h"

// After a syntax error the rules wind down without resynchronising. Where each of them looks at
// the halt flag decides how many "Parser halting." lines the console shows.

namespace zor {

using enum TokenKind;

void Parser::Init(EStreamBuf* sb, Semantics* semantics) {
  sb_ = sb;
  semantics_ = semantics;
}

int Parser::parse(std::span<const char* const> arguments) {
  ZOR_ASSERT(sb_ && "parser not inited");
  ZOR_ASSERT(semantics_ && "parser not inited");
  if (!sb_->is_open()) {
    Report("stream is not good\n");
    return kNotOpen;
  }
  semantics_->Reset();
  semantics_->OnParseStart();
  // Comes after OnParseStart, so a reader that calls set_quiet there also quiets the lexer.
  initLexer();
  arguments_ = arguments;
  nesting_ = 0;
  halted_ = false;

  advance();
  parseStatements();
  if (!halted_) ExpectEndOfFile();

  const int result = halted_ ? kError : kOk;
  semantics_->OnParseEnd(result);
  return result;
}

void Parser::initLexer() { lexer_.Start(*sb_, semantics_->quiet()); }

void Parser::Report(const char* format, ...) const {
  if (semantics_->quiet()) return;
  va_list arguments;
  va_start(arguments, format);
  zor::vprintf(format, arguments);
  va_end(arguments);
}

// An unexpected character ends a file properly, since stored files may end in padding. The other
// early stops mean that part of the file is lost.
void Parser::ExpectEndOfFile() {
  expect(kEndOfFile);
  const bool too_long = lexer_.stop() == Lexer::Stop::kTokenTooLong;
  if (too_long || lexer_.stop() == Lexer::Stop::kReadError) {
    Report("Line %d: %s\n", lexer_.line(), too_long ? "Token too long" : "Read error");
    halted_ = true;
  }
}

void Parser::expect(TokenKind kind) {
  if (At(kind)) {
    // Does not look at halted_: after an error, tokens that fit are still consumed and others
    // print further syntax errors.
    advance();
  } else {
    SyntaxError(kind);
  }
}

void Parser::SyntaxError(TokenKind expected) {
  Report("Line %d: Syntax error (%s) expecting '%s' \n", lexer_.line(), token_.text,
         tokenName(expected));
  halted_ = true;
}

bool Parser::Halting() const {
  if (halted_) Report("Parser halting.\n");
  return halted_;
}

void Parser::PushAndAdvance() {
  Push();
  advance();
}

bool Parser::AtStatement() const { return At(kObject) || At(kCmd) || At(kIdentifier); }

void Parser::parseStatements() {
  while (!Halting() && AtStatement()) {
    ParseStatement();
    // Tested before Halting, so an error in the first statement of a pair adds no halting line
    // here if no statement follows. If one does follow, Halting prints here and again in the loop
    // condition: two lines.
    if (!AtStatement()) return;
    if (!Halting()) ParseStatement();
  }
}

void Parser::ParseStatement() {
  if (At(kObject)) {
    parseObject();
  } else if (At(kCmd)) {
    parseCommand();
  } else {
    parseIdentStatement();
  }
}

void Parser::parseObject() {
  // Returns before anything is pushed or opened, so this object gets neither OnObjectHeader nor
  // OnObjectEnd.
  if (nesting_ == kMaxNesting) return SyntaxError(kCloseBrace);
  advance();
  // The name must be pushed before expect, which moves token_ past it.
  Push();
  expect(kIdentifier);
  expect(kOpenParen);
  if (!Halting()) {
    ParseOptionalArgument();
    semantics_->OnObjectHeader();
  }
  expect(kCloseParen);
  expect(kOpenBrace);
  ++nesting_;
  parseStatements();
  --nesting_;
  expect(kCloseBrace);
  // Called after a syntax error too, even when OnObjectHeader was skipped above.
  semantics_->OnObjectEnd();
}

void Parser::parseCommand() {
  advance();
  Push();
  expect(kIdentifier);
  if (Halting()) return;
  expect(kOpenParen);
  if (Halting()) return;
  ParseOptionalArgument();
  expect(kCloseParen);
  semantics_->OnCmdEnd();
}

void Parser::ParseOptionalArgument() {
  if (At(kNumber) || At(kString)) return PushAndAdvance();
  // OnObjectHeader and OnCmdEnd pop an argument and then a name, so a missing argument needs an
  // entry of its own. For "()" it is an empty text with the kind of the closing parenthesis.
  const token_t empty = {token_.kind, ""};
  semantics_->pushToken(&empty);
}

void Parser::parseIdentStatement() {
  PushAndAdvance();
  if (At(kEquals)) {
    PushAndAdvance();
    parseValue();
    semantics_->OnAssignEnd();
  } else if (At(kOpenParen)) {
    // The name is on the stack by now and the arguments are not, so the height recorded here
    // separates the two.
    semantics_->OnCallStart();
    advance();
    parseArgList();
    expect(kCloseParen);
    semantics_->OnCallEnd();
  } else {
    SyntaxError(kUnknown);
  }
}

// One argument too many is left for the caller, who expects ")" in its place.
void Parser::parseArgList() {
  // The test for ")" on each turn admits both "f()" and a trailing comma, as in "f(a,)".
  for (size_t count = 0; count < Semantics::kMaxCallArguments && !At(kCloseParen); ++count) {
    parseValue();
    if (!At(kComma)) return;
    advance();
  }
}

void Parser::parseValue() {
  if (Halting()) return;
  switch (token_.kind) {
    case kIdentifier:
    case kNumber:
    case kString:
    case kHexNumber:
    case kGlobalVariable:
      return PushAndAdvance();
    case kScriptArgument:
      return ParseScriptArgument();
    default:
      // The rejected token is pushed all the same, so OnAssignEnd, which still follows, finds
      // three entries.
      Push();
      SyntaxError(kUnknown);
  }
}

void Parser::ParseScriptArgument() {
  if (token_.text[0] == '\0') return SyntaxError(kScriptArgument);
  // $1 gives index 0. A number of 0 wraps to 4294967295 and, like one beyond the list, yields an
  // empty string.
  const uint32_t index = LeadingUnsigned(token_.text) - 1;
  const token_t argument = {kString, index < arguments_.size() ? arguments_[index] : ""};
  semantics_->pushToken(&argument);
  advance();
}

}  // namespace zor
