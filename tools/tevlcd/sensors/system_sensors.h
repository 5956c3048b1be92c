// What the kernel says about the CPU, memory, disks and network: CPU load
// from /proc/stat, memory from /proc/meminfo, disk use of the mounted block
// devices (statvfs), network rates from /proc/net/dev.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sensors/sensor_reading.h"

namespace tevcli {

class SystemSensors {
 public:
  // `procRoot` is where /proc is: tests give a folder of their own.
  explicit SystemSensors(std::string procRoot = "/proc");

  // Adds "cpu.load", "cpu.core<N>.load", "mem.*", "disk.<mount>.*" and
  // "net.<iface>.rx_rate"/"tx_rate". Loads and rates are over the time since
  // the previous read (`nowMicros` on a steady clock); the first read has
  // none and gives them as missing.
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

  std::string procRoot_;
  std::map<std::string, CpuTimes> cpu_;  // by /proc/stat line: "cpu", "cpu0", ...
  std::map<std::string, NetBytes> net_;  // by interface
  std::uint64_t netAt_ = 0;
  bool sampled_ = false;
};

// The part of a sensor name a mount point gets: "/" -> "root", "/home" ->
// "home", "/mnt/data disk" -> "mnt_data_disk".
std::string MountNamePart(const std::string& mountPoint);

}  // namespace tevcli
