// What the kernel says about the CPU, memory, disks and network: CPU load
// from /proc/stat, memory from /proc/meminfo, disk use of the mounted block
// devices and of / (statvfs), network rates from /proc/net/dev, the
// interface of the default route from /proc/net/route, the time since boot
// from /proc/uptime.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sensors/sensor_reading.h"

namespace tevcli {

// The unit the machine's own sources give a sensor of this name ("MiB" for
// "mem.used", "KiB/s" for a network rate, "°C" for "cpu.temp"); empty for a
// name they do not give. A file of fixed values gives its numbers in it, so
// that a preview scales and names them as the running dashboard will.
std::string UnitOfSensorName(const std::string& name);

class SystemSensors {
 public:
  // `procRoot` is where /proc is: tests give a folder of their own.
  explicit SystemSensors(std::string procRoot = "/proc");

  // Adds "cpu.load", "cpu.core<N>.load", "mem.*", "disk.<mount>.*" (with
  // "disk.root", the filesystem at /, always), "net.<iface>.rx_rate"/
  // "tx_rate", "net.default.*" (the same for the interface the default
  // route goes through now, and its name as "net.default.interface") and
  // "uptime". Loads and rates are over the time since the previous read
  // (`nowMicros` on a steady clock); the first read has none and gives them
  // as missing.
  void read(std::uint64_t nowMicros, SensorMap& readings);

 private:
  struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
  };
  struct NetBytes {
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
  };

  void readCpu(SensorMap& readings);
  void readMemory(SensorMap& readings) const;
  void readDisks(SensorMap& readings) const;
  void readNetwork(std::uint64_t nowMicros, SensorMap& readings);
  void readUptime(SensorMap& readings) const;

  std::string procRoot_;
  std::map<std::string, CpuTimes> cpu_;  // by /proc/stat line: "cpu", "cpu0", ...
  std::map<std::string, NetBytes> net_;  // by interface
  std::uint64_t netAt_ = 0;
  bool sampled_ = false;
};

// The interface the default route goes through, as the kernel's routing
// tables under `procRoot` give it: IPv4's (net/route) route to 0.0.0.0/0
// that is up, the one of the lowest metric, else IPv6's (net/ipv6_route)
// to ::/0; empty when there is none.
std::string DefaultRouteInterface(const std::string& procRoot);

// The part of a sensor name a mount point gets: "/" -> "root", "/home" ->
// "home", "/mnt/data disk" -> "mnt_data_disk".
std::string MountNamePart(const std::string& mountPoint);

}  // namespace tevcli
