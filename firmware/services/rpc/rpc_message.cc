#include "services/rpc/rpc_message.h"

#include "base/assert.h"
#include "base/byte_order.h"
#include "base/numbers.h"

namespace zor {

uint32_t RpcReader::Word() {
  if (!Require(1)) return 0;
  const uint32_t word = LoadBe32(bytes_.data());
  Skip(1);
  return word;
}

void RpcReader::Skip(size_t words) {
  if (Require(words)) bytes_ = bytes_.subspan(words * kRpcWordSize);
}

bool RpcReader::Require(size_t words) {
  if (words > remaining()) {
    ok_ = false;
    bytes_ = {};
  }
  return ok_;
}

void RpcMessage::Set(size_t index, uint32_t word) {
  ZOR_ASSERT(index < words_);
  StoreBe32(&bytes_[index * kRpcWordSize], word);
}

void RpcMessage::Clear() {
  words_ = 0;
  ok_ = true;
}

void RpcMessage::Append(uint32_t word) {
  ok_ = ok_ && room() > 0;
  if (ok_) Set(words_++, word);
}

RpcCallHeader RpcCallHeader::Read(RpcReader& reader) {
  return {.xid = reader.Word(),
          .type = RpcMessageType{reader.Word()},
          .rpc_version = reader.Word(),
          .program = reader.Word(),
          .version = reader.Word(),
          .procedure = reader.Word()};
}

void RpcCallHeader::Write(RpcCall& call) const {
  const uint32_t words[kRpcCallHeaderWords] = {xid,     ToUnderlying(type), rpc_version, program,
                                               version, procedure};
  for (size_t i = 0; i < kRpcCallHeaderWords; ++i) call.Set(i, words[i]);
}

RpcReplyHeader RpcReplyHeader::Read(RpcReader& reader) {
  return {.xid = reader.Word(),
          .type = RpcMessageType{reader.Word()},
          .status = RpcReplyStatus{reader.Word()}};
}

void RpcReplyHeader::Write(RpcMessage& reply) const {
  reply.Clear();
  reply.Put(xid, type, status);
}

void SkipRpcAuthentication(RpcReader& reader) {
  reader.Skip(1);
  reader.Skip(reader.Word());
}

}  // namespace zor
