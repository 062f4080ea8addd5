// BrimalParseMessage. Unless a parser asks for the CR, what follows its last field is ignored.
#include <bit>

#include "base/text.h"
#include "syscon/protocols/brimal_codec.h"

namespace zor {
namespace {

constexpr size_t kMaxKeywordBody = 63;  // With the CR.

// Each gets the line after its first two characters, and returns the kind, or BRIMAL_NONE.
using BodyParser = EBrimalKind (*)(TBrimalMessage& message, std::string_view body);

EBrimalKind KindIf(bool valid, EBrimalKind kind) { return valid ? kind : BRIMAL_NONE; }

bool AtLineEnd(std::string_view cursor) { return cursor.starts_with(kBrimalLineEnd); }

bool HasContent(std::string_view body) { return !body.empty() && !AtLineEnd(body); }

template <typename Body>
bool ParseSubKind(std::string_view& cursor, Body& body) {
  const size_t index = cursor.empty() ? cursor.npos : Body::kLetters.find(cursor.front());
  if (index == cursor.npos) return false;
  cursor.remove_prefix(1);
  body.subKind = static_cast<typename Body::SubKind>(index);
  return true;
}

// A number that must not be 0.
bool ParseIndex(std::string_view& cursor, TSrcDest& index) {
  uint32_t number = 0;
  if (!BrimalParseNumber(cursor, number) || number == 0) return false;
  index = BrimalIndex(number);
  return true;
}

bool ParseSourceOrNone(std::string_view& cursor, TSrcDest& source) {
  uint32_t number = 0;
  if (!BrimalParseNumber(cursor, number)) return false;
  source = number == 0 ? kNoSource : BrimalIndex(number);
  return true;
}

bool ParseLevelsAndDest(std::string_view& cursor, TCrosspoint& xpt) {
  xpt.levels = BrimalParseLevels(cursor);
  return ParseIndex(cursor, xpt.dest);
}

template <EBrimalKind kKind>
EBrimalKind ParseCrosspoint(TBrimalMessage& message, std::string_view body) {
  return KindIf(ParseLevelsAndDest(body, message.xpt) && BrimalSkip(body, ",") &&
                    ParseSourceOrNone(body, message.xpt.source),
                kKind);
}

template <EBrimalKind kKind>
EBrimalKind AcceptAnything(TBrimalMessage&, std::string_view) {
  return kKind;
}

template <EBrimalKind kKind>
EBrimalKind AcceptList(TBrimalMessage&, std::string_view body) {
  return KindIf(HasContent(body), kKind);
}

EBrimalKind ParseAnswer(TBrimalMessage& message, std::string_view body) {
  if (body.size() <= 1 || AtLineEnd(body)) return BRIMAL_ACK;
  if (BrimalSkip(body, "TRM")) {
    return KindIf(BrimalParseDecimal(body, message.at.values[0]), BRIMAL_AT_RM);
  }
  if (BrimalSkip(body, "T")) {
    BrimalParseNumbers(message.at.values, body);
    message.at.rest = body;
    return BRIMAL_AT_FIELDS;
  }
  if (!ParseLevelsAndDest(body, message.xpt) || body.empty()) return BRIMAL_NONE;
  body.remove_prefix(1);  // Any separator will do.
  return KindIf(ParseSourceOrNone(body, message.xpt.source), BRIMAL_INTERROGATE_REPLY);
}

EBrimalKind ParsePoll(TBrimalMessage& message, std::string_view body) {
  TBrimalPoll& poll = message.poll;
  if (!BrimalParseHex(body, poll.code)) return BRIMAL_NONE;
  const bool has_device = poll.code == TBrimalPoll::kDeviceStatus && BrimalSkip(body, ",");
  return KindIf(!has_device || BrimalParseHex(body, poll.device), BRIMAL_POLL);
}

EBrimalKind ParseFireSalvo(TBrimalMessage& message, std::string_view body) {
  return KindIf(BrimalParseDecimal(body, message.salvo), BRIMAL_FIRE_SALVO);
}

EBrimalKind ParseInterrogate(TBrimalMessage& message, std::string_view body) {
  if (!ParseLevelsAndDest(body, message.xpt)) return BRIMAL_NONE;
  return AtLineEnd(body) ? BRIMAL_INTERROGATE : BRIMAL_INTERROGATE_LIST;
}

EBrimalKind ParseLock(TBrimalMessage& message, std::string_view body) {
  TBrimalLock& lock = message.lock;
  if (!ParseSubKind(body, lock) || !BrimalParseNumber(body, lock.number)) return BRIMAL_NONE;
  if (lock.subKind == TBrimalLock::kState) {
    return KindIf(BrimalSkip(body, ",") && BrimalParseDecimal(body, lock.state), BRIMAL_LOCK);
  }
  if (AtLineEnd(body)) return BRIMAL_LOCK;
  return KindIf(lock.subKind == TBrimalLock::kQuery && !body.empty(), BRIMAL_LOCK_QUERY_LIST);
}

bool ParseWhatIsNamed(std::string_view& cursor, TBrimalName& name) {
  if (!ParseSubKind(cursor, name)) return false;
  if (!name.IsLevel()) return ParseIndex(cursor, name.index);
  name.index = static_cast<TSrcDest>(std::countr_zero(BrimalParseLevels(cursor)));
  return IsScLevel(name.index);
}

EBrimalKind ParseNameRead(TBrimalMessage& message, std::string_view body) {
  return KindIf(ParseWhatIsNamed(body, message.name), BRIMAL_NAME_READ);
}

EBrimalKind ParseNameWrite(TBrimalMessage& message, std::string_view body) {
  if (!ParseWhatIsNamed(body, message.name) || !BrimalSkip(body, ",") || body.empty()) {
    return BRIMAL_NONE;
  }
  message.name.name = BoundedText(TakeUntil(body, kBrimalLineEnd));
  return BRIMAL_NAME_WRITE;
}

EBrimalKind ParseL(TBrimalMessage& message, std::string_view body) {
  TCrosspoint& xpt = message.xpt;
  xpt.levels = BrimalParseLevels(body);
  if (BrimalSkip(body, "-,")) {
    return KindIf(ParseIndex(body, xpt.source) && AtLineEnd(body), BRIMAL_L_PAIR);
  }
  if (!ParseIndex(body, xpt.dest) || !BrimalSkip(body, ",")) return BRIMAL_NONE;
  if (BrimalSkip(body, "-")) return KindIf(AtLineEnd(body), BRIMAL_L_QUERY);
  return KindIf(ParseIndex(body, xpt.source), BRIMAL_L_PAIR);
}

EBrimalKind ParseSalvoEdit(TBrimalMessage& message, std::string_view body) {
  TBrimalSalvoEdit& edit = message.edit;
  if (!ParseSubKind(body, edit)) return BRIMAL_NONE;
  if (edit.subKind == TBrimalSalvoEdit::kAppend) {
    return KindIf(ParseLevelsAndDest(body, message.xpt) && BrimalSkip(body, ",") &&
                      ParseIndex(body, message.xpt.source),
                  BRIMAL_SALVO_EDIT);
  }
  if (body.empty() || !IsDigit(body.front())) {
    return KindIf(
        edit.subKind == TBrimalSalvoEdit::kSelect || edit.subKind == TBrimalSalvoEdit::kLength,
        BRIMAL_SALVO_EDIT);
  }
  uint32_t number = 0;
  if (!BrimalParseDecimal(body, number)) return BRIMAL_NONE;
  edit.number = static_cast<int32_t>(number);
  return BRIMAL_SALVO_EDIT;
}

EBrimalKind ParseKeyword(TBrimalMessage& message, std::string_view body) {
  if (!HasContent(body) || body.size() > kMaxKeywordBody || body.back() != kBrimalLineEnd) {
    return BRIMAL_NONE;
  }
  body.remove_suffix(1);
  TBrimalKeyword& keyword = message.keyword;
  keyword.text = body;
  keyword.word = TakeUntil(body, ',');
  while (!body.empty() && !keyword.args.full()) keyword.args.push_back(TakeUntil(body, ','));
  return BRIMAL_KEYWORD;
}

constexpr struct {
  char letter;
  BodyParser parse;
} kParsers[] = {
    {'S', ParseCrosspoint<BRIMAL_TAKE>},
    {'U', ParseCrosspoint<BRIMAL_TALLY>},
    {'A', ParseAnswer},
    {'#', ParsePoll},
    {'E', AcceptAnything<BRIMAL_ERROR>},
    {'P', AcceptAnything<BRIMAL_REFRESH>},
    {'F', ParseFireSalvo},
    {'I', ParseInterrogate},
    {'B', ParseLock},
    {'R', ParseNameRead},
    {'W', ParseNameWrite},
    {'L', ParseL},
    {'m', AcceptList<BRIMAL_MULTI_UPDATE>},
    {'M', AcceptList<BRIMAL_MULTI_TAKE>},
    {'Q', ParseSalvoEdit},
    {'&', ParseKeyword},
    {'$', ParseKeyword},
};

}  // namespace

bool BrimalParseMessage(TBrimalMessage& message, std::string_view text) {
  message = {.text = text};
  if (!BrimalSkip(text, ".") || text.empty()) return false;
  const char letter = text.front();
  text.remove_prefix(1);
  for (const auto& parser : kParsers) {
    if (parser.letter == letter) message.kind = parser.parse(message, text);
  }
  return message.kind != BRIMAL_NONE;
}

}  // namespace zor
