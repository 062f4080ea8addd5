// Brimal as the system controller's ports run it: CBrimalProtocol, and the commands that manage
// the controller itself. These are keywords, names, salvo editing and the reconfigure request.
#pragma once

#include <cstdint>

#include "syscon/protocols/brimal_protocol.h"

namespace zor {

class CBrimalControlProtocol final : public CBrimalProtocol {
 public:
  CBrimalControlProtocol();

  void Attach(IStreamPortIO* port, CProtocolManager* manager) override;
  void Dispatch(const TBrimalMessage& message) override;
  bool OutputDeviceStatus(int device_id, EDeviceStatus status) override;

 private:
  struct Keyword;
  static const Keyword kKeywords[];

  void ReadName(TBrimalName name);
  void WriteName(TBrimalName name);
  void Reconfigure();
  bool SendDeviceStatus(uint32_t id, bool online);

  // Each sends its own answer, if it has one, or returns false to have ".E" sent.
  bool HandleKeyword(const TBrimalKeyword& keyword);
  bool AnswerInControl(const TBrimalKeyword&);
  bool AnswerIc(const TBrimalKeyword&);
  bool AnswerSystemType(const TBrimalKeyword&);
  bool AnswerSystemVersion(const TBrimalKeyword&);
  bool AnswerDeviceStatus(const TBrimalKeyword& keyword);
  bool Acknowledge(const TBrimalKeyword&);
  bool TakeControl(const TBrimalKeyword&);
  bool ReleaseControl(const TBrimalKeyword&);
  bool ReconfigureSystem(const TBrimalKeyword&);
  bool ReconfigureDevice(const TBrimalKeyword& keyword);
  bool MonitorSource(const TBrimalKeyword& keyword);
  bool MonitorDest(const TBrimalKeyword& keyword);
  bool Monitor(const TBrimalKeyword& keyword, TSrcDest (CRouterMap::*monitor_of)(int) const,
               uint32_t highest);
  bool HandleSalvoEdit(const TBrimalMessage& message);
  bool SelectSalvo(int32_t number);
  bool AnswerSalvoLength(int32_t number);
  bool AckIf(bool done);

  int32_t editSalvo = 0;  // 1-based; 0 while none is selected.
};

}  // namespace zor
