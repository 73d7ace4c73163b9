#pragma once
// Network byte counters from the kernel: <root>/proc/net/dev for the
// counters, <root>/sys/class/net/<name> for what each interface is. The
// root is "/" on a machine and a laid-out folder in tests.
//
// The interface table speaks the Windows types the rate rules count:
// a wireless interface (a "wireless" or "phy80211" entry) is
// IF_TYPE_IEEE80211; an Ethernet-framed interface backed by a device of its
// own (a "device" link: a card, a USB adapter) is IF_TYPE_ETHERNET_CSMACD;
// the loopback is IF_TYPE_SOFTWARE_LOOPBACK; everything else (bridges, veth,
// tun/tap, VPNs, WireGuard, container and virtual-machine networks, modems)
// is type 0 and never counted. Up means operstate "up". The description is
// the interface's name, so the name filters (vpn, tap-, …) still apply, with
// "bluetooth" added for Bluetooth network links (bnep).
#include <filesystem>

#include "platform/net_interfaces.h"

namespace tarnel::platform::linux_desktop {

class ProcNetInterfaces : public NetInterfaces {
 public:
  explicit ProcNetInterfaces(std::filesystem::path root = "/") : root_(std::move(root)) {}
  Result<std::vector<IfRow>> get_if_table2() override;

 private:
  std::filesystem::path root_;
};

}  // namespace tarnel::platform::linux_desktop
