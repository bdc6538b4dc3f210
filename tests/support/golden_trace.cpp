/*
 * Turns a whole captured run into lines of text and finds where two such runs part. CaptureTrace
 * builds the lines in the machine's event, refresh and sound callbacks, which share its local
 * counters; TraceText and ReadTrace carry them to and from a file. CompareTraces matches lines as
 * plain strings and splits them into fields only to explain a difference, so the field order
 * CaptureTrace writes is the one Where, LookAt and CompareTraces index by.
 */
#include "tests/support/golden_trace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "music/player.h"
#include "programs/glimt-capture/wav_writer.h"
#include "tests/support/capture_fixture.h"

namespace testing_support {

namespace {

// TraceText writes these two lines and ReadTrace matches them exactly to find the sections, so
// after a change to either, files written earlier lose that section when read.
constexpr const char* kRefreshHeader = "# refresh scene order row picture dac";
constexpr const char* kSecondHeader = "# second refresh sound";

std::string Hex(uint64_t v) {
  // Sixteen digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  // Pads short lines so that callers can index fields 0 to 5 unchecked: a line of a sound second
  // has only three.
  fields.resize(6);
  return fields;
}

// "scene 2, order 1 row 40" from a refresh line; MusicRow is the row after the one sounding.
std::string Where(const std::string& line) {
  const std::vector<std::string> f = Fields(line);
  return (f[1] == "0" ? std::string("outside the scenes") : "scene " + f[1]) +
         ", song position order " + f[2] + " row " + f[3];
}

// Where the code of a refresh's picture lives.
std::string LookAt(const std::vector<std::string>& refreshes, std::size_t at) {
  // Indexed by scene number less one, so the order must follow the scene numbers.
  static const char* const kSceneFiles[] = {"scenes/digit_rings.cpp", "scenes/zoom_title.cpp",
                                            "scenes/blob_cloud.cpp",  "scenes/fern.cpp",
                                            "scenes/branches.cpp",    "scenes/greetings.cpp"};
  const int scene = std::atoi(Fields(refreshes[at])[1].c_str());
  if (scene >= 1 && scene <= 6) return kSceneFiles[scene - 1];
  // Scene 0 comes both before and after the show; an earlier refresh inside a scene means the show
  // has already run.
  for (std::size_t i = 0; i < at; ++i)
    if (Fields(refreshes[i])[1] != "0") return "the shutdown (shell/program.cpp)";
  return "the menu and the start (shell/menu.cpp, shell/program.cpp)";
}

}  // namespace

Trace CaptureTrace(const std::string& sound) {
  Trace trace;
  int scene = 0;           // 0 outside the scenes: the menu, the start, the shutdown
  uint64_t refreshes = 0;  // ended so far
  Fnv second;
  uint32_t second_frames = 0, second_rate = 0;
  uint64_t second_from = 0;
  auto end_second = [&] {
    // The number is the count before this line is added, so the first second is 0.
    trace.seconds.push_back(std::to_string(trace.seconds.size()) + " " +
                            std::to_string(second_from) + " " + Hex(second.h));
    second = Fnv{};
    second_frames = 0;
  };
  TempCurrentDirectory dir;
  // RunShow calls this function after setting its own callbacks: on_refresh is replaced here,
  // while on_poll is left alone so that the menu still gets its answer.
  RunShow({}, sound, [&](pc::CaptureOptions& o) {
    o.on_event = [&](const pc::CaptureEvent& e) {
      if (e.kind == pc::CaptureEvent::Kind::SceneStarted) scene = e.scene;
      if (e.kind == pc::CaptureEvent::Kind::SceneEnded) scene = 0;
    };
    o.on_refresh = [&](const pc::Picture& p, uint64_t index) {
      // Hashed apart from the picture so that CompareTraces can name the DAC on its own.
      Fnv dac;
      dac.Add(p.dac_at_end.data(), sizeof p.dac_at_end);
      trace.refreshes.push_back(std::to_string(index) + " " + std::to_string(scene) + " " +
                                std::to_string(MusicOrder) + " " + std::to_string(MusicRow) + " " +
                                Hex(HashPicture(p)) + " " + Hex(dac.h));
      // The count of ended refreshes is also the index of the one under way: once refresh 69 has
      // ended, a second that begins now is noted as starting in 70.
      refreshes = index + 1;
    };
    // The sound as a WAV file of the capture holds it, hashed a second of frames at a time.
    o.on_sound = [&](const float* frames, std::size_t count, uint32_t rate, int channels) {
      second_rate = rate;
      for (std::size_t i = 0; i < count; ++i) {
        if (second_frames == 0) second_from = refreshes;
        for (int c = 0; c < channels; ++c) {
          // Hashing the 16-bit value rather than the float leaves out differences too small to
          // survive the conversion.
          const int16_t v = PcmSample(frames[i * std::size_t(channels) + std::size_t(c)]);
          second.Add(&v, sizeof v);
        }
        // A block of sound may end anywhere within a second, so the frame count and the hash carry
        // over from one call to the next.
        if (++second_frames == second_rate) end_second();
      }
    };
  });
  // The run seldom ends on a whole second; the remainder gets a line of its own.
  if (second_frames > 0) end_second();
  return trace;
}

std::string TraceText(const Trace& trace, const std::string& title) {
  std::string text =
      "# " + title +
      "\n# Written by scripts/update-golden; compared by tests/golden_trace_test.cpp.\n";
  text += std::string(kRefreshHeader) + "\n";
  for (const std::string& line : trace.refreshes) text += line + "\n";
  text += std::string(kSecondHeader) + "\n";
  for (const std::string& line : trace.seconds) text += line + "\n";
  return text;
}

// Lines are added to what `trace` already holds, so pass an empty one.
bool ReadTrace(const std::string& path, Trace& trace) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<std::string>* section = nullptr;
  for (std::string line; std::getline(in, line);) {
    // The headers begin with '#' too, so they must be tested before the branch that skips such
    // lines. Anything ahead of the first header is ignored.
    if (line == kRefreshHeader)
      section = &trace.refreshes;
    else if (line == kSecondHeader)
      section = &trace.seconds;
    else if (section && !line.empty() && line[0] != '#')
      section->push_back(line);
  }
  return true;
}

