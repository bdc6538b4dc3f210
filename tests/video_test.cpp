// glimt-capture --video as a user runs it: the files it writes, looked at with ffprobe and
// decoded with libavcodec, against the --frames pictures of the same run.
#include <gtest/gtest.h>
#include <sys/wait.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/png_read.h"
#include "picture/sharp_scale.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
  // -1 stays when the command could not be started, and is also set when it ended by a signal, so
  // it cannot be mistaken for an exit code.
  int code = -1;
  std::string out, err;
};

// Runs a shell command, keeping its standard output and standard error apart.
Ran Run(const std::string& command) {
  const fs::path err_file = fs::current_path() / "stderr.txt";
  Ran ran;
  FILE* pipe = ::popen((command + " 2>" + err_file.string()).c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    ran.out.append(buffer, n);
  const int status = ::pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_file);
  ran.err.assign(std::istreambuf_iterator<char>(err), {});
  fs::remove(err_file);
  return ran;
}

Ran RunCommand(const std::string& command) { return Run(command); }

Ran Capture(const std::string& arguments) {
  return Run(testing_support::ProgramCommand(GLIMT_CAPTURE) + " --quiet " + arguments +
             " >/dev/null");
}

// ffprobe's answer for `entries` of the streams picked by `select` ("v:0", "a:0", "": all), one
// value a line in ffprobe's own order of the fields.
std::vector<std::string> Probe(const std::string& file, const std::string& select,
                               const std::string& entries) {
  const std::string streams = select.empty() ? "" : " -select_streams " + select;
  const Ran ran = Run("ffprobe -v error" + streams + " -show_entries " + entries +
                      " -of default=noprint_wrappers=1:nokey=1 " + file);
  std::vector<std::string> lines;
  std::istringstream in(ran.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The stream types of a file, in order: "video", "audio".
std::vector<std::string> StreamTypes(const std::string& file) {
  return Probe(file, "", "stream=codec_type");
}

// Decodes every video frame of `file` as bgr0 rows, calling `frame(n, data, stride, w, h)`.
template <typename Fn>
bool DecodeVideo(const std::string& file, Fn frame) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
  // Any other pixel format counts as failure, because the callback compares rows as four bytes a
  // pixel.
  bool ok = avcodec_open2(decoder, codec, nullptr) >= 0 && decoder->pix_fmt == AV_PIX_FMT_BGR0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  int n = 0;
  auto drain = [&] {
    // One packet may release no frame or several, so the decoder is emptied in a loop. The number
    // passed on counts frames in output order, and the data is valid only during the call, since
    // the picture is released right after it.
    while (avcodec_receive_frame(decoder, picture) == 0) {
      frame(n++, picture->data[0], picture->linesize[0], picture->width, picture->height);
      av_frame_unref(picture);
    }
  };
  while (ok && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) {
      ok = avcodec_send_packet(decoder, packet) >= 0;
      drain();
    }
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that the input has ended, so that it hands over frames it
  // still holds; without it the last ones could be missing.
  avcodec_send_packet(decoder, nullptr);
  drain();
  av_frame_free(&picture);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return ok;
}

std::size_t PngCount(const fs::path& dir) {
  std::size_t count = 0;
  // The comparison adds 1 for a PNG and 0 for anything else.
  for (const auto& entry : fs::directory_iterator(dir)) count += entry.path().extension() == ".png";
  return count;
}

std::string FramePath(const std::string& dir, int n) {
  char name[32];
  // Numbers are padded to six digits, so frame 7 in "frames" is frames/000007.png.
  std::snprintf(name, sizeof name, "/%06d.png", n);
  return dir + name;
}

// The sound of `file` (a WAV, or a video's track) as 16-bit stereo at the mix rate.
std::vector<int16_t> Samples(const std::string& file) {
  const Ran ran = Run("ffmpeg -v error -i " + file + " -map 0:a -f s16le -ac 2 -ar 45454 -");
  std::vector<int16_t> samples(ran.out.size() / 2);
  std::memcpy(samples.data(), ran.out.data(), samples.size() * 2);
  return samples;
}

// One refresh in seconds, exactly as the machine counts them.
constexpr double kFrameSeconds = 500.0 / 35043.0;

TEST(Video, LosslessMkvHoldsEveryRefreshAsTheFramesShowIt) {
  testing_support::TempCurrentDirectory dir;
  const Ran ran = Capture("--esc-at 3 --video show.mkv --frames frames");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  const std::size_t refreshes = PngCount(dir.path() / "frames");
  ASSERT_GT(refreshes, 200u);

  EXPECT_EQ(StreamTypes("show.mkv"), (std::vector<std::string>{"video", "audio"}));
  EXPECT_EQ(Probe("show.mkv", "v:0", "stream=codec_name,width,height,pix_fmt"),
            (std::vector<std::string>{"ffv1", "1440", "1080", "bgr0"}));
  EXPECT_EQ(Probe("show.mkv", "a:0", "stream=codec_name,sample_rate,channels"),
            (std::vector<std::string>{"flac", "45454", "2"}));
  // The container counts whole milliseconds: every frame sits on its exact refresh time rounded
  // to one, so the picture never drifts from the sound.
  const auto pts = Probe("show.mkv", "v:0", "packet=pts");
  ASSERT_EQ(pts.size(), refreshes);
  for (std::size_t n = 0; n < pts.size(); ++n)
    ASSERT_EQ(std::stoll(pts[n]), std::llround(double(n) * kFrameSeconds * 1000)) << "frame " << n;
  // The sound ends within a frame of the picture.
  const auto audio = Probe("show.mkv", "a:0", "packet=pts_time,duration_time");
  ASSERT_GE(audio.size(), 2u);
  const double sound_end = std::stod(audio[audio.size() - 2]) + std::stod(audio.back());
  EXPECT_NEAR(sound_end, double(refreshes) * kFrameSeconds, kFrameSeconds);

  // Every decoded frame is the PNG of its refresh, sharply scaled.
  pc::SharpScaler scaler;
  std::vector<uint32_t> png, expected(1440 * 1080);
  int decoded = 0;
  ASSERT_TRUE(DecodeVideo("show.mkv", [&](int n, const uint8_t* data, int stride, int w, int h) {
    ++decoded;
    int pw = 0, ph = 0;
    ASSERT_TRUE(ReadPng(FramePath("frames", n), png, pw, ph)) << n;
    scaler.Scale(png.data(), pw, ph, reinterpret_cast<uint8_t*>(expected.data()), w, h, w * 4);
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(
          std::memcmp(data + std::ptrdiff_t(y) * stride, &expected[std::size_t(y) * w], w * 4), 0)
          << "frame " << n << " row " << y;
  }));
  EXPECT_EQ(std::size_t(decoded), refreshes);
}

// The top-level boxes of an MP4, in order: "ftyp", "moov", ...
std::vector<std::string> Mp4Boxes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> boxes;
  for (uint8_t head[8]; in.read(reinterpret_cast<char*>(head), 8);) {
    const uint64_t size = uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
    if (size < 8) break;
    in.seekg(std::streamoff(size - 8), std::ios::cur);
  }
  return boxes;
}

