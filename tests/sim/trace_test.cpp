// What the world records: the trace, the debug output, and reset().
#include "sim_test.h"

namespace simtest {
namespace {

using TraceTest = SimTest;

// Makes one call of each kind of interest and then reads them back by position, so an added
// platform call would shift the indexes below.
TEST_F(TraceTest, EveryCallIsRecordedWithItsTimeArgumentsResultAndData) {
  sim.addPanel();
  Sleep(3);
  OutputDebugStringA("[tag] hello\n");
  EXPECT_EQ(Open(L"\\\\?\\hid#absent"), INVALID_HANDLE_VALUE);
  HANDLE file = OpenHid(0, 0);
  tevsim::Report report = Command(0x7F);
  DWORD written = 0;
  WriteFile(file, report.data(), 65, &written, nullptr);

  const std::vector<tevsim::TraceEvent>& trace = sim.trace();
  // Sleep, the debug output, the failed open, the good open and the write. Adding the panel leaves
  // no entry.
  ASSERT_EQ(trace.size(), 5u);
  EXPECT_EQ(trace[0].operation, "Sleep");
  // Sleep moves the simulated clock, which counts microseconds: 3 ms is 3 * 1000 = 3000.
  EXPECT_EQ(trace[1].at, 3 * kMs);
  EXPECT_EQ(trace[1].data, (std::vector<std::uint8_t>{'[', 't', 'a', 'g', ']', ' ', 'h', 'e', 'l',
                                                      'l', 'o', '\n'}));
  EXPECT_NE(trace[2].arguments.find("\\\\?\\hid#absent"), std::string::npos) << trace[2].arguments;
  EXPECT_EQ(trace[2].result, "INVALID_HANDLE_VALUE err=2");
  EXPECT_EQ(trace[4].operation, "WriteFile");
  EXPECT_EQ(trace[4].data, std::vector<std::uint8_t>(report.begin(), report.end()));
  EXPECT_EQ(sim.debugMessages(), std::vector<std::string>{"[tag] hello\n"});

  const std::string text = tevsim::formatTrace(trace);
  // The formatted time is in milliseconds with three decimals, so 3000 microseconds appear as
  // 3.000 ms.
  EXPECT_NE(text.find("3.000 ms  OutputDebugStringA"), std::string::npos) << text;
  EXPECT_NE(text.find("[ec 7f 00"), std::string::npos) << text;
}

// Dirties each kind of state first, since checking a reset on an untouched world would prove
// nothing.
TEST_F(TraceTest, ResetEmptiesTheWholeWorld) {
  sim.addPanel();
  // Occurrence 0 would make every later open fail, so the successful open at the end shows that
  // the fault is gone.
  sim.addFault(tevsim::Fault{"CreateFileW", 0, tevsim::FaultKind::Error, 31, {}});
  HANDLE first = Event();
  CloseHandle(first);
  CloseHandle(first);  // misuse
  Sleep(5);
  SetLastError(77);
  // Nothing can signal this event. The world counts the endless wait as a hang and returns, so the
  // test itself does not block.
  WaitForSingleObject(Event(), INFINITE);  // a hang

  sim.reset();
  EXPECT_TRUE(sim.panels().empty());
  EXPECT_TRUE(sim.trace().empty());
  EXPECT_TRUE(sim.misuse().empty());
  EXPECT_TRUE(sim.openHandles().empty());
  EXPECT_EQ(sim.hangs(), 0);
  EXPECT_EQ(sim.now(), 0u);
  EXPECT_EQ(GetLastError(), 0u);
  // Handle numbering starts again, and the fault is gone with the rest.
  EXPECT_EQ(Event(), first);
  sim.addPanel();
  EXPECT_TRUE(IsValidHandle(OpenHid(0)));
}

}  // namespace
}  // namespace simtest
