/*
 * Turns the records each panel gathered during one step into a text that is empty when all is well
 * and otherwise names the first problem found. MarkReceived runs before the step, and its marks
 * then tell CheckWhatArrived, CheckRouting and StartUpOrder::follow where the step's records
 * begin. The first judges content, the second destination and number, the third sequence. Only
 * StartUpOrder keeps state from one step to the next. Panel ids index the marks and the states
 * directly, so both must cover every panel in the world.
 */
#include "panel_traffic.h"

#include <algorithm>
#include <set>

namespace tevfuzz {
namespace {

// The report ID byte and 64 bytes after it.
constexpr std::size_t kReportSize = 65;
constexpr std::uint8_t kReportId = 0xEC;

using Kind = StepIntent::Kind;

std::string PanelText(int panelId) { return "panel " + std::to_string(panelId); }

// Prints the low eight bits only, as two digits: 0x7F gives "0x7F".
std::string Hex(unsigned value) {
  const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

// The report the library builds for this command, with the 0x51's echo of
// the reply bytes taken from the report itself (they are checked apart).
std::vector<std::uint8_t> BuiltReport(const std::vector<std::uint8_t>& report) {
  // Starting from zeros makes every byte not set below one that must be zero in the received
  // report. Bytes 1, 3 and 4 are read without a check here, so the caller tests the size first.
  std::vector<std::uint8_t> built(kReportSize, 0);
  built[0] = kReportId;
  built[1] = report[1];
  if (report[1] == 0x51) {
    built[2] = 0x20;
    built[3] = report[3];
    built[4] = report[4];
  } else if (report[1] == 0x7F) {
    built[2] = 0x03;
    built[3] = 0x00;
    built[4] = 0x84;
    built[5] = 0x03;
  }
  // A 0xD0 or 0x82 takes neither branch, so all its bytes after the command must be zero.
  return built;
}

// Which commands a step of this kind may send.
bool CommandFits(Kind kind, std::uint8_t command) {
  switch (kind) {
    case Kind::Count:
      return command == 0x82;
    case Kind::Update:
    case Kind::OpenStream:
      return command == 0xD0 || command == 0x51 || command == 0x7F;
    case Kind::StreamFrame:
      return command == 0x7F;
    case Kind::Nothing:
      return false;
  }
  // Reached only by a value outside the enumerators, which may send nothing.
  return false;
}

std::string CheckReport(const tevsim::Panel& panel, const std::vector<std::uint8_t>& report,
                        const StepIntent& step) {
  const std::string who = PanelText(panel.id);
  if (report.size() != kReportSize || report[0] != kReportId) {
    return who + " received a report of " + std::to_string(report.size()) +
           " bytes that is not the library's";
  }
  // Safe to read only because the size was tested above.
  const std::uint8_t command = report[1];
  if (command != 0xD0 && command != 0x51 && command != 0x7F && command != 0x82) {
    return who + " received a report with command " + Hex(command);
  }
  if (report != BuiltReport(report)) {
    return who + " received a " + Hex(command) + " report with bytes the library does not set";
  }
  // An update refused for its arguments sends nothing at all.
  const bool refused = step.kind == Kind::Update && !step.sends;
  // CommandFits looks at the kind alone and would let a refused update send its 0xD0, so the
  // refusal is tested separately.
  if (refused || !CommandFits(step.kind, command)) {
    return who + " received a " + Hex(command) + " report in a step that sends none";
  }
  if (command == 0x51) {
    // The 0x51 echoes bytes 6 and 7 of the reply read after the 0xD0, or
    // zeros when none came in time. That reply is the first input report
    // to arrive, which may be a late answer to an earlier request.
    const bool zeros = report[3] == 0 && report[4] == 0;
    // No mark limits this search: a reply from an earlier step counts too. With 0x12 and 0x34 at
    // bytes 6 and 7 of a reply, bytes 3 and 4 of the report must be 0x12 and 0x34. Replies of
    // seven bytes or fewer are passed over before those bytes are read.
    const bool echo =
        std::any_of(panel.sent.begin(), panel.sent.end(), [&](const tevsim::Received& reply) {
          return reply.bytes.size() > 7 && reply.bytes[6] == report[3] &&
                 reply.bytes[7] == report[4];
        });
    if (!zeros && !echo) {
      return who + " received a 0x51 echoing " + Hex(report[3]) + " " + Hex(report[4]);
    }
  }
  return "";
}

std::string CheckFrame(const tevsim::Panel& panel, const tevsim::Received& frame,
                       const StepIntent& step) {
  const std::string who = PanelText(panel.id);
  const bool sends = (step.kind == Kind::Update || step.kind == Kind::StreamFrame) && step.sends;
  if (!sends) return who + " received a frame in a step that sends none";
  if (frame.pipeId != panel.config.pipeId) {
    return who + " received a frame on pipe " + Hex(frame.pipeId);
  }
  if (frame.bytes.size() != step.frame.size()) {
    return who + " received " + std::to_string(frame.bytes.size()) + " bytes of a frame of " +
           std::to_string(step.frame.size());
  }
  // This form of mismatch reads as many bytes from the second range as the first holds, so it
  // relies on the sizes having been found equal.
  const auto differs = std::mismatch(frame.bytes.begin(), frame.bytes.end(), step.frame.begin());
  if (differs.first != frame.bytes.end()) {
    return who + " received a frame that differs at byte " +
           std::to_string(differs.first - frame.bytes.begin());
  }
  return "";
}

}  // namespace

// Marks are stored by position but read back by panel id, which works as long as a panel's id is
// its place in the world's list.
Marks MarkReceived(const tevsim::World& world) {
  Marks marks;
  for (const tevsim::Panel& panel : world.panels()) marks.push_back(panel.received.size());
  return marks;
}

std::string CheckWhatArrived(const tevsim::World& world, const Marks& before,
                             const StepIntent& step) {
  for (const tevsim::Panel& panel : world.panels()) {
    const auto& received = panel.received;
    for (std::size_t r = before[static_cast<std::size_t>(panel.id)]; r < received.size(); ++r) {
      // Any channel other than HidReport is judged as a frame.
      const std::string wrong = received[r].channel == tevsim::Received::Channel::HidReport
                                    ? CheckReport(panel, received[r].bytes, step)
                                    : CheckFrame(panel, received[r], step);
      if (!wrong.empty()) return wrong;
    }
  }
  return "";
}

std::string CheckRouting(const tevsim::World& world, const FuzzedWorld& built, const Marks& before,
                         const StepIntent& step, const std::vector<int>& expected) {
  // The panels the step may reach.
  std::set<int> addressed;
  // Index 255 addresses every panel. It must be told apart before the lookup, which would find no
  // device there and give -1.
  const bool allPanels = step.kind == Kind::Update && step.index == 255;
  auto panelAt = [&](std::int32_t index) {
    // Gives -1 both for an index outside the list and for a device that is not a panel. With
    // expected {0, -1, 2}, index 2 gives 2, while 1 and 3 give -1. The sign is tested before the
    // cast, which would turn a negative index into a huge one.
    return index >= 0 && static_cast<std::size_t>(index) < expected.size()
               ? expected[static_cast<std::size_t>(index)]
               : -1;
  };
  switch (step.kind) {
    case Kind::Count:
      if (panelAt(0) >= 0) addressed.insert(panelAt(0));
      break;
    case Kind::Update:
      if (allPanels) {
        for (int id : expected) {
          if (id >= 0) addressed.insert(id);
        }
      } else if (panelAt(step.index) >= 0) {
        addressed.insert(panelAt(step.index));
      }
      break;
    case Kind::OpenStream:
      if (panelAt(step.index) >= 0) addressed.insert(panelAt(step.index));
      break;
    case Kind::StreamFrame:
      if (step.streamPanel >= 0) addressed.insert(step.streamPanel);
      break;
    case Kind::Nothing:
      break;
  }
  // With the stream's panel unknown, the recipient is not checked and no frame is demanded, since
  // addressed is empty. The limit of one frame per panel still holds.
  const bool anyStream = step.kind == Kind::StreamFrame && step.streamPanel < 0;
  for (const tevsim::Panel& panel : world.panels()) {
    const std::size_t from = before[static_cast<std::size_t>(panel.id)];
    const auto& received = panel.received;
    // HID reports are left out, so the 0x7F that goes with a frame does not count towards the
    // limit.
    const auto frames = std::count_if(
        received.begin() + static_cast<std::ptrdiff_t>(from), received.end(),
        [](const tevsim::Received& r) { return r.channel == tevsim::Received::Channel::Bulk; });
    if (received.size() > from && !anyStream && addressed.count(panel.id) == 0) {
      return PanelText(panel.id) + " received something meant for another panel";
    }
    if (frames > 1) return PanelText(panel.id) + " received " + std::to_string(frames) + " frames";
    // A frame is demanded only where it can arrive: an addressed panel with pipe 0x81, or one
    // absent from the WinUSB listing, may end the step with none.
    const bool frameDue = step.sends && addressed.count(panel.id) != 0 &&
                          (step.kind == Kind::Update || step.kind == Kind::StreamFrame) &&
                          TakesFrames(world, built, panel.id);
    if (frameDue && frames == 0) return PanelText(panel.id) + " did not receive its frame";
  }
  return "";
}

// Must run before follow, with a count that covers every panel id.
void StartUpOrder::reset(std::size_t panels) { states_.assign(panels, State::Fresh); }

// From here a frame is out of order until 0xD0, 0x51 and 0x7F have come again.
void StartUpOrder::newLife(int panelId) {
  states_[static_cast<std::size_t>(panelId)] = State::Fresh;
}

// Progress carries over between calls, so a step that is not followed leaves the state behind the
// records.
std::string StartUpOrder::follow(const tevsim::World& world, const Marks& before) {
  for (const tevsim::Panel& panel : world.panels()) {
    State& state = states_[static_cast<std::size_t>(panel.id)];
    const auto& received = panel.received;
    for (std::size_t r = before[static_cast<std::size_t>(panel.id)]; r < received.size(); ++r) {
      const bool frame = received[r].channel == tevsim::Received::Channel::Bulk;
      // A frame gets 0 so that its second byte is not taken for a command. A report too short to
      // hold one also gets 0, which matches no transition and is reported.
      const std::uint8_t command = frame || received[r].bytes.size() < 2 ? 0 : received[r].bytes[1];
      // A 0x82 leaves the state alone, but is accepted only between sequences. Elsewhere it falls
      // through and is reported.
      if (command == 0x82 && (state == State::Fresh || state == State::Ready)) continue;
      const State was = state;
      if (frame) {
        state = was == State::Ready ? State::SentFrame : was;
      } else if (command == 0xD0) {
        // A panel that is already running may go through the start-up again.
        state = was == State::Fresh || was == State::Ready ? State::SentD0 : was;
      } else if (command == 0x51) {
        state = was == State::SentD0 ? State::Sent51 : was;
      } else if (command == 0x7F) {
        state = was == State::Sent51 || was == State::SentFrame ? State::Ready : was;
      }
      // Each accepted record moves to a different state, so an unchanged one means the record had
      // no place here: a second 0xD0 straight after the first stays at SentD0.
      if (state == was) {
        // Indexed by the value of State, so the order must match the enumerators.
        const char* const names[] = {"before the start-up", "after a 0xD0", "after a 0x51",
                                     "between frames", "after a frame"};
        return PanelText(panel.id) + " received " +
               (frame ? std::string("a frame") : "a " + Hex(command)) + " " +
               names[static_cast<int>(was)];
      }
    }
    // Checked even for panels that received nothing: a sequence may not stretch over two steps.
    if (state != State::Fresh && state != State::Ready) {
      return PanelText(panel.id) + " was left in the middle of its start-up or a frame";
    }
  }
  return "";
}

}  // namespace tevfuzz
