/*
 * Turns the kernel's text tables and statvfs results into named readings with a label, a unit and
 * a source. Most figures stand on their own, but CPU loads and network rates are differences
 * between two reads, so the counters of the previous read are kept in the object and replaced once
 * the new values are computed. A figure that cannot be worked out is still listed under its name
 * where that name is known, without a number. The sensor source built on this reads twice on its
 * first call, sleeping in the calling thread, so that even its first result has loads and rates.
 */
#include "sensors/system_sensors.h"

#include <mntent.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "sensors/hardware_monitors.h"
#include "sensors/sensor_sources.h"

namespace tevcli {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;

// What the first loads and rates span at least.
constexpr std::uint64_t kSettleMicros = 250000;

SensorReading Number(std::string label, std::string unit, std::string source,
                     std::optional<double> value) {
  return SensorReading{std::move(label), std::move(unit), std::move(source), value, {}};
}

class SystemSource : public SensorSource {
 public:
  std::string name() const override { return "system"; }
  std::uint64_t intervalMicros() const override { return 1000000; }
  SensorValues read() override {
    SensorValues values;
    if (!read_) {
      // A first read has no span for loads and rates: its counts are the
      // start of the next one's, a quarter of a second on.
      system_.read(SteadyMicros(), values.readings);
      std::this_thread::sleep_for(std::chrono::microseconds(kSettleMicros));
      // Without this, something present only in the first of the two reads, such as an interface
      // that has just gone, would stay in the result.
      values.readings.clear();
      read_ = true;
    }
    system_.read(SteadyMicros(), values.readings);
    return values;
  }

 private:
  SystemSensors system_;
  bool read_ = false;
};

}  // namespace

// The machine's own, when no fixed values stand in for them.
void OpenSystemSensors(const SourceSettings& settings, SensorSources& sources) {
  if (settings.valuesFile.empty()) sources.push_back(std::make_shared<SystemSource>());
}

std::string MountNamePart(const std::string& mountPoint) {
  if (mountPoint == "/") return "root";
  return SensorNamePart(mountPoint);
}

SystemSensors::SystemSensors(std::string procRoot) : procRoot_(std::move(procRoot)) {}

void SystemSensors::read(std::uint64_t nowMicros, SensorMap& readings) {
  readCpu(readings);
  readMemory(readings);
  readDisks(readings);
  readNetwork(nowMicros, readings);
  readUptime(readings);
  // Set only after the network was read: until then netAt_ holds no real time and readNetwork must
  // not measure a span from it. The CPU needs no such flag, since it looks for an earlier entry in
  // cpu_.
  sampled_ = true;
}

std::string DefaultRouteInterface(const std::string& procRoot) {
  // The kernel's route flags: up, and (IPv6) a route that rejects.
  constexpr unsigned long kRouteUp = 0x1;
  constexpr unsigned long kRouteReject = 0x200;
  std::string best;
  unsigned long bestMetric = 0;
  std::ifstream ipv4(procRoot + "/net/route");
  std::string line;
  std::getline(ipv4, line);  // the heading
  while (std::getline(ipv4, line)) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ..., in hex
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refCount, use, mask;
    unsigned long metric = 0;
    if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >>
          mask)) {
      continue;
    }
    if (std::strtoul(destination.c_str(), nullptr, 16) != 0 ||
        std::strtoul(mask.c_str(), nullptr, 16) != 0 ||
        (std::strtoul(flags.c_str(), nullptr, 16) & kRouteUp) == 0) {
      continue;
    }
    // An empty `best` means no route was found yet, so the initial metric of 0 is never compared.
    // Of two routes with an equal metric, the first listed stays.
    if (best.empty() || metric < bestMetric) {
      best = iface;
      bestMetric = metric;
    }
  }
  // IPv6 is looked at only when IPv4 has no default route, so metrics of the two tables are never
  // compared with each other.
  if (!best.empty()) return best;
  std::ifstream ipv6(procRoot + "/net/ipv6_route");
  while (std::getline(ipv6, line)) {
    // Destination Length Source Length NextHop Metric RefCnt Use Flags Iface, in hex
    std::istringstream fields(line);
    std::string destination, length, source, sourceLength, nextHop, metricText, refCount, use,
        flags, iface;
    if (!(fields >> destination >> length >> source >> sourceLength >> nextHop >> metricText >>
          refCount >> use >> flags >> iface)) {
      continue;
    }
    const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
    // ::/0 is written as a destination of zeros only and a prefix length of 00. The kernel can
    // list such a route on lo or as a reject entry when there is no way out, so those do not
    // count.
    if (destination.find_first_not_of('0') != std::string::npos || length != "00" ||
        (flagBits & kRouteUp) == 0 || (flagBits & kRouteReject) != 0 || iface == "lo") {
      continue;
    }
    const unsigned long metric = std::strtoul(metricText.c_str(), nullptr, 16);
    if (best.empty() || metric < bestMetric) {
      best = iface;
      bestMetric = metric;
    }
  }
  return best;
}