TEST(Video, Mp4HasItsStreamsFramesAndLength) {
  testing_support::TempCurrentDirectory dir;
  const Ran ran = Capture("--esc-at 3 --video show.mp4 --size 960x720");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(StreamTypes("show.mp4"), (std::vector<std::string>{"video", "audio"}));
  EXPECT_EQ(Probe("show.mp4", "v:0", "stream=codec_name,width,height,pix_fmt,r_frame_rate"),
            (std::vector<std::string>{"h264", "960", "720", "yuv420p", "35043/500"}));
  EXPECT_EQ(Probe("show.mp4", "a:0", "stream=codec_name,sample_rate"),
            (std::vector<std::string>{"aac", "48000"}));
  // A progressive file: its index before the pictures, with the frame count and the length in
  // it, and both streams from zero.
  const auto boxes = Mp4Boxes("show.mp4");
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[1], "moov");
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
  const auto frames = Probe("show.mp4", "v:0", "stream=start_time,duration,nb_frames");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(std::stod(frames[0]), 0);
  const int count = std::stoi(frames[2]);
  EXPECT_NEAR(count, 3.0 / kFrameSeconds, 1.5);
  EXPECT_NEAR(std::stod(frames[1]), count * kFrameSeconds, 1e-3);
  EXPECT_NEAR(std::stod(Probe("show.mp4", "", "format=duration").at(0)), count * kFrameSeconds,
              0.03);
  EXPECT_EQ(std::stod(Probe("show.mp4", "a:0", "stream=start_time").at(0)), 0);
  // The sound ends with the picture, to within the last AAC frame (1024 samples) it fills.
  const auto sound = Probe("show.mp4", "a:0", "packet=pts_time,duration_time");
  ASSERT_GE(sound.size(), 2u);
  const double sound_end = std::stod(sound[sound.size() - 2]) + std::stod(sound.back());
  EXPECT_NEAR(sound_end, count * kFrameSeconds, 1024.0 / 48000);
}