// The sound is compared only once all refreshes are equal, and only the first difference is
// described.
std::string CompareTraces(const Trace& golden, const Trace& actual, const std::string& sound) {
  const std::string update = "if the change was meant, scripts/update-golden rewrites the traces";
  // The longer length, so that a missing tail counts as a difference: with 100 golden refreshes
  // and 98 equal ones now, refresh 98 is reported and 2 of 100 differ.
  const std::size_t n = std::max(golden.refreshes.size(), actual.refreshes.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string want = i < golden.refreshes.size() ? golden.refreshes[i] : "(no refresh)";
    const std::string got = i < actual.refreshes.size() ? actual.refreshes[i] : "(no refresh)";
    if (want == got) continue;
    std::ostringstream m;
    std::size_t differing = 0;
    for (std::size_t j = i; j < n; ++j)
      differing += j >= golden.refreshes.size() || j >= actual.refreshes.size() ||
                   golden.refreshes[j] != actual.refreshes[j];
    m << "refresh " << i << " is the first that differs from the golden trace (" << differing
      << " of " << n << " differ)\n  golden: " << want;
    if (i < golden.refreshes.size()) m << "   (" << Where(want) << ")";
    m << "\n  now:    " << got;
    if (i < actual.refreshes.size()) m << "   (" << Where(got) << ")";
    m << "\n";
    if (i < golden.refreshes.size() && i < actual.refreshes.size()) {
      const std::vector<std::string> w = Fields(want), g = Fields(got);
      // Fields 1 to 3 are the scene, order and row; 4 is the picture and 5 the DAC. Several of
      // these hints can appear together.
      if (w[1] != g[1] || w[2] != g[2] || w[3] != g[3])
        m << "  the scene or the song position moved: the song's timing (shell/song/), the player "
             "(music/player.cpp) or a scene's end cue\n";
      if (w[4] != g[4])
        m << "  the picture differs: look at " << LookAt(actual.refreshes, i) << "\n";
      if (w[5] != g[5])
        m << "  the DAC differs: look at the palette of " << LookAt(actual.refreshes, i) << "\n";
    } else {
      m << "  the run is "
        << (actual.refreshes.size() < golden.refreshes.size() ? "shorter" : "longer") << ": "
        << actual.refreshes.size() << " refreshes, the golden trace has " << golden.refreshes.size()
        << "\n";
    }
    char png[32];
    // Zero-padded to six digits: refresh 42 is 000042.png.
    std::snprintf(png, sizeof png, "%06zu.png", i);
    m << "  to see it: glimt-capture --sound " << sound << " --frames DIR writes it as DIR/" << png
      << "\n  " << update;
    return m.str();
  }
  const std::size_t seconds = std::max(golden.seconds.size(), actual.seconds.size());
  for (std::size_t i = 0; i < seconds; ++i) {
    const std::string want = i < golden.seconds.size() ? golden.seconds[i] : "(no sound)";
    const std::string got = i < actual.seconds.size() ? actual.seconds[i] : "(no sound)";
    if (want == got) continue;
    std::ostringstream m;
    m << "second " << i
      << " of the sound is the first that differs from the golden trace\n  golden: " << want
      << "\n  now:    " << got << "\n";
    const std::size_t from =
        i < actual.seconds.size() ? std::size_t(std::atoll(Fields(got)[1].c_str())) : 0;
    // Sound that starts after the last refresh has an index equal to the refresh count, and no
    // place to name.
    if (from < actual.refreshes.size())
      m << "  it starts in refresh " << from << " (" << Where(actual.refreshes[from]) << ")\n";
    m << "  listen to the song (shell/song/) and the player (music/player.cpp): glimt-capture "
         "--sound "
      << sound << " --wav FILE\n  " << update;
    return m.str();
  }
  return "";
}

}  // namespace testing_support
