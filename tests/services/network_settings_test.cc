// The stored network settings, and what start-up makes of them.

#include "services/network_settings.h"

#include <gtest/gtest.h>

#include "net/ip/route_manager.h"
#include "services/net_presets.h"
#include "sim/board/board_inputs.h"
#include "sim/board/front_display.h"
#include "storage/nv_store.h"
#include "tests/services/service_rig.h"

namespace zor::test {
namespace {

class NetworkSettingsTest : public ServiceTest {
 protected:
  // Returns what the console shows of the new start.
  std::string Restart() {
    // Console text accumulates over starts, so the old length marks where the output of the new
    // start begins.
    const size_t before = rig.console().text().size();
    rig.PowerCycle();
    EXPECT_TRUE(AwaitStart());
    return rig.console().text().substr(before);
  }

  void ExpectLines(const std::string& text, std::initializer_list<const char*> lines) {
    for (const char* line : lines) EXPECT_TRUE(Contains(text, line)) << line << " in\n" << text;
  }
};

TEST_F(NetworkSettingsTest, ANewControllerIsOnAllThreeNetworks) {
  EXPECT_TRUE(peer.Ping(kTopAddress));
  EXPECT_TRUE(NetPeer(rig, "10.20.1.2", 1).Ping("10.20.1.1"));
  EXPECT_TRUE(NetPeer(rig, "10.20.2.254", 2).Ping("10.20.2.201"));
  rig.Run([] { EXPECT_EQ(GetOtherFcAddress(), MakeAddress(10, 20, 1, 2)); });
  // The addresses are printed in hexadecimal without leading zeros: a1400c9 stands for the bytes
  // 10, 20, 0 and 201.
  ExpectLines(rig.console().text(),
              {"retrieved ip addrs/masks/enabled (a1400c9,ffffff00,1) (a140101,ffffff00,1) "
               "(a1402c9,ffffff00,1)\r\n",
               "Multicast IP not set", "Ethernet unit 2 Broadcast 10.20.2.255"});

  std::string scrolled;
  rig.top().device<sim::FrontDisplay>().OnRedraw([&](const std::string& text) {
    // A redraw with unchanged text is skipped. Otherwise the new text repeats the last three
    // characters of the one before, so only what follows them is added. This needs texts of at
    // least three characters.
    if (!scrolled.ends_with(text)) scrolled += scrolled.empty() ? text : text.substr(3);
  });
  auto& inputs = rig.top().device<sim::BoardInputs>();
  inputs.Set(sim::BoardInputs::kAddressButton, true);
  rig.RunFor(20ms);
  inputs.Set(sim::BoardInputs::kAddressButton, false);
  rig.RunFor(20s);
  EXPECT_TRUE(Contains(scrolled, "A:10.20.2.201 IP B:10.20.0.201")) << scrolled;
  // The callback refers to the local `scrolled`, and the display outlives this function, so it has
  // to be removed here.
  rig.top().device<sim::FrontDisplay>().OnRedraw(nullptr);
}

TEST_F(NetworkSettingsTest, ChangesTakeEffectAtTheNextStart) {
  rig.Run([] {
    NetworkSettings edited = CurrentNetworkSettings();
    EXPECT_FALSE(edited.SetInterfaceIpText("10.20.0", 0));
    EXPECT_FALSE(edited.SetMulticastIpText("239.1.1.1", 3));
    EXPECT_TRUE(edited.SetInterfaceIpText("10.20.0.77", 0));
    EXPECT_TRUE(edited.SetGatewayText("10.20.0.254"));
    edited.SetNetworkEnabled(1, false);
    edited.SetMulticastIpText("239.1.1.1", 0);
    // The setter takes an address outside the multicast range; it is the next start that reports
    // entry 1 as not valid.
    edited.SetMulticastIpText("10.0.0.1", 1);
    edited.SetFlags(net_settings_t::kNetFlag);
    // `edited` is a copy, so the running interface keeps its address.
    EXPECT_EQ(GetInterfaceIp(0), MakeAddress(10, 20, 0, 201));

    EXPECT_FALSE(SetOtherFcAddressText(""));
    // Leading zeros do not make the numbers octal: 0010 is read as 10, not 8, and the result ends
    // in 1.9.
    EXPECT_TRUE(SetOtherFcAddressText("0010.0020.0001.0009"));
    commit_route_settings({MakeAddress(172, 16, 0, 0), {}, MakeAddress(10, 20, 2, 1)}, 5);
    // Slot 6 has no gateway and slot 7 holds five bytes that are no route record. Start-up must
    // report each and still install the good route in slot 5.
    commit_route_settings({MakeAddress(172, 17, 0, 0), {}, {}}, 6);
    nvWrite(AsBytes("short"), kNvRouteSlot0 + 7);
    ApplyNetworkSettings(edited);
  });
  // Even after ApplyNetworkSettings the old address answers, until the restart below.
  EXPECT_TRUE(peer.Ping(kTopAddress));

  ExpectLines(Restart(), {"no preset found for port 1", "Multicast IP 0 valid",
                          "Multicast IP 1 not valid", "gateway(10.20.0.254), interface[0]",
                          "Retrieved route(#5): dst(172.16.0.0),mask(0.0.0.0),gw(10.20.2.1)",
                          "Error: can not add route entry #6", "#7(nv returns wrong length 5)"});
  EXPECT_TRUE(peer.Ping("10.20.0.77"));
  rig.Run([] {
    EXPECT_EQ(get_net_flag(), 1);
    EXPECT_EQ(GetOtherFcAddress(), MakeAddress(10, 20, 1, 9));
    // The route's gateway lies on unit 2's network, so unit 2's address is the source. By the
    // default gateway it would be unit 0's.
    EXPECT_EQ(Routemgr::Instance().Source_address(MakeAddress(172, 16, 9, 9)), GetInterfaceIp(2));
  });
}

TEST_F(NetworkSettingsTest, AStoreThatFailsIsReported) {
  rig.Run([] {
    NetworkSettings edited = CurrentNetworkSettings();
    // Disabling unit 1 removes its stored preset, so enabling it again needs new room in the
    // store.
    edited.SetNetworkEnabled(1, false);
    EXPECT_TRUE(SaveNetworkSettings(edited));
    // Leaves no room for unit 1's preset to come back.
    static const std::array<uint8_t, 60000> filler{};
    // Each record gets a new id, so that none replaces another. Halving the size whenever a record
    // is refused, from 60000 down to 1, fills the gaps that larger records leave.
    NvId id = 50000;
    for (size_t size = filler.size(); size > 0; size /= 2) {
      while (nv_store(id, std::span(filler).first(size), 1h, 1h) == 0) ++id;
    }
    edited.SetNetworkEnabled(1, true);
    EXPECT_FALSE(SaveNetworkSettings(edited));
    EXPECT_FALSE(ApplyNetworkSettings(edited));
  });
  const std::string text = rig.console().text();
  EXPECT_TRUE(Contains(text, "Warning! nv store failed for the network preset of unit 1"));
  EXPECT_FALSE(Contains(text, "Please restart for network setting"));
}

TEST_F(NetworkSettingsTest, TheClearJumperLeavesUnitZeroAtAKnownAddress) {
  // The controller has already started once without the jumper, so it takes the restart below for
  // it to count.
  rig.top().device<sim::BoardInputs>().Set(sim::BoardInputs::kClearJumper, true);
  // c0aa0101 stands for the bytes 192, 170, 1 and 1. Units 1 and 2 are left without address, mask
  // or enable flag.
  ExpectLines(Restart(), {"setting backdoor network settings...", "Please restart for network",
                          "(c0aa0101,ffffff00,1) (0,0,0) (0,0,0)"});
  EXPECT_TRUE(NetPeer(rig, "192.170.1.2").Ping("192.170.1.1"));
  rig.Run([] {
    AddressText text;
    // The address of the other controller is cleared as well: there is no text for it, and its
    // value is the any-address.
    EXPECT_FALSE(GetOtherFcAddressText(&text));
    EXPECT_TRUE(GetOtherFcAddress().IsAny());
  });
}

}  // namespace
}  // namespace zor::test
