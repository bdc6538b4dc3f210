/*
 * Composes queued pictures and writes them as numbered PNG files on worker threads. Add puts a
 * picture in a bounded queue, waiting while it is full; Work takes the oldest job and does the
 * slow part outside the lock. The first write error is kept, empties the queue and makes later
 * Adds return false. Finish closes the queue, joins the threads and reports that error.
 */
#include "capture/frame_writer.h"

#include <cstdio>
#include <utility>

#include "machine/png_file.h"

std::string FramePath(const std::string& dir, uint64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(index));
  return dir + name;
}

FramePool::FramePool(std::string dir, int threads, std::size_t queue_limit)
    : dir_(std::move(dir)), limit_(queue_limit) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

FramePool::~FramePool() {
  std::string ignored;
  Finish(ignored);
}

bool FramePool::Add(const pc::Picture& picture, uint64_t index) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return jobs_.size() < limit_ || !error_.empty(); });
  if (!error_.empty()) return false;
  jobs_.push_back({picture, index});
  work_ready_.notify_one();
  return true;
}

void FramePool::Work() {
  pc::ComposedPicture shown;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return !jobs_.empty() || closing_; });
      // Reached with an empty queue only once closing_ is set, so frames still queued at Finish
      // are taken first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      room_.notify_one();
    }
    pc::ComposePicture(job.picture, shown);
    std::string error;
    if (!pc::WritePicturePng(FramePath(dir_, job.index), shown, &error)) {
      std::lock_guard lock(mutex_);
      if (error_.empty()) error_ = error;
      jobs_.clear();  // the run goes on; the frames after a failure are not written
      room_.notify_all();
    }
  }
}

bool FramePool::Finish(std::string& error) {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    work_ready_.notify_all();
  }
  for (auto& t : threads_) t.join();
  // Cleared so that the destructor's own Finish has nothing left to join.
  threads_.clear();
  error = error_;
  return error_.empty();
}
