// The byte channels that protocols talk through: streams (TCP connections, serial lines) and
// datagrams (UDP). The port manager owns every port.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/linked_list.h"
#include "net/address.h"
#include "syscon/platform/platform_services.h"

namespace zor {

enum class EPortKind : uint32_t {
  kNone = 0,
  kSerial = 1,
  kVorda = 2,
  kTcpServer = 3,
  kTcpClient = 4,
  kUdp = 5,
};

constexpr bool IsIpPortNumber(int port) { return port > 0 && port <= UINT16_MAX; }

class IStreamPortIO;
class IDatagramPortIO;

class IPortIO : public ListNode<> {
 public:
  // Creates the port's kernel objects. Once.
  virtual void InitResources() = 0;
  // Ends the port's use by a configuration.
  virtual void Shutdown() = 0;
  // Drops the current connection, on ports that can.
  virtual void CloseConnection() {}
  // Ends a send that waits for a peer that does not read, and drops what is sent from now until
  // the port is opened again. A protocol that shuts down calls it, so that its threads can park.
  virtual void StopSending() {}

  virtual EPortKind GetPortType() const = 0;
  // The TCP or UDP port, or the 0-based index of a serial line within its kind.
  virtual int GetPortNumber() const = 0;
  // The server that a client port connects to; zero for all other ports.
  virtual in_addr GetRemoteAddress() const { return {}; }

  virtual IStreamPortIO* getStream() { return nullptr; }
  virtual IDatagramPortIO* getDatagram() { return nullptr; }

  // Creates the lock that keeps debug lines whole. Needed before debugf.
  static void InitDebug();
  // Prints the text after a prefix that names the port and the calling thread.
  [[gnu::format(printf, 2, 3)]] void debugf(const char* format, ...) const;

 protected:
  IPortIO() = default;
  ~IPortIO() = default;

  virtual void debugPrefix() const;
  // The part of the prefix that all ports share.
  void PrintIdentity() const;
};

class IStreamPortIO : public IPortIO {
 public:
  IStreamPortIO* getStream() final { return this; }

  virtual bool IsConnected() const = 0;
  // True once after each new connection: reading it clears it.
  virtual bool ConnectionChanged() = 0;
  // Sends all of `data`, waiting for room. Any thread may call it; calls do not interleave.
  virtual bool Send(ByteSpan data) = 0;
  // Receives what is there and returns the count: test for a positive one, as a failed
  // connection may give -1. A time-out of 0 polls, kScWaitForever has no limit. One thread only.
  virtual int ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) = 0;
  // Called by a protocol as it starts on the port.
  virtual void Activate() {}

 protected:
  ~IStreamPortIO() = default;
};

class IDatagramPortIO : public IPortIO {
 public:
  IDatagramPortIO* getDatagram() final { return this; }

  // The semaphore that is posted once for each datagram received.
  virtual PlatformSemaphoreType* GetWaitHandle() = 0;
  // Sends one datagram; true when all of it went.
  virtual bool SendTo(in_addr address, ByteSpan data) = 0;
  // Takes one datagram without waiting. Returns its length and sender, or 0 and a zero address.
  virtual int RecvFrom(MutableByteSpan buffer, in_addr& address) = 0;

 protected:
  ~IDatagramPortIO() = default;
};

// A stream that swallows what is sent and never receives.
class CNullPortIO final : public IStreamPortIO {
 public:
  void InitResources() override {}
  void Shutdown() override {}
  EPortKind GetPortType() const override { return EPortKind::kNone; }
  int GetPortNumber() const override { return -1; }
  bool IsConnected() const override { return true; }
  bool ConnectionChanged() override { return false; }
  bool Send(ByteSpan /*data*/) override { return true; }
  int ReceiveTimeout(MutableByteSpan buffer, int timeout_ms) override;
};

}  // namespace zor
