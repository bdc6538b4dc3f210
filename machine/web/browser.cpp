/*
 * Passes calls from C++ to page script, which keeps its state on Module and the document body.
 * Console lines collect in an array whose last entry the ending message reuses, and a nonzero
 * scene sets a flag that chooses that message's wording. Yielding parks the program until a timer
 * or a channel message wakes it.
 */
#include "machine/web/browser.h"

#include <emscripten.h>

// A zero wait goes through a message channel: browsers hold nested zero timers back to 4 ms.
EM_JS(void, glimt_yield, (double ms), {
  Asyncify.handleSleep(function(wakeUp) {
    if (ms > 0) {
      setTimeout(wakeUp, ms);
      return;
    }
    if (!Module.glimtSoon) {
      const channel = new MessageChannel();
      const waiting = [];
      channel.port1.onmessage = function() { waiting.shift()(); };
      Module.glimtSoon = function(f) {
        // Each posted message wakes one waiter, in order, so a push and a post must stay paired: a
        // message that found the list empty would call undefined.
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

EM_JS(void, glimt_page_scene, (int scene), {
  document.body.dataset.scene = String(scene);
  if (scene) Module.glimtShowRan = true;
});

// The last console line (the credits line after the show) takes the hint's place.
EM_JS(void, glimt_page_ended, (int code), {
  const lines = Module.glimtConsole || [];
  const last = lines.length ? lines[lines.length - 1] : "";
  const hint = document.getElementById('hint');
  const end = code !== 0 ? 'GLIMT ended with exit code ' + code
                         : Module.glimtShowRan ? 'the show has ended' : 'GLIMT has ended';
  if (hint) hint.textContent = last ? last + '  \u2014  ' + end : end;
  document.body.dataset.ended = String(code);
});

}  // namespace

double LocalTimeOfDay() { return glimt_local_time_of_day(); }

// The length goes along because a string_view need not end in a zero byte.
void PageConsoleLine(std::string_view utf8) { glimt_page_line(utf8.data(), int(utf8.size())); }

void PageScene(int scene) { glimt_page_scene(scene); }

void PageProgramEnded(int code) { glimt_page_ended(code); }

}  // namespace web
