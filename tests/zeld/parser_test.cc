/*
 * Feeds script text to the parser and compares its result code, its callbacks and its console
 * output with what is expected. Recorder flattens the callbacks into one string, and Parse bundles
 * that with the captured console text into an Outcome. Most tests are tables of such pairs; others
 * probe nesting limits, random token sequences, read errors and the token table. Recorder keeps
 * adding to events, so a test that reuses one has to clear it first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/zeld_text.h"

namespace zor {
namespace {

using std::string;

// Writes down the callbacks that a reader gets.
class Recorder final : public Semantics {
 public:
  string events;

 private:
  // Appending a null pointer to a string is undefined, so null is spelled out, which also keeps it
  // distinct from an empty value in the events.
  static string Text(const char* text) { return text != nullptr ? text : "null"; }
  // Gives the current object as name(argument), such as Port(3), or nothing outside all objects.
  string Where() const {
    const context_t* context = CurrentContext();
    return context != nullptr ? Text(context->name) + "(" + context->argument + ")" : "";
  }
  void ObjectBegin() override { events += Where() + "{ "; }
  void ObjectEnd() override { events += "}" + Where() + " "; }
  void DataItem(const char* key, const char* op, const char* value) override {
    events += Text(key) + Text(op) + Text(value) + " ";
  }
  void CommandText(const char* text) override { events += "cmd:" + Text(text) + " "; }
  void OnCallEnd() override {
    // The base class runs first, and last_call() is read after it. Each argument is closed by a
    // semicolon, so f() records f<> and an empty argument would still be visible.
    Semantics::OnCallEnd();
    events += Text(last_call().name) + "<";
    for (const char* argument : last_call().arguments) events += Text(argument) + ";";
    events += "> ";
  }
};

struct Outcome {
  int result;
  string events;
  string console;
};

Outcome Parse(const string& text, std::span<const char* const> arguments = {}) {
  Recorder recorder;
  // Capturing must start before the parse and end after it, as the parser reports errors on
  // stdout.
  testing::internal::CaptureStdout();
  const int result = test::ParseText(text, recorder, arguments);
  string console = testing::internal::GetCapturedStdout();
  // Carriage returns are dropped so that the expected texts can use plain newlines.
  std::erase(console, '\r');
  return {result, recorder.events, console};
}

string Repeat(const string& text, int times) {
  string result;
  while (times-- > 0) result += text;
  return result;
}

string SyntaxError(int line, const string& found, const string& expected) {
  return "Line " + std::to_string(line) + ": Syntax error (" + found + ") expecting '" + expected +
         "' \n";
}

const string kHalting = "Parser halting.\n";

TEST(Parser, ReportsEachConstruct) {
  // 254 characters is the longest token accepted, both as a name and as a string; the error table
  // below shows 255 refused.
  const string longest(254, 'k');
  // Some results differ from the source text: 0x12 is reported as &012, and $1 without script
  // arguments is empty rather than null. In the comment case #!# does not close itself and hides b
  // = 2, while #!!# closes at once and leaves d = 4 visible. A trailing comma in a call adds no
  // argument.
  const std::pair<string, string> cases[] = {
      {" \t\r\n# note\n#! open to the end", ""},
      {"object Port(3) { Number = 3 }", "Port(3){ Number=3 }Port(3) "},
      {"obj A() { data B(\"x y\") {} }", "A(){ B(x y){ }B(x y) }A() "},
      {"a=-12 b=- c=007 d=0x12 e=&1F f=@g_1 h=Name_2 i=\"\"",
       "a=-12 b=- c=007 d=&012 e=&1F f=@g_1 h=Name_2 i= "},
      {"s = \"\xff#\n\"", "s=\xff#\n "},
      {"# note !# a = 1 #!# b = 2 \n !# c = 3 #!!# d = 4", "a=1 c=3 d=4 "},
      {"a = $1 b = $0 c = $abc d = $99999999999", "a= b= c= d= "},
      {"cmd go(5) cmd stop() f() g(1, x, \"y\",)", "cmd:5 cmd: f<> g<1;x;y;> "},
      {Repeat("cmd c(1) ", 40) + "a = 1", Repeat("cmd:1 ", 40) + "a=1 "},
      {"f(" + Repeat("1,", 31) + ")", "f<" + Repeat("1;", 31) + "> "},
      {longest + " = \"" + longest + "\"", longest + "=" + longest + " "},
  };
  for (const auto& [text, events] : cases) {
    const Outcome outcome = Parse(text);
    EXPECT_EQ(outcome.result, Parser::kOk) << text;
    EXPECT_EQ(outcome.events, events) << text;
    EXPECT_EQ(outcome.console, "") << text;
  }
}

TEST(Parser, SubstitutesScriptArguments) {
  const char* const arguments[] = {"one", "two"};
  // Script arguments count from one, so $2 is "two"; $0 and numbers past the end give an empty
  // value.
  EXPECT_EQ(Parse("a = $2 b = $3 c = $0", arguments).events, "a=two b= c= ");
}

TEST(Parser, NamesTheLineOfAnError) {
  const std::pair<string, string> cases[] = {
      {"x = 5 }", SyntaxError(1, "}", "End of file")},
      {"#! one\ntwo\n!# x = ,", SyntaxError(3, ",", "Unknown token")},
      {"s = \"\n\"\nend", SyntaxError(2, "end", "End of file")},
      {"a = 1 b = ,", SyntaxError(1, ",", "Unknown token") + kHalting},
      {"a b", SyntaxError(1, "b", "Unknown token") + kHalting + kHalting},
      {"cmd (5)", SyntaxError(1, "(", "identifier") + kHalting},
      {"x = $", SyntaxError(1, "", "script argument")},
      {"x = 0x1F", SyntaxError(1, "End of file", "Unknown token") + kHalting},
      {"key = _a",
       "Line 1: Unexpected character '_(5f)'\n" + SyntaxError(1, "End of file", "Unknown token")},
      {"obj A() {\na = 1\n", SyntaxError(3, "End of file", "}")},
      {"f(" + Repeat("1,", 31) + "2)", SyntaxError(1, "2", ")")},
      {"a = 1\n" + string(255, 'k') + " = 2", "Line 2: Token too long\n"},
      {"a = 1 \"never closed", "Line 1: Token too long\n"},
  };
  for (const auto& [text, console] : cases) {
    const Outcome outcome = Parse(text);
    EXPECT_EQ(outcome.result, Parser::kError) << text;
    EXPECT_EQ(outcome.console, console) << text;
  }
}

TEST(Parser, PaddingEndsAFileWithoutError) {
  // The 0xff bytes end the input early: b = 2 is never reported and the result is still kOk,
  // although the first such byte is named on the console.
  const Outcome outcome = Parse("a = 1\n\xff\xff\xff b = 2");
  EXPECT_EQ(outcome.result, Parser::kOk);
  EXPECT_EQ(outcome.events, "a=1 ");
  EXPECT_EQ(outcome.console, "Line 2: Unexpected character '\xff(ff)'\n");
}

TEST(Parser, ObjectsBeyondTheSixthCountAsPartOfIt) {
  // Seven and Eight each draw one message and are reported under the name Six. Their closing
  // braces must not remove the real contexts, which the five A() ends and the B() that follows
  // confirm.
  const Outcome outcome =
      Parse(Repeat("obj A() {", 5) + "obj Six() { obj Seven() { obj Eight() {}}}" + Repeat("}", 5) +
            " obj B() {}");
  EXPECT_EQ(outcome.result, Parser::kOk);
  EXPECT_EQ(outcome.events, Repeat("A(){ ", 5) + Repeat("Six(){ ", 3) + Repeat("}Six() ", 3) +
                                Repeat("}A() ", 5) + "B(){ }B() ");
  EXPECT_EQ(outcome.console,
            Repeat("contextPush: Semantic error. Too many embedded contexts (6)\n", 2));
}

TEST(Parser, NoFileExhaustsTheStackOrFloodsTheConsole) {
  const auto nested = [](int depth) { return Repeat("obj A() {", depth) + Repeat("}", depth); };
  // Nesting has a separate limit of 32, well above the six contexts that are kept.
  EXPECT_EQ(Parse(nested(32)).result, Parser::kOk);
  EXPECT_EQ(Parse(nested(33)).result, Parser::kError);
  // Each nested(7) goes one context too deep. At 60 characters a message, 2000 of them would print
  // 120000, so the parser has to cap its output.
  for (const string& text : {nested(100000), "f(" + Repeat(",", 100000), Repeat(nested(7), 2000)}) {
    EXPECT_LT(Parse(text).console.size(), 8000u);
  }
}

TEST(Parser, SurvivesTokenSoup) {
  const char* const tokens[] = {"obj ", "cmd ", "A ", "(",   ")",  "{",    "}",       "=",
                                ",",    "1 ",   "$",  "$0 ", "\"", "f(1,", "obj A(){"};
  std::mt19937 random(1);
  Recorder recorder;
  testing::internal::CaptureStdout();
  // The results are ignored, since most such texts are invalid; the point is that each parse
  // returns. Sharing one recorder lets the check after the loop find state left behind by a
  // failure.
  for (int round = 0; round < 3000; ++round) {
    string text;
    for (auto count = random() % 12; count > 0; --count)
      text += tokens[random() % std::size(tokens)];
    test::ParseText(text, recorder);
  }
  testing::internal::GetCapturedStdout();

  // Nothing of a failed parse reaches the next.
  recorder.events.clear();
  EXPECT_EQ(test::ParseText("obj B(1) { a = 2 }", recorder), Parser::kOk);
  EXPECT_EQ(recorder.events, "B(1){ a=2 }B(1) ");
  EXPECT_EQ(recorder.CurrentContext(), nullptr);
}

// Gives one character a refill, and then fails or ends.
class TricklingStream final : public EStreamBuf {
 public:
  TricklingStream(string text, bool fails) : text_(std::move(text)), fails_(fails) {}
  bool is_open() const override { return true; }
  // next_ passes the text's size only when a refill is asked for beyond the last character. After
  // two refills of a two-character text it is 2, and the third makes it 3, so the error stays
  // hidden until all the text is delivered.
  bool failed() const override { return fails_ && next_ > text_.size(); }
  int sync() override { return 0; }

 private:
  int underflow() override {
    if (next_++ >= text_.size()) return kEnd;
    // next_ is already advanced here, hence the - 1. The area is a single character inside text_,
    // so 0x and #! are split across refills.
    SetGetArea(AsWritableBytes(text_).subspan(next_ - 1, 1));
    return *gptr;
  }

  string text_;
  bool fails_;
  size_t next_ = 0;
};

TEST(Parser, AReadErrorBetweenStatementsFailsTheFile) {
  for (const bool fails : {false, true}) {
    // The text ends after a complete statement, so both runs record the same events and only
    // failed() tells a broken stream from a finished one.
    TricklingStream stream("key = 0x12 #!!# other = \"text\" ", fails);
    Recorder recorder;
    Parser parser;
    parser.Init(&stream, &recorder);
    EXPECT_EQ(parser.parse(), fails ? Parser::kError : Parser::kOk);
    EXPECT_EQ(recorder.events, "key=&012 other=text ");
  }
}

TEST(Semantics, TokenTableResolvesCollisions) {
  token_t tokens[] = {{TokenKind::kIdentifier, "ab"}, {TokenKind::kIdentifier, "ba"}};
  token_t* slots[2] = {};
  Recorder semantics;
  // Without a table there is nowhere to put a token, which is reported as -2.
  EXPECT_EQ(semantics.addToken(&tokens[0]), -2);
  semantics.SetTokenTable(slots);
  for (token_t& token : tokens) EXPECT_EQ(semantics.addToken(&token), 0);
  // Comparing addresses shows that the table hands back the caller's own tokens, so these must
  // outlive its use.
  for (token_t& token : tokens) EXPECT_EQ(semantics.findToken(token.text), &token);
  // Both slots are taken by now, so the search must end without meeting a free one.
  EXPECT_EQ(semantics.findToken("c"), nullptr);
}

}  // namespace
}  // namespace zor