// The new counters are collected by line name first, then compared with those of the previous read
// in cpu_. A load is the growth of busy time as a share of the growth of total time.
void SystemSensors::readCpu(SensorMap& readings) {
  const std::string source = procRoot_ + "/stat";
  std::ifstream in(source);
  std::map<std::string, CpuTimes> now;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("cpu", 0) != 0) break;  // the CPU lines come first
    std::istringstream fields(line);
    std::string cpu;
    fields >> cpu;
    // user nice system idle iowait irq softirq steal; guest time is already
    // counted in user time.
    std::uint64_t value[8] = {};
    int n = 0;
    while (n < 8 && fields >> value[n]) ++n;
    // Idle is the fourth number, so a line with fewer cannot be split into busy and idle time. The
    // later columns may be absent.
    if (n < 4) continue;
    CpuTimes times;
    for (int i = 0; i < n; ++i) times.total += value[i];
    // Waiting for I/O counts as idle. With user 100, system 50, idle 800, iowait 50 and zeros
    // elsewhere, the total is 1000 and busy is 150.
    times.busy = times.total - value[3] - (n > 4 ? value[4] : 0);
    now[cpu] = times;
  }
  // Keeps "cpu.load" listed as missing when the file cannot be read or has no summary line.
  if (now.count("cpu") == 0) {
    readings["cpu.load"] = Number("CPU load", "%", source, std::nullopt);
  }
  for (const auto& [cpu, times] : now) {
    const bool total = cpu == "cpu";
    const std::string name = total ? "cpu.load" : "cpu.core" + cpu.substr(3) + ".load";
    std::optional<double> load;
    const auto before = cpu_.find(cpu);
    // A total that did not grow would divide by zero, and a counter that went back would wrap
    // round in the unsigned subtraction; both leave the load missing. From busy 150 of 1000 to
    // busy 200 of 1200 the load is 100 * 50 / 200 = 25%.
    if (before != cpu_.end() && times.total > before->second.total &&
        times.busy >= before->second.busy) {
      load = 100.0 * double(times.busy - before->second.busy) /
             double(times.total - before->second.total);
    }
    readings[name] =
        Number(total ? "CPU load" : "CPU " + cpu.substr(3) + " load", "%", source, load);
  }
  // Done after the comparison, since it discards the old counters. The whole map is replaced, so a
  // CPU that goes offline and returns has no load at its first read back.
  cpu_ = std::move(now);
}