TEST(Video, SixtyHertzFramesShowTheRefreshOnScreenAtTheirTime) {
  testing_support::TempCurrentDirectory dir;
  const Ran ran = Capture("--esc-at 2 --video show.mkv --fps 60 --size 640x480 --frames frames");
  ASSERT_EQ(ran.code, 0) << ran.err;
  const std::size_t refreshes = PngCount(dir.path() / "frames");
  // Frame k at k/60 s shows refresh floor(k / 60 * 70.086); one refresh in seven is never shown.
  const std::size_t frames = (refreshes * 30000 + 35042) / 35043;
  EXPECT_EQ(Probe("show.mkv", "v:0", "stream=r_frame_rate"), (std::vector<std::string>{"60/1"}));
  const auto pts = Probe("show.mkv", "v:0", "packet=pts");
  ASSERT_EQ(pts.size(), frames);
  for (std::size_t k = 0; k < pts.size(); ++k)
    ASSERT_EQ(std::stoll(pts[k]), std::llround(double(k) * 1000 / 60)) << "frame " << k;
  pc::SharpScaler scaler;
  std::vector<uint32_t> png, expected(640 * 480);
  int decoded = 0;
  ASSERT_TRUE(DecodeVideo("show.mkv", [&](int k, const uint8_t* data, int stride, int w, int h) {
    ++decoded;
    const int refresh = int(int64_t(k) * 35043 / 30000);
    int pw = 0, ph = 0;
    ASSERT_TRUE(ReadPng(FramePath("frames", refresh), png, pw, ph)) << refresh;
    scaler.Scale(png.data(), pw, ph, reinterpret_cast<uint8_t*>(expected.data()), w, h, w * 4);
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(
          std::memcmp(data + std::ptrdiff_t(y) * stride, &expected[std::size_t(y) * w], w * 4), 0)
          << "frame " << k << " (refresh " << refresh << ") row " << y;
  }));
  EXPECT_EQ(std::size_t(decoded), frames);

  // The same rate in .mp4, whose time base holds sixtieths exactly.
  ASSERT_EQ(Capture("--esc-at 2 --video show.mp4 --fps 60 --size 640x480").code, 0);
  EXPECT_EQ(Probe("show.mp4", "v:0 -count_packets", "stream=r_frame_rate,nb_read_packets"),
            (std::vector<std::string>{"60/1", std::to_string(frames)}));
  std::vector<double> times;  // in presentation order: packets come in decoding order
  for (const std::string& t : Probe("show.mp4", "v:0", "packet=pts_time"))
    times.push_back(std::stod(t));
  std::sort(times.begin(), times.end());
  ASSERT_EQ(times.size(), frames);
  for (std::size_t k = 0; k < times.size(); ++k)
    ASSERT_NEAR(times[k], double(k) / 60, 1e-6) << "frame " << k;
}

TEST(Video, WebmHasItsTwoStreamsAndLengthInBothPresets) {
  testing_support::TempCurrentDirectory dir;
  struct Case {
    const char* preset;
    const char* codec;
  } cases[] = {{"fast", "vp9"}, {"small", "av1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    const Ran ran = Capture(
        std::string("--esc-at 2 --video show.webm --fps 30 --size 320x240 --preset ") + c.preset);
    ASSERT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");  // the encoders' own reports are not shown
    EXPECT_EQ(StreamTypes("show.webm"), (std::vector<std::string>{"video", "audio"}));
    EXPECT_EQ(Probe("show.webm", "v:0", "stream=codec_name,width,height,pix_fmt,r_frame_rate"),
              (std::vector<std::string>{c.codec, "320", "240", "yuv420p", "30/1"}));
    EXPECT_EQ(Probe("show.webm", "a:0", "stream=codec_name,sample_rate,channels"),
              (std::vector<std::string>{"opus", "48000", "2"}));
    // 2 s of refreshes (141 of them) are 60 frames at 30 a second, and the sound as long.
    const auto pts = Probe("show.webm", "v:0", "packet=pts_time");
    const std::size_t refreshes = std::size_t(std::ceil(2 / kFrameSeconds));
    const std::size_t frames = (refreshes * 15000 + 35042) / 35043;
    EXPECT_EQ(pts.size(), frames);
    const auto audio = Probe("show.webm", "a:0", "packet=pts_time,duration_time");
    ASSERT_GE(audio.size(), 2u);
    const double sound_end = std::stod(audio[audio.size() - 2]) + std::stod(audio.back());
    EXPECT_NEAR(sound_end, double(frames) / 30, 0.021);  // within an Opus packet
  }
}

