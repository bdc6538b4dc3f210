/*
 * Ties each picture's place in the output to its conversion by a promise and its future: workers
 * may finish in any order, but the single writer waits on the futures in queue order, so the sink
 * receives pictures and sound in that order.
 */
#include "programs/glimt-capture/encode_pipeline.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// 12 hardware threads give 4 workers; an unknown count, reported as 0, still gives 1.
unsigned Converters() { return std::clamp(std::thread::hardware_concurrency() / 3, 1u, 4u); }

}  // namespace

// Three pictures a worker in flight, and room for the sound made beside them.
EncodePipeline::EncodePipeline(const FrameConverter& converter, PipelineSink& sink)
    : sink_(sink), steps_(Converters() * 3 * 2), conversions_(SIZE_MAX) {
  for (unsigned i = 0; i < Converters(); ++i)
    workers_.emplace_back([this, converter] { Convert(converter); });
  writer_ = std::thread([this] { Write(); });
}

void EncodePipeline::AddPicture(const pc::Picture& picture, uint64_t index) {
  std::promise<FramePtr> frame;
  Step step{frame.get_future(), index, std::nullopt};
  // The step goes first: the limit of its queue is what holds back the unbounded conversions_.
  if (steps_.Push(std::move(step))) conversions_.Push({picture, std::move(frame)});
}

void EncodePipeline::AddSound(SoundBlock block) { steps_.Push({{}, 0, std::move(block)}); }

void EncodePipeline::Convert(FrameConverter converter) {
  // The promise is fulfilled even after a failure, since the writer still calls get() on its
  // future.
  while (std::optional<Conversion> job = conversions_.Pop())
    job->frame.set_value(sink_.Failed() ? nullptr : converter.Convert(job->picture));
}

void EncodePipeline::Write() {
  while (std::optional<Step> step = steps_.Pop()) {
    if (step->sound) {
      if (!sink_.Failed()) sink_.WriteSound(*step->sound);
    } else {
      FramePtr frame = step->frame.get();
      if (!sink_.Failed()) sink_.WritePicture(std::move(frame), step->index);
    }
  }
}

void EncodePipeline::Finish() {
  conversions_.Close();
  steps_.Close();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  if (writer_.joinable()) writer_.join();
}