void SystemSensors::readMemory(SensorMap& readings) const {
  const std::string source = procRoot_ + "/meminfo";
  std::ifstream in(source);
  std::map<std::string, double> kib;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    double value = 0;
    // Lines that are not "Key: number" are skipped, and the unit after the number is not read: the
    // values are taken as KiB.
    if (fields >> key >> value && !key.empty() && key.back() == ':') {
      key.pop_back();
      kib[key] = value;
    }
  }
  const auto get = [&kib](const char* key) -> std::optional<double> {
    const auto it = kib.find(key);
    if (it == kib.end()) return std::nullopt;
    return it->second;
  };
  const auto total = get("MemTotal");
  const auto available = get("MemAvailable");
  // All four memory readings depend on this one check, so they are present or missing together and
  // never negative. A total of 16384000 KiB with 12288000 available gives 4000 MiB used, or 25%.
  const bool known = total && available && *total > 0 && *available <= *total;
  const auto mib = [](std::optional<double> k) -> std::optional<double> {
    if (!k) return std::nullopt;
    return *k / 1024.0;
  };
  readings["mem.total"] = Number("memory", "MiB", source, known ? mib(total) : std::nullopt);
  readings["mem.available"] =
      Number("memory available", "MiB", source, known ? mib(available) : std::nullopt);
  readings["mem.used"] =
      Number("memory used", "MiB", source,
             known ? std::optional<double>((*total - *available) / 1024.0) : std::nullopt);
  readings["mem.used_percent"] =
      Number("memory used", "%", source,
             known ? std::optional<double>(100.0 * (*total - *available) / *total) : std::nullopt);
  const auto swapTotal = get("SwapTotal");
  const auto swapFree = get("SwapFree");
  // A machine without swap has a SwapTotal of 0; its percentage is missing rather than a division
  // by zero.
  const bool swapKnown = swapTotal && swapFree && *swapTotal > 0 && *swapFree <= *swapTotal;
  readings["mem.swap_used_percent"] =
      Number("swap used", "%", source,
             swapKnown ? std::optional<double>(100.0 * (*swapTotal - *swapFree) / *swapTotal)
                       : std::nullopt);
}

void SystemSensors::readDisks(SensorMap& readings) const {
  // getmntent undoes the octal escapes of the table (a space in a mount
  // point is written \040).
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> table(
      setmntent((procRoot_ + "/mounts").c_str(), "r"), endmntent);
  // Holds the name parts already used, not the paths: of two mounts with the same part the first
  // one listed is kept. It also drops the "/" added below when the table already gave it.
  std::set<std::string> seen;
  mntent entry = {};
  char text[8192];  // a line: two paths of PATH_MAX, escaped, and the rest
  std::vector<std::string> mounts;
  while (table && getmntent_r(table.get(), &entry, text, sizeof text) != nullptr) {
    const std::string device = entry.mnt_fsname;
    if (device.rfind("/dev/", 0) == 0) mounts.push_back(entry.mnt_dir);
  }
  // / is there whatever holds it (an overlay in a container, ZFS, a
  // device the table names otherwise), so that "disk.root" is on every
  // machine.
  mounts.push_back("/");
  for (const std::string& mount : mounts) {
    const std::string part = MountNamePart(mount);
    if (!seen.insert(part).second) continue;
    const std::string source = "statvfs " + mount;
    std::optional<double> usedPercent, free, total;
    struct statvfs fs = {};
    // Only the list of mounts comes from procRoot_; the sizes are those of the real file system at
    // that path. The checks on the block counts keep the subtraction below from wrapping and leave
    // out file systems that report no size.
    if (statvfs(mount.c_str(), &fs) == 0 && fs.f_blocks > 0 && fs.f_bfree <= fs.f_blocks) {
      // statvfs counts its blocks in units of f_frsize, not f_bsize.
      const double block = double(fs.f_frsize);
      // Used as df counts it: of what a user may fill, root's reserve left out.
      const double used = double(fs.f_blocks - fs.f_bfree) * block;
      // With 1000 blocks, 300 free and 250 of them open to users, used is 700 and the user's size
      // is 950, so 73.7% is shown, not 70%. The total reading still covers all 1000 blocks.
      const double userSize = used + double(fs.f_bavail) * block;
      if (userSize > 0) usedPercent = 100.0 * used / userSize;
      free = double(fs.f_bavail) * block / kGiB;
      total = double(fs.f_blocks) * block / kGiB;
    }
    readings["disk." + part + ".used_percent"] = Number(mount + " used", "%", source, usedPercent);
    readings["disk." + part + ".free"] = Number(mount + " free", "GiB", source, free);
    readings["disk." + part + ".total"] = Number(mount + " size", "GiB", source, total);
  }
}

