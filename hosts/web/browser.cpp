#include "hosts/web/browser.h"

#include <emscripten.h>

// A zero wait goes through a message channel: browsers hold nested zero timers back to 4 ms.
EM_JS(void, glimt_yield, (double ms), {
  Asyncify.handleSleep(function(wakeUp) {
    if (ms > 0) {
      // A timer takes whole milliseconds and drops the fraction: rounded up, it does not wake
      // the page a fraction too soon only for the wait to ask for another.
      setTimeout(wakeUp, Math.ceil(ms));
      return;
    }
    if (!Module.glimtSoon) {
      const channel = new MessageChannel();
      const waiting = [];
      channel.port1.onmessage = function() { waiting.shift()(); };
      Module.glimtSoon = function(f) {
        waiting.push(f);
        channel.port2.postMessage(0);
      };
    }
    Module.glimtSoon(wakeUp);
  });
});

namespace web {
namespace {

EM_JS(double, glimt_local_time_of_day, (), {
  const d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});

EM_JS(void, glimt_page_line, (const char* text, int length), {
  const line = UTF8ToString(text, length);
  console.log(line);
  (Module.glimtConsole || (Module.glimtConsole = [])).push(line);
  const log = document.getElementById('console');
  if (log) log.textContent += line + '\n';
});

// The page's body carries the state for its style sheet and for tests (data-scene, data-state,
// data-ended); the page's own script, if it listens, words the hint line.
EM_JS(void, glimt_page_scene, (int scene), {
  document.body.dataset.scene = String(scene);
  if (scene) (Module.glimtScenes || (Module.glimtScenes = [])).push(scene);
});

EM_JS(void, glimt_page_state, (const char* state), {
  const s = UTF8ToString(state);
  document.body.dataset.state = s;
  if (Module.onGlimtState) Module.onGlimtState(s);
});

EM_JS(void, glimt_page_ended, (int code), {
  document.body.dataset.state = 'ended';
  document.body.dataset.ended = String(code);
  if (Module.onGlimtEnded) Module.onGlimtEnded(code);
});

}  // namespace

double LocalTimeOfDay() { return glimt_local_time_of_day(); }

void PageConsoleLine(std::string_view utf8) { glimt_page_line(utf8.data(), int(utf8.size())); }

void PageScene(int scene) { glimt_page_scene(scene); }

void PageState(const char* state) { glimt_page_state(state); }

void PageProgramEnded(int code) { glimt_page_ended(code); }

}  // namespace web
