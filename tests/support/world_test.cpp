#include "support/world_test.h"

#include <algorithm>

namespace tevtest {

std::vector<std::string> Operations(const std::vector<tevsim::TraceEvent>& trace,
                                    const std::vector<std::string>& only) {
  std::vector<std::string> names;
  for (const tevsim::TraceEvent& event : trace) {
    if (only.empty() || std::find(only.begin(), only.end(), event.operation) != only.end()) {
      names.push_back(event.operation);
    }
  }
  return names;
}

std::vector<tevsim::Micros> TimesOf(const std::string& operation) {
  std::vector<tevsim::Micros> times;
  for (const tevsim::TraceEvent& event : tevsim::world().traceOf(operation)) {
    times.push_back(event.at);
  }
  return times;
}

std::vector<std::uint8_t> Report(std::uint8_t command, std::vector<std::uint8_t> rest) {
  std::vector<std::uint8_t> report(65, 0);
  report[0] = 0xEC;
  report[1] = command;
  std::copy(rest.begin(), rest.end(), report.begin() + 2);
  return report;
}

}  // namespace tevtest
