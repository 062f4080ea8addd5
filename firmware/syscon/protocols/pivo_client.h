// The controller as a panel of a remote Pivo server: Brimal, with its lines inside Pivo messages.
// Whoever sent the last datagram is the server. The protocol pool holds none, so no configuration
// can start one.
#pragma once

#include <cstdint>
#include <string_view>

#include "syscon/protocols/brimal_protocol.h"
#include "syscon/protocols/pivo_data_layer.h"

namespace zor {

class CPivoClientProtocol final : public CBrimalProtocol, private CDataLayer {
 public:
  CPivoClientProtocol();

  void InitResources() override;
  void Init(IDatagramPortIO& port, CProtocolManager* manager);

  // Whether the server has polled lately.
  bool IsOnline() const { return online_; }

  // False out of control, before a server has spoken, or when no block is free.
  bool WriteText(std::string_view text) override;

 private:
  void ProtocolThreadMain() override;
  void ProcessShutdown() override;
  void OnReceive(in_addr sender, ByteSpan payload) override { OnData(sender, payload); }
  void OnData(in_addr sender, ByteSpan payload);
  void HandleMessage(const TPivoMessage& message);
  bool SendMessage(bool sequenced, const TPivoMessage& message);

  bool resources_made_ = false;
  in_addr server_;  // One word, written by the protocol thread alone: it needs no lock.
  bool online_ = false;
  uint32_t poll_tick_ = 0;
  PivoMessageCollector collector_;
};

}  // namespace zor
