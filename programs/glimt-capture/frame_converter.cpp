#include "programs/glimt-capture/frame_converter.h"

extern "C" {
#include <libavutil/imgutils.h>
}

BufferPoolPtr NewFramePool(const AVCodecContext& encoder) {
  return BufferPoolPtr(av_buffer_pool_init(
      av_image_get_buffer_size(encoder.pix_fmt, encoder.width, encoder.height, kFrameAlign),
      nullptr));
}

FrameConverter::FrameConverter(AVBufferPool* pool, const AVCodecContext& encoder)
    : pool_(pool),
      format_(encoder.pix_fmt),
      width_(encoder.width),
      height_(encoder.height),
      aspect_(encoder.sample_aspect_ratio) {}

// A picture-sized frame from the pool: whole frames are reused rather than fetched from the
// system and cleared for every refresh.
FramePtr FrameConverter::NewFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format_;
  frame->width = width_;
  frame->height = height_;
  frame->sample_aspect_ratio = aspect_;
  frame->buf[0] = av_buffer_pool_get(pool_);
  if (!frame->buf[0] || av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data,
                                             format_, width_, height_, kFrameAlign) < 0)
    return nullptr;
  return frame;
}

FramePtr FrameConverter::Convert(const pc::Picture& picture) {
  pc::ComposePicture(picture, shown_);
  FramePtr frame = NewFrame();
  if (!frame) return nullptr;
  if (format_ == AV_PIX_FMT_BGR0) {
    if (shown_.indexed) shown_.ToRgb(rgb_);
    const std::vector<uint32_t>& pixels = shown_.indexed ? rgb_ : shown_.rgb;
    scaler_.Scale(pixels.data(), shown_.width, shown_.height, frame->data[0], width_, height_,
                  frame->linesize[0]);
  } else {
    // Full-range RGB to the studio range of BT.709, as the stream is labelled.
    yuv_.Convert(shown_, {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
                          frame->linesize[1], frame->linesize[2], width_, height_});
  }
  return frame;
}