TEST(Video, QualityMovesTheSizeTheWayItSays) {
  testing_support::TempCurrentDirectory dir;
  for (const char* extension : {".mp4", ".webm"}) {
    SCOPED_TRACE(extension);
    std::vector<uintmax_t> sizes;
    for (const char* quality : {"10", "25", "40"}) {
      const std::string file = std::string("q") + quality + extension;
      const Ran ran = Capture("--esc-at 1.5 --size 640x480 --quality " + std::string(quality) +
                              " --video " + file);
      ASSERT_EQ(ran.code, 0) << ran.err;
      sizes.push_back(fs::file_size(file));
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
  }
}

TEST(Video, NativeSizeKeepsTheTextModePixelsAndStoresTheAspect) {
  testing_support::TempCurrentDirectory dir;
  const Ran ran = Capture("--esc-at 0.2 --video show.mkv --size native --sound none");
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.err.find("silent"), std::string::npos) << ran.err;
  EXPECT_EQ(
      Probe("show.mkv", "v:0", "stream=width,height,sample_aspect_ratio,display_aspect_ratio"),
      (std::vector<std::string>{"720", "400", "20:27", "4:3"}));
}

TEST(Video, BadRequestsFailBeforeTheRunWithOneLine) {
  testing_support::TempCurrentDirectory dir;
  fs::create_directory("taken.mkv");  // a directory stands where the file should go
  struct Case {
    const char* arguments;
    const char* says;
    const char* not_left;
  } cases[] = {
      {"--video show.avi", "must end in .mp4", "show.avi"},
      {"--video no/such/dir/show.mp4", "cannot write no/such/dir/show.mp4", nullptr},
      {"--video taken.mkv", "cannot write taken.mkv", nullptr},
      {"--video show.mp4 --size 1000x700", "not 4:3", "show.mp4"},
      {"--video show.mp4 --size 324x243", "even", "show.mp4"},
      {"--video show.mp4 --size big", "WIDTHxHEIGHT", "show.mp4"},
      {"--video show.mp4 --fps 0", "outside 1 to 240", "show.mp4"},
      {"--video show.mp4 --fps 241", "outside 1 to 240", "show.mp4"},
      {"--video show.mp4 --fps 6O", "--fps takes", "show.mp4"},
      {"--video show.mp4 --fps 60/0", "--fps takes", "show.mp4"},
      {"--video show.mp4 --quality 52", "0 (best) to 51", "show.mp4"},
      {"--video show.mp4 --quality -1", "0 (best) to 51", "show.mp4"},
      {"--video show.mp4 --quality 2.5", "0 (best) to 51", "show.mp4"},
      {"--video show.webm --preset medium", "fast or small", "show.webm"},
      {"--video show.mkv --quality 10", "lossless", "show.mkv"},
      {"--video show.mkv --preset small", "lossless", "show.mkv"},
      {"--fps 60 --wav song.wav", "--fps is for --video", "song.wav"},
      {"--video show.mp4 --fit 10Q", "--fit takes a size", "show.mp4"},
      {"--video show.mp4 --fit 0", "--fit takes a size", "show.mp4"},
      {"--video show.mp4 --fit 10M --quality 20", "give one of them", "show.mp4"},
      {"--video show.mkv --fit 10M", "lossless", "show.mkv"},
      {"--video show.mp4 --fit 3M", "cannot hold even the sound", "show.mp4"},
      {"--video show.webm --to 10 --fit 150k", "cannot hold even the sound", "show.webm"},
      {"--video show.mp4 --from end", "--from takes", "show.mp4"},
      {"--video show.mp4 --from -1", "--from takes", "show.mp4"},
      {"--video show.mp4 --to 0", "--to takes", "show.mp4"},
      {"--video show.mp4 --to soon", "--to takes", "show.mp4"},
      {"--video show.mp4 --from 5 --to 5", "after --from", "show.mp4"},
      {"--video show.mp4 --from show --to show", "holds no refresh", "show.mp4"},
      {"--to 20 --wav song.wav", "--to is for --video", "song.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Ran ran = Capture(c.arguments);
    EXPECT_EQ(ran.code, 2);
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    if (c.not_left) {
      EXPECT_FALSE(fs::exists(c.not_left));
    }
  }
}

// --from and --to: the video holds just the stretch, its first frame the stretch's first
// refresh, picture and sound from zero and as long as the stretch, to a frame.
TEST(Video, FromShowToTwentyHoldsJustThatStretch) {
  testing_support::TempCurrentDirectory dir;
  const Ran ran = Capture(
      "--esc-at 21 --from show --to 20 --video cut.mkv --size 640x480 --frames frames "
      "--log log.jsonl");
  ASSERT_EQ(ran.code, 0) << ran.err;
  std::ifstream log("log.jsonl");
  std::string line;
  while (std::getline(log, line) && line.find("scene-start") == std::string::npos) {
  }
  const std::size_t at = line.find("\"refresh\":");
  ASSERT_NE(at, std::string::npos) << line;
  const int first = std::stoi(line.substr(at + 10));
  const int end = int(20 / kFrameSeconds);  // the refreshes that end by 20 s
  ASSERT_LT(first, end);

  pc::SharpScaler scaler;
  std::vector<uint32_t> png, expected(640 * 480);
  int decoded = 0;
  ASSERT_TRUE(DecodeVideo("cut.mkv", [&](int n, const uint8_t* data, int stride, int w, int h) {
    ++decoded;
    int pw = 0, ph = 0;
    ASSERT_TRUE(ReadPng(FramePath("frames", first + n), png, pw, ph)) << n;
    scaler.Scale(png.data(), pw, ph, reinterpret_cast<uint8_t*>(expected.data()), w, h, w * 4);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = data + std::ptrdiff_t(y) * stride;
      ASSERT_EQ(std::memcmp(row, &expected[std::size_t(y) * w], w * 4), 0)
          << "frame " << n << " (refresh " << first + n << ") row " << y;
    }
  }));
  EXPECT_EQ(decoded, end - first);
  const double length = (end - first) * kFrameSeconds;
  EXPECT_EQ(std::stod(Probe("cut.mkv", "v:0", "stream=start_time").at(0)), 0);
  EXPECT_EQ(std::stod(Probe("cut.mkv", "a:0", "stream=start_time").at(0)), 0);
  const auto audio = Probe("cut.mkv", "a:0", "packet=pts_time,duration_time");
  ASSERT_GE(audio.size(), 2u);
  EXPECT_NEAR(std::stod(audio[audio.size() - 2]) + std::stod(audio.back()), length, kFrameSeconds);

  // The sound is the run's own from the stretch's start, to the last bit of its rounding to 16
  // bits: the sound output opens as the show starts (the menu is answered at once), so the WAV
  // of the whole run begins where this stretch does; a stretch from 5 s begins further in.
  ASSERT_EQ(Capture("--esc-at 21 --wav whole.wav").code, 0);
  ASSERT_EQ(Capture("--esc-at 21 --from 5 --to 8 --video later.mkv --size 320x240").code, 0);
  const std::vector<int16_t> whole = Samples("whole.wav");
  struct Stretch {
    const char* file;
    double from;  // seconds after the show's start
  } stretches[] = {{"cut.mkv", 0},
                   {"later.mkv", (std::ceil(5 / kFrameSeconds - 1e-6) - first) * kFrameSeconds}};
  for (const Stretch& stretch : stretches) {
    SCOPED_TRACE(stretch.file);
    const std::vector<int16_t> cut = Samples(stretch.file);
    const std::size_t skip = 2 * std::size_t(std::llround(stretch.from * 45454));
    ASSERT_GT(cut.size(), 2u * 45454 * 2);
    ASSERT_LE(skip + cut.size(), whole.size());
    int most = 0;
    for (std::size_t i = 0; i < cut.size(); ++i)
      most = std::max(most, std::abs(cut[i] - whole[skip + i]));
    EXPECT_LE(most, 1);
  }
}

