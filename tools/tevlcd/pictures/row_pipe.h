// Rows handed from a decoder to a consumer on a second thread, so that a
// large picture is decoded and scaled at the same time. Rows travel in
// batches through a small ring, so that the threads meet once a batch, not
// once a row, and memory stays a few dozen rows whatever the picture's size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tevcli {

class RowPipe {
 public:
  // `consume` is called on the pipe's thread with each row, in order; it
  // must not throw.
  RowPipe(std::size_t rowBytes, std::function<void(const std::uint8_t*)> consume);
  // Without finish(), stops the thread and drops the rows not yet consumed.
  ~RowPipe();
  RowPipe(const RowPipe&) = delete;
  RowPipe& operator=(const RowPipe&) = delete;

  // Where the producer writes its next row, rowBytes long; then commit().
  std::uint8_t* nextRow();
  void commit();
  // Waits until every committed row is consumed.
  void finish();

 private:
  static constexpr std::size_t kBatchRows = 16;
  static constexpr std::size_t kBatches = 4;

  void run();
  void publish(std::unique_lock<std::mutex>& lock);

  const std::size_t rowBytes_;
  const std::function<void(const std::uint8_t*)> consume_;
  std::vector<std::uint8_t> ring_;  // kBatches batches of kBatchRows rows
  std::size_t filling_ = 0;         // rows written in the batch being filled
  std::size_t written_ = 0;         // batches handed over, counted from the start
  std::size_t consumed_ = 0;        // batches the consumer is done with
  std::size_t lastRows_ = 0;        // rows in the final, partial batch
  bool closed_ = false;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace tevcli
