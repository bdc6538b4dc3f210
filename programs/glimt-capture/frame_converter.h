// One refresh made into a video frame: composed as the screen showed it, sharply scaled to the
// video's size, and converted to the encoder's pixels (BT.709 YUV, or RGB for the lossless
// file), in a frame taken from a pool that every converter shares.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/compose.h"
#include "picture/sharp_scale.h"
#include "programs/glimt-capture/ffmpeg_objects.h"
#include "programs/glimt-capture/video_writer.h"
#include "programs/glimt-capture/yuv_converter.h"

class FrameConverter {
 public:
  // Frames of `encoder`'s size, pixels and aspect from `pool`; each thread takes a copy.
  FrameConverter(AVBufferPool* pool, const AVCodecContext& encoder);
  // The refresh `picture` as a frame; null when out of memory.
  FramePtr Convert(const pc::Picture& picture);

 private:
  FramePtr NewFrame();

  AVBufferPool* pool_;
  AVPixelFormat format_;
  int width_, height_;
  AVRational aspect_;
  pc::SharpScaler scaler_;
  YuvConverter yuv_;
  pc::ComposedPicture shown_;
  std::vector<uint32_t> rgb_;
};

// Row alignment for the converters' wide loops.
inline constexpr int kFrameAlign = 64;

// A pool of frame buffers of `encoder`'s size and pixels.
BufferPoolPtr NewFramePool(const AVCodecContext& encoder);