// --fit: the whole file, sound and all, lands at or just under the size for each container and
// preset, on a busy stretch that needs every byte it is given.
TEST(Video, FitLandsWithinFivePercentUnderTheSize) {
  testing_support::TempCurrentDirectory dir;
  struct Case {
    const char* file;
    const char* preset;
  } cases[] = {
      {"fast.mp4", "fast"}, {"small.mp4", "small"}, {"fast.webm", "fast"}, {"small.webm", "small"},
  };
  constexpr double kSize = 1000000;
  fs::create_directory("scratch");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Ran ran = RunCommand("TMPDIR=scratch " + testing_support::ProgramCommand(GLIMT_CAPTURE) +
                        " --quiet --scene 3 --to 10 --esc-at 10.5 --size 640x480 --fps 30 "
                        "--fit 1M --preset " + c.preset + " --video " + c.file + " >/dev/null");
    ASSERT_EQ(ran.code, 0) << ran.err;
    const double bytes = double(fs::file_size(c.file));
    EXPECT_LE(bytes, kSize);
    EXPECT_GE(bytes, kSize * 0.95);
    EXPECT_NEAR(std::stod(Probe(c.file, "", "format=duration").at(0)), 10, 0.05);
  }
  // Nothing of the first pass is left behind, nor of the files' temporary forms.
  EXPECT_TRUE(fs::is_empty("scratch"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 5);
}

}  // namespace
