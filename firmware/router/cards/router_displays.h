// The console's views of the router: its cards, their readings and its tables.
// They change nothing and take no router lock.
#pragma once

namespace zor {

class CZORRouter;

class RouterDisplays {
 public:
  explicit RouterDisplays(CZORRouter& router) : router_(router) {}

  void ShowCardInfo() const;
  void ShowCardAddresses() const;
  void ShowInputStandards() const;
  void ShowOutputStandards() const;
  void ShowMainXptOutputStandards() const;
  void ShowRedXptOutputStandards() const;
  void ShowRouteTable() const;
  void ShowRedundancyTable() const;
  void ShowLockTable() const;
  void ShowOutputPriority() const;
  void ShowVoltages() const;
  void ShowTemperatures() const;
  void ShowConfig() const;

 private:
  CZORRouter& router_;
};

}  // namespace zor
