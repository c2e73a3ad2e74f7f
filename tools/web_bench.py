#!/usr/bin/python3
"""Figures of the web build (scripts/bench.sh prints them): the site's size
as transferred (each file gzipped), from the page's load to the start-up
question on screen, from the answer to the first frame, and the cost of a
frame in headless Chromium (the time from the frame's turn back from the
browser to its swap, over a run of step 9), median of a few runs.

Usage: web_bench.py SITE [RUNS]
"""
import gzip
import os
import statistics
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


def one_run(site, shots):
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
        # Frames of a step in motion, from its first tick.
        browser.press('9')
        start = browser.script("return Module.ambrelPage.frameCost()")
        time.sleep(2.5)
        end = browser.script("return Module.ambrelPage.frameCost()")
        frames = end[1] - start[1]
        cost = (end[0] * end[1] - start[0] * start[1]) / frames if frames else 0.0
        return marks[0], marks[1], cost, frames / 2.5
    finally:
        browser.close()


def main():
    if len(sys.argv) not in (2, 3):
        print('usage: web_bench.py SITE [RUNS]', file=sys.stderr)
        return 2
    site = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    if not os.path.isfile(os.path.join(site, 'ambrel.wasm')):
        print('web_bench.py: no site in %s (cmake --build --preset web)' % site, file=sys.stderr)
        return 1
    raw, packed = site_size(site)
    print('web site: %d files, %.0f KiB, %.0f KiB gzipped (goal: at most 1024 KiB)'
          % (len(os.listdir(site)), raw / 1024, packed / 1024))
    shots = os.path.join('/tmp', 'ambrel-web-bench-%d' % os.getpid())
    os.makedirs(shots, exist_ok=True)
    results = [one_run(site, shots) for _ in range(runs)]
    question = statistics.median(r[0] for r in results)
    first = statistics.median(r[1] for r in results)
    cost = statistics.median(r[2] for r in results)
    rate = statistics.median(r[3] for r in results)
    print('web page load to the question on screen: %.0f ms (median of %d; goal: 1000 ms)' % (question, runs))
    print('web answer to the first frame: %.1f ms (goal: 100 ms)' % first)
    print('web frame in headless Chromium: %.2f ms of drawing calls a frame, %.0f frames a second '
          '(step 9 in motion; SwiftShader rasterizes in the GPU process besides)' % (cost, rate))
    return 0


if __name__ == '__main__':
    sys.exit(main())
