#include "playback/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tevcli {
namespace {

// A machine of more CPUs than this has them counted in a larger mask.
constexpr int kLargestMaskCpus = 1 << 14;

std::optional<unsigned> CpusInAffinity() {
  for (int cpus = CPU_SETSIZE; cpus <= kLargestMaskCpus; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return count > 0 ? std::optional<unsigned>(unsigned(count)) : std::nullopt;
    if (errno != EINVAL) return std::nullopt;  // EINVAL: the mask was too small
  }
  return std::nullopt;
}

// The cgroup v2 path of this process ("/user.slice/..."), from the line
// "0::PATH" of /proc/self/cgroup.
std::optional<std::string> OwnCgroup() {
  std::ifstream file("/proc/self/cgroup");
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, 3, "0::") == 0) return line.substr(3);
  }
  return std::nullopt;
}

// The smallest quota on the way from the process's cgroup up to the root.
std::optional<unsigned> CpusOfCgroups() {
  const std::optional<std::string> own = OwnCgroup();
  if (!own) return std::nullopt;
  std::optional<unsigned> least;
  std::string path = *own;
  for (;;) {
    std::ifstream file("/sys/fs/cgroup" + path + "/cpu.max");
    std::string text;
    if (file && std::getline(file, text)) {
      const std::optional<unsigned> cpus = CpusOfQuota(text);
      if (cpus && (!least || *cpus < *least)) least = cpus;
    }
    if (path.empty() || path == "/") return least;
    const std::size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

}  // namespace

std::optional<unsigned> CpusOfQuota(const std::string& cpuMax) {
  std::istringstream in(cpuMax);
  std::string quota;
  double period = 0;
  if (!(in >> quota >> period) || quota == "max" || !(period > 0)) return std::nullopt;
  char* end = nullptr;
  const double microseconds = std::strtod(quota.c_str(), &end);
  if (end == quota.c_str() || *end != '\0' || !(microseconds > 0)) return std::nullopt;
  return unsigned(std::max(1.0, std::ceil(microseconds / period)));
}

unsigned UsableCpus() {
  unsigned cpus = CpusInAffinity().value_or(std::max(1u, std::thread::hardware_concurrency()));
  if (const std::optional<unsigned> quota = CpusOfCgroups()) cpus = std::min(cpus, *quota);
  return std::max(1u, cpus);
}

}  // namespace tevcli
