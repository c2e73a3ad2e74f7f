#!/usr/bin/python3
"""Figures of the web build (scripts/bench.sh prints them): the site's size
as transferred (each file gzipped), from the page's load to the start-up
question on screen, from the answer to the first frame, and the whole cost
of a frame in headless Chromium beside the same frames on the desktop,
median of a few runs.

The frame, both sides alike: the lesson's own frames, unpaced. In the
browser the page's wait for the next animation frame is replaced for the
run by one that hands the turn back to the browser at once (a message to
itself, which no timer throttling delays). Two figures:
- pipelined, the frame's cost: frames drawn back to back as the page
  hands them to the browser, its GPU process drawing one while the program
  makes the next, only the first and the last waited for (gl.finish and a
  read of a pixel, which returns only when the GPU process has drawn it);
  a frame is the time from the first's pixels to the last's over their
  number;
- to its pixels, the frame's latency: every frame waited for so, the time
  from its turn back to its pixels, two round trips to the GPU process a
  frame that a page never makes otherwise.
On the desktop ambrel_render runs the same frames off-screen on llvmpipe,
each swap a read-back of the frame (which waits for its rendering: there
the frame's cost and its latency are one). The frames: step 9 from its
start and its end pose.

Usage: web_bench.py SITE [RUNS [AMBREL_RENDER]]
""" 
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import time

# No compiled copy of the cases is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import cases  # noqa: E402  (the browser and the server of the web cases)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402


def site_size(site):
    raw = packed = 0
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), 'rb') as f:
            data = f.read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
    return raw, packed


FRAMES = 300
PIPELINED = 600

# The page's wait for the next frame, replaced: the turn handed back to
# the browser at once. window.ambrelFrames gets, for a frame waited for to
# its pixels (all of them while ambrelWaitEvery is 1, else the first and
# each ambrelWaitEvery-th), the time from its turn back to its pixels, and
# window.ambrelDone the moment its pixels were done.
UNPACED = """
const page = Module.ambrelPage;
const gl = document.getElementById('canvas').getContext('webgl2');
const pixel = new Uint8Array(4);
const channel = new MessageChannel();
const frames = window.ambrelFrames = [];
const done = window.ambrelDone = [];
window.ambrelWaitEvery = 1;
let count = 0;
let started = null;
let resume = null;
channel.port1.onmessage = () => { started = performance.now(); resume(); };
page.nextFrame = () => {
  if (count++ % window.ambrelWaitEvery === 0) {
    gl.finish();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    const now = performance.now();
    if (started !== null)
      frames.push(now - started);
    done.push(now);
  }
  return new Promise((resolve) => { resume = resolve; channel.port2.postMessage(0); });
};
"""


def one_run(site, shots):
    """Page load to the question, answer to the first frame, the frame to
    its pixels and pipelined, in ms."""
    browser = cases.Browser(site, shots)
    try:
        browser.open()
        browser.wait_for('the question', browser.dialog)
        ActionChains(browser.driver).send_keys('n').perform()
        browser.wait_for('the first frame', lambda: browser.script(
            "return performance.getEntriesByName('ambrel-first-frame').length > 0"))
        marks = browser.script("""
            const at = (name) => performance.getEntriesByName(name)[0].startTime;
            return [at('ambrel-box'), at('ambrel-first-frame') - at('ambrel-answer')];""")
        # Step 9 from its first tick, then its end pose: every frame to its
        # pixels, then again pipelined.
        browser.script(UNPACED)
        browser.press('9', hold=0.05)
        browser.script('window.ambrelFrames.length = 0')
        browser.wait_for('%d frames' % FRAMES, lambda: browser.script('return window.ambrelFrames.length') >= FRAMES)
        frames = browser.script('return window.ambrelFrames.slice(0, %d)' % FRAMES)
        browser.script('window.ambrelWaitEvery = %d' % PIPELINED)
        browser.press('9', hold=0.05)
        browser.script('window.ambrelDone.length = 0')
        browser.wait_for('%d frames pipelined' % PIPELINED,
                         lambda: browser.script('return window.ambrelDone.length') >= 2)
        done = browser.script('return window.ambrelDone.slice(0, 2)')
        return marks[0], marks[1], statistics.mean(frames), (done[1] - done[0]) / PIPELINED
    finally:
        browser.close()


def desktop_frame(render, shots):
    """The mean frame of ambrel_render over the same frames, in ms."""
    out = subprocess.run([render, '--keys', '9', '--frames', str(FRAMES), '--stats', '--out',
                          os.path.join(shots, 'desktop.png')], stdout=subprocess.PIPE, text=True, check=True).stdout
    line = [line for line in out.splitlines() if line.startswith('frames: ')][0]
    return float(line.split(', ')[1].split()[0])


def main():
    if len(sys.argv) not in (2, 3, 4):
        print('usage: web_bench.py SITE [RUNS [AMBREL_RENDER]]', file=sys.stderr)
        return 2
    site = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) >= 3 else 5
    render = sys.argv[3] if len(sys.argv) == 4 else None
    if not os.path.isfile(os.path.join(site, 'ambrel.wasm')):
        print('web_bench.py: no site in %s (cmake --build --preset web)' % site, file=sys.stderr)
        return 1
    raw, packed = site_size(site)
    print('web site: %d files, %.0f KiB, %.0f KiB gzipped (goal: at most 1024 KiB)'
          % (len(os.listdir(site)), raw / 1024, packed / 1024))
    shots = os.path.join('/tmp', 'ambrel-web-bench-%d' % os.getpid())
    os.makedirs(shots, exist_ok=True)
    try:
        results = []
        desktop = []
        for _ in range(runs):
            results.append(one_run(site, shots))
            if render:
                desktop.append(desktop_frame(render, shots))
    finally:
        shutil.rmtree(shots, ignore_errors=True)
    question = statistics.median(r[0] for r in results)
    first = statistics.median(r[1] for r in results)
    frame = statistics.median(r[2] for r in results)
    print('web page load to the question on screen: %.0f ms (median of %d; goal: 1000 ms)' % (question, runs))
    print('web answer to the first frame: %.1f ms (goal: 100 ms)' % first)
    pipelined = statistics.median(r[3] for r in results)
    print('web frame in headless Chromium (SwiftShader), pipelined: %.2f ms (step 9 and its end, %d frames '
          'unpaced back to back)' % (pipelined, PIPELINED))
    print('web frame to its pixels: %.2f ms (%d frames unpaced, each waited for)' % (frame, FRAMES))
    if render:
        mine = statistics.median(desktop)
        print('desktop frame on llvmpipe (ambrel_render, off-screen): %.2f ms (the same frames, each to its read-back)'
              % mine)
        print('the browser\'s frame is %.2f times the desktop\'s pipelined (goal: at most 1), %.2f to its pixels'
              % (pipelined / mine, frame / mine))
    return 0


if __name__ == '__main__':
    sys.exit(main())
