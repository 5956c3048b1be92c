#include "pictures/row_pipe.h"

namespace tevcli {

RowPipe::RowPipe(std::size_t rowBytes, std::function<void(const std::uint8_t*)> consume)
    : rowBytes_(rowBytes),
      consume_(std::move(consume)),
      ring_(kBatches * kBatchRows * rowBytes),
      thread_([this] { run(); }) {}

RowPipe::~RowPipe() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::uint8_t* RowPipe::nextRow() {
  if (filling_ == 0) {
    // The batch about to be filled must be free: the consumer at most
    // kBatches behind.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return written_ - consumed_ < kBatches; });
  }
  const std::size_t batch = written_ % kBatches;
  return ring_.data() + (batch * kBatchRows + filling_) * rowBytes_;
}

void RowPipe::commit() {
  if (++filling_ < kBatchRows) return;
  std::unique_lock<std::mutex> lock(mutex_);
  publish(lock);
}

void RowPipe::publish(std::unique_lock<std::mutex>& lock) {
  ++written_;
  filling_ = 0;
  lock.unlock();
  changed_.notify_all();
}

void RowPipe::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  lastRows_ = filling_;
  if (filling_ > 0) {
    ++written_;
    filling_ = 0;
  }
  closed_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return consumed_ == written_; });
}

void RowPipe::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || consumed_ < written_; });
    if (consumed_ == written_) return;  // stopped with nothing left
    if (stop_ && !closed_) return;      // given up: the rows are dropped
    const std::size_t batch = consumed_;
    // The final batch may be partial; lastRows_ is set before it is handed over.
    const bool last = closed_ && batch + 1 == written_ && lastRows_ > 0;
    const std::size_t rows = last ? lastRows_ : kBatchRows;
    lock.unlock();
    const std::uint8_t* first = ring_.data() + (batch % kBatches) * kBatchRows * rowBytes_;
    for (std::size_t i = 0; i < rows; ++i) consume_(first + i * rowBytes_);
    lock.lock();
    ++consumed_;
    changed_.notify_all();
  }
}

}  // namespace tevcli
