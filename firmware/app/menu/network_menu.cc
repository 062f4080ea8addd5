// "Network Configuration". The operator's networks 1 to 3 are Ethernet units 0 to 2.
#include "app/menu/prompts.h"
#include "app/menu/submenus.h"
#include "kernel/console.h"
#include "services/ftp/ftp_account.h"
#include "services/network_settings.h"

namespace zor {
namespace {

constexpr size_t kFtpPasswordLength = 64;

// Edits stay here until they are saved, also after "(X) Exit".
NetworkSettings edited;
bool loaded;
bool changed;

void ShowWhetherEnabled(int unit, const char* place) {
  printf(" network %d (%s) is %s\n", unit + 1, place,
         edited.units[unit].enabled ? "enabled" : "disabled");
}

void ShowFirstUnit() {
  ShowWhetherEnabled(0, "backplane 'B' and Front connector");
  const MacAddress mac = get_mac_address(0);
  printf(" MAC:               %02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3],
         mac[4], mac[5]);
  printf(" ip address:        %s\n", edited.GetInterfaceIpText(0).c_str());
  printf(" netmask address:   %s\n", edited.GetInterfaceMaskText(0).c_str());
  printf(" multicast address 1: %s\n", edited.GetMulticastIpText(0).c_str());
  printf(" broadcast address: %s\n", edited.GetBroadcastText().c_str());
  PrintMenuRule();
}

void ShowFurtherUnit(int unit, const char* place) {
  ShowWhetherEnabled(unit, place);
  printf(" ip address %d:      %s\n", unit + 1, edited.GetInterfaceIpText(unit).c_str());
  printf(" netmask address %d: %s\n", unit + 1, edited.GetInterfaceMaskText(unit).c_str());
  printf(" multicast address %d: %s\n", unit + 1, edited.GetMulticastIpText(unit).c_str());
  PrintMenuRule();
}

void Show() {
  if (!loaded) {
    LoadNetworkSettings(/*force=*/false);
    edited = CurrentNetworkSettings();
    loaded = true;
  }
  PrintMenuRule();
  ShowFirstUnit();
  AddressText remote;
  GetOtherFcAddressText(&remote);
  printf(" gateway:           %s\n", edited.GetGatewayText().c_str());
  printf(" remote address:    %s\n", remote.c_str());
  PrintMenuRule();
  ShowFurtherUnit(1, "inter FC");
  ShowFurtherUnit(2, "backplane 'A'");
}

int Save() {
  if (!changed) {
    puts("No changes, not saving.");
    return 0;
  }
  puts("Saving network information ... please wait");
  edited.ClearFlags(net_settings_t::kNetFlag);
  if (FinishSave(ApplyNetworkSettings(edited), "Saving complete") < 0) return -1;
  puts("Please restart your system to allow new settings to take effect.");
  changed = false;
  return 0;
}

Answer AskAddress(const char* what) {
  return Ask(Format<40>("Enter new %s > ", what), kAddressLength);
}

template <int Unit>
void SetAddress() {
  changed |= edited.SetInterfaceIpText(AskAddress("ip address").whole(), Unit);
}

template <int Unit>
void SetNetmask() {
  changed |= edited.SetInterfaceMaskText(AskAddress("netmask").whole(), Unit);
}

template <int Unit>
void SetMulticast() {
  changed |= edited.SetMulticastIpText(AskAddress("multicast address").whole(), Unit);
}

template <int Unit>
void Enable() {
  if (const auto enabled = AskYesNo(Format<32>("Enable network %d [y/n] > ", Unit + 1))) {
    edited.SetNetworkEnabled(Unit, *enabled);
    changed = true;
  }
}

void SetBroadcast() { changed |= edited.SetBroadcastText(AskAddress("broadcast address").whole()); }
void SetGateway() { changed |= edited.SetGatewayText(AskAddress("gateway address").whole()); }

// This and the FTP account are stored at once.
void SetRemoteAddress() {
  changed |= SetOtherFcAddressText(AskAddress("remote ip address").whole());
}

void EnterFtpAccount() {
  const FtpUserName current = GetFtpUser();
  printf("FTP user: %s\n", current.empty() ? "none, nobody can log in" : current.c_str());
  const Answer user = Ask("Enter new FTP user name > ", kMaxFtpUserLength);
  if (user.usable()) {
    const Answer password = Ask("Enter new FTP password > ", kFtpPasswordLength, Echo::kSecret);
    if (password.usable()) {
      // Asked twice, so that a typing error, or the Enter that a new telnet connection sends in
      // the middle of the password, cannot store a password that nobody knows.
      const Answer again = Ask("Enter it again > ", kFtpPasswordLength, Echo::kSecret);
      if (again.usable() && again.text.view() == password.text.view()) {
        FinishSave(SetFtpAccount(user.text, password.text), "FTP account saved");
        return;
      }
      puts("The passwords differ");
    }
  }
  puts("FTP account not changed");
}

constexpr MenuNode kEntries[] = {
    Action("Set IP Address 1", SetAddress<0>),
    Action("Enable Network 1", Enable<0>),
    Action("Set Netmask 1", SetNetmask<0>),
    Action("Set Multicast Address 1", SetMulticast<0>),
    Action("Set Broadcast Address", SetBroadcast),
    Action("Set Gateway", SetGateway),
    Action("Set remote IP Address", SetRemoteAddress),
    Action("Enable Network 2", Enable<1>),
    Action("Set IP Address 2", SetAddress<1>),
    Action("Set Netmask 2", SetNetmask<1>),
    Action("Set Multicast Address 2", SetMulticast<1>),
    Action("Enable Network 3", Enable<2>),
    Action("Set IP Address 3", SetAddress<2>),
    Action("Set Netmask 3", SetNetmask<2>),
    Action("Set Multicast Address 3", SetMulticast<2>),
    Action("Set FTP Account", EnterFtpAccount),
};

}  // namespace

constexpr MenuNode kNetworkMenu = Submenu("Network Configuration", kEntries, Show, Save);

}  // namespace zor
