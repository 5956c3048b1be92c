/*
 * Turns the simulated world's records into short lists that a test can compare whole, and builds
 * the reports to compare with. Operations filters a trace it is given, while TimesOf asks the
 * global world for its own.
 */
#include "support/world_test.h"

#include <algorithm>
#include <cstdio>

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

std::vector<std::string> Arrivals(const tevsim::Panel& panel, std::size_t from) {
  std::vector<std::string> arrivals;
  for (std::size_t i = from; i < panel.received.size(); ++i) {
    const tevsim::Received& r = panel.received[i];
    char text[32];
    if (r.channel == tevsim::Received::Channel::HidReport) {
      // The command follows the report ID, so it is byte 1; a report shorter than two bytes shows
      // as 00.
      std::snprintf(text, sizeof text, "hid:%02X", r.bytes.size() > 1 ? r.bytes[1] : 0);
    } else {
      std::snprintf(text, sizeof text, "bulk:%02X:%zu", r.pipeId, r.bytes.size());
    }
    arrivals.push_back(text);
  }
  return arrivals;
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
  // The copy does not grow the report, so rest may hold at most 63 bytes. Two bytes fill offsets 2
  // and 3 and leave 61 zeros.
  std::copy(rest.begin(), rest.end(), report.begin() + 2);
  return report;
}

}  // namespace tevtest
