// How many CPUs this process may run on: not the machine's count, which
// `taskset`, a service's CPUAffinity= or a container's CPU quota make larger
// than what the process can use at once.
#pragma once

#include <optional>
#include <string>

namespace tevcli {

// The CPUs in the calling thread's affinity mask, limited by the CPU quota
// of its cgroup and every cgroup above it; at least 1.
unsigned UsableCpus();

// The CPUs a cgroup v2 `cpu.max` text ("max 100000" or "QUOTA PERIOD")
// allows, rounded up; nullopt for no limit or a text it cannot read.
std::optional<unsigned> CpusOfQuota(const std::string& cpuMax);

}  // namespace tevcli