void SystemSensors::readNetwork(std::uint64_t nowMicros, SensorMap& readings) {
  const std::string source = procRoot_ + "/net/dev";
  std::ifstream in(source);
  std::map<std::string, NetBytes> now;
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;  // the two heading lines
    std::istringstream nameField(line.substr(0, colon));
    std::string iface;
    nameField >> iface;
    if (iface.empty() || iface == "lo") continue;
    std::istringstream fields(line.substr(colon + 1));
    std::uint64_t value[9] = {};
    int n = 0;
    while (n < 9 && fields >> value[n]) ++n;
    // Received bytes are the first number after the colon and sent bytes the ninth, so a shorter
    // line cannot give both.
    if (n < 9) continue;
    now[iface] = NetBytes{value[0], value[8]};
  }
  // Zero stands for no usable span: a first read, or a clock that did not advance. The rates are
  // then missing.
  const double seconds = sampled_ && nowMicros > netAt_ ? double(nowMicros - netAt_) / 1e6 : 0;
  for (const auto& [iface, bytes] : now) {
    std::optional<double> rx, tx;
    const auto before = net_.find(iface);
    // A counter that went back (the interface was recreated) gives no rate.
    if (before != net_.end() && seconds > 0 && bytes.rx >= before->second.rx &&
        bytes.tx >= before->second.tx) {
      // 2,048,000 more bytes over 2 seconds are 2000 KiB, a rate of 1000 KiB/s.
      rx = double(bytes.rx - before->second.rx) / 1024.0 / seconds;
      tx = double(bytes.tx - before->second.tx) / 1024.0 / seconds;
    }
    const std::string prefix = "net." + SensorNamePart(iface);
    readings[prefix + ".rx_rate"] = Number(iface + " received", "KiB/s", source, rx);
    readings[prefix + ".tx_rate"] = Number(iface + " sent", "KiB/s", source, tx);
  }
  // The interface of the default route, looked up at every read: a theme
  // follows a switch from cable to Wi-Fi, or to a VPN, at the next frame,
  // with the rate of the new interface over the same span.
  const std::string route = DefaultRouteInterface(procRoot_);
  const std::string routeSource = procRoot_ + "/net/route, " + source;
  const std::string via = route.empty() ? "default route" : "default route (" + route + ")";
  const std::string prefix = "net." + SensorNamePart(route);
  // Takes the rate from the readings stored by the loop above, so it must run after it. Without a
  // route, or with one through an interface that gave no reading, the rate is missing.
  const auto routed = [&](const char* rate) -> std::optional<double> {
    const auto it = readings.find(prefix + rate);
    if (route.empty() || it == readings.end()) return std::nullopt;
    return it->second.number;
  };
  readings["net.default.rx_rate"] =
      Number(via + " received", "KiB/s", routeSource, routed(".rx_rate"));
  readings["net.default.tx_rate"] = Number(via + " sent", "KiB/s", routeSource, routed(".tx_rate"));
  readings["net.default.interface"] =
      SensorReading{"default route interface", "", procRoot_ + "/net/route", std::nullopt, route};
  // The counters and their time are replaced together, after the rates were computed, so the next
  // span matches the counters it divides.
  net_ = std::move(now);
  netAt_ = nowMicros;
}

void SystemSensors::readUptime(SensorMap& readings) const {
  const std::string source = procRoot_ + "/uptime";
  std::ifstream in(source);
  double seconds = 0;
  std::optional<double> uptime;
  if (in >> seconds && std::isfinite(seconds) && seconds >= 0) uptime = seconds;
  readings["uptime"] = Number("time since boot", "s", source, uptime);
}

// Works from the name alone, so a unit changed in one of the read methods must be changed here
// too. The exact names are tested before the patterns: "mem.used" is MiB, while "mem.used_percent"
// falls through to "%".
std::string UnitOfSensorName(const std::string& name) {
  const auto starts = [&name](const char* start) { return name.rfind(start, 0) == 0; };
  const auto ends = [&name](const std::string& end) {
    return name.size() >= end.size() &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (name == "cpu.temp") return "°C";
  if (name == "uptime") return "s";
  if (name == "mem.total" || name == "mem.available" || name == "mem.used") return "MiB";
  if (ends("_percent") || (starts("cpu.") && ends(".load"))) return "%";
  if (starts("disk.") && (ends(".free") || ends(".total"))) return "GiB";
  if (starts("net.") && (ends(".rx_rate") || ends(".tx_rate"))) return "KiB/s";
  return {};
}

}  // namespace tevcli
