// What all Brimal protocols do with their port: read lines and hand them to Dispatch, write
// messages, and refresh and poll the peer as the port's settings ask.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "syscon/core/mapped_protocol.h"
#include "syscon/protocols/brimal_codec.h"
#include "syscon/protocols/brimal_line_buffer.h"

namespace zor {

class CBrimalStream : public CMappedProtocol {
 public:
  // Dispatches one line, with its CR, or answers ".E" when it does not parse.
  void HandleLine(std::string_view text);
  virtual void Dispatch(const TBrimalMessage& message) = 0;

  // Interrogates the peer on every valid level: of the whole window, or of its next destination.
  void Refresh(bool full);
  virtual bool SendInterrogate(TSrcDest dest, TLevel levels) = 0;
  virtual bool SendLockQuery(TSrcDest dest) = 0;
  bool SendSalvo(int salvo) override;

  // All output passes through here. False without a port.
  virtual bool WriteText(std::string_view text);
  bool SendText(std::string_view text) override { return WriteText(text); }
  bool SendAck() { return Send({.kind = BRIMAL_ACK}); }
  bool SendError() { return Send({.kind = BRIMAL_ERROR}); }

 protected:
  using CMappedProtocol::CMappedProtocol;
  ~CBrimalStream() = default;

  // Starts afresh on `port`, which may be null, with default settings and a refresh pending.
  void BindPort(IStreamPortIO* port, CProtocolManager* manager);

  void ProtocolThreadMain() override;
  // Called by the protocol thread before it begins to read, and at the end of each poll period.
  virtual void BeginSession() {}
  virtual void EndPollPeriod() = 0;

  // Writes the message, or collects it in `buffer` when there is one.
  bool Send(const TBrimalMessage& message, TOutputBuffer* buffer = nullptr);
  bool SendPoll() { return Send({.kind = BRIMAL_POLL, .poll = {TBrimalPoll::kPoll}}); }

  // Tells the device manager whether the peer has acknowledged anything since the last call.
  void ReportPeerStatus();
  void NoteAcknowledge() { ackSeen = true; }

  // Only a serial port has no connection to tell when to refresh, and so heeds this flag.
  bool refresh_pending() const { return refreshPending; }
  void set_refresh_pending(bool pending) { refreshPending = pending; }
  bool RefreshesOnRequest() const;
  // Whether the settings have us ask the questions that interrogate replies answer.
  bool ExpectsInterrogateReplies() const;

  // One past the window's last destination that exists.
  TSrcDest WindowLimit() const;

  // Room for the expansion of one list line.
  std::span<TBrimalListEntry> list_entries() { return listEntries; }

 private:
  bool Receive(int timeout_ms);
  void FinishLine();
  void RefreshDest(TSrcDest dest);

  IStreamPortIO* stream_ = nullptr;
  BrimalLineBuffer lineBuffer;
  bool newly_connected_ = false;
  bool refreshPending = false;
  bool ackSeen = false;
  std::array<TBrimalListEntry, kScDests> listEntries;
};

}  // namespace zor
