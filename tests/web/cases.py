#!/usr/bin/python3
"""The web build in a real browser: headless Chromium, driven through
chromedriver with real key and pointer events, loads the site from a local
server on 127.0.0.1, and each case compares the canvas with the reference
pictures (tests/reference) by the rule of the end-to-end cases: at most 16
pixels farther apart than 3% of full colour.

Usage: cases.py --site DIR --references DIR --shots DIR CASE
Runs one case; exit 0 when it passed, 1 when it failed (the reason on
standard output, its screenshots in the shots folder), 2 on bad usage.
Every case also fails on any error in the browser's console.
"""
import argparse
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

POSE_TOLERANCE = 16
POSE_FUZZ = '3%'
# The ticks of steps 1 to 9, at 60 a second.
STEP_TICKS = {1: 181, 2: 181, 3: 226, 4: 341, 5: 503, 6: 69, 7: 249, 8: 183, 9: 181}
# The program's texts, as the program has them.
QUESTION = 'Would You Like To Run In Fullscreen Mode?'
REFUSED = 'The Rrquested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?'


class CaseFailed(Exception):
    pass


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Browser:
    """One Chromium with a fresh profile on a page of the local server."""

    def __init__(self, site, shots, extra_flags=(), inject=None, handler=QuietHandler):
        self.shots = shots
        self.site = site
        self.start_server(site, 0, handler)
        self.profile = tempfile.mkdtemp(prefix='ambrel-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        flags = ['--headless=new', '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--no-first-run', '--disable-quic', '--force-device-scale-factor=1',
                 '--enable-unsafe-swiftshader', '--window-size=900,1000', '--user-data-dir=' + self.profile]
        if os.geteuid() == 0:
            flags.append('--no-sandbox')
        for flag in flags + list(extra_flags):
            options.add_argument(flag)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
        self.driver.set_page_load_timeout(60)
        if inject:
            # Runs in every page before the page's own scripts.
            self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': inject})

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.server.shutdown()
            shutil.rmtree(self.profile, ignore_errors=True)

    def start_server(self, site, port, handler=QuietHandler):
        """The local server, of the folder `site`, on `port` (0: any free one)."""
        handler = functools.partial(handler, directory=site)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop_server(self):
        self.server.shutdown()
        self.server.server_close()

    def url(self, path='index.html'):
        return 'http://127.0.0.1:%d/%s' % (self.server.server_address[1], path)

    def open(self, path='index.html'):
        self.driver.get(self.url(path))

    def open_file(self):
        self.driver.get('file://' + os.path.abspath(os.path.join(self.site, 'index.html')))

    def script(self, text, *args):
        return self.driver.execute_script(text, *args)

    def wait_for(self, what, condition, seconds=60):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.1).until(lambda _: condition())
        except TimeoutException:
            raise CaseFailed('%s did not happen within %d s' % (what, seconds))

    # --- The program's message boxes, as the page shows them --------------

    def dialog(self):
        return self.script("""
            const box = document.getElementById('dialog');
            if (!box) return null;
            return {caption: box.querySelector('.caption').textContent,
                    text: box.querySelector('p').textContent,
                    buttons: [...box.querySelectorAll('button')].map(b => b.textContent)};""")

    def expect_dialog(self, caption, text, buttons):
        box = self.wait_for('the box "%s"' % caption, self.dialog)
        if box != {'caption': caption, 'text': text, 'buttons': buttons}:
            raise CaseFailed('the box shown is %r, not %r' % (box, (caption, text, buttons)))

    def dialog_button(self, label):
        for button in self.driver.find_elements(By.CSS_SELECTOR, '#dialog button'):
            if button.text == label:
                return button
        raise CaseFailed('the box has no button %s' % label)

    def wait_dialog_gone(self):
        self.wait_for('the box to go', lambda: self.dialog() is None, 10)

    # --- Keys and the page's buttons -------------------------------------------

    def press(self, key, hold=0.2):
        ActionChains(self.driver).key_down(key).pause(hold).key_up(key).perform()

    def tap(self, code):
        button = self.driver.find_element(By.CSS_SELECTOR, '#controls button[data-code="%s"]' % code)
        ActionChains(self.driver).move_to_element(button).click().perform()

    def hold_button(self, code, seconds):
        button = self.driver.find_element(By.CSS_SELECTOR, '#controls button[data-code="%s"]' % code)
        ActionChains(self.driver).move_to_element(button).click_and_hold().pause(seconds).release().perform()

    # --- The canvas ----------------------------------------------------------------

    def shot(self, name):
        path = os.path.join(self.shots, name + '.png')
        self.driver.find_element(By.ID, 'canvas').screenshot(path)
        return path

    def settled_shot(self, name, seconds=90, ticks=0):
        """After `ticks` frames' time (a step's length: its still phases
        are not its end), shots half a second apart until two are the
        same."""
        time.sleep(ticks / 60)
        path = self.shot(name)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            time.sleep(0.5)
            again = self.shot(name + '-next')
            if differing_pixels(path, again, '0') == 0:
                os.remove(again)
                return path
            os.replace(again, path)
        raise CaseFailed('%s: the picture still changes after %d s' % (name, seconds))

    def check_console(self, expected=()):
        """No error in the console but those matching one of the patterns
        of `expected` (the browser's own words on a failure a case makes)."""
        errors = [entry['message'] for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE'
                  and not any(re.search(pattern, entry['message']) for pattern in expected)]
        if errors:
            raise CaseFailed('errors in the console:\n  ' + '\n  '.join(errors))


def differing_pixels(a, b, fuzz, diff='null:', masks=()):
    """Pixels of a and b farther apart than fuzz; with masks, both with
    those boxes blacked out first (into the folder of a)."""
    if masks:
        masked = []
        for i, path in enumerate((a, b)):
            out = os.path.join(os.path.dirname(a), os.path.basename(a) + '.masked%d.png' % i)
            draw = []
            for box in masks:
                draw += ['-draw', 'rectangle %d,%d %d,%d' % box]
            subprocess.run(['convert', path, '-fill', 'black'] + draw + [out], check=True)
            masked.append(out)
        a, b = masked
    result = subprocess.run(['compare', '-metric', 'AE', '-fuzz', fuzz, a, b, diff],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        return int(float(result.stdout.split()[0]))
    except (ValueError, IndexError):
        raise CaseFailed('cannot compare %s with %s: %s' % (a, b, result.stdout.strip()))


class Case:
    def __init__(self, browser, references):
        self.b = browser
        self.references = references

    def matches(self, name, reference, masks=(), tolerance=POSE_TOLERANCE):
        shot = os.path.join(self.b.shots, name + '.png')
        diff = os.path.join(self.b.shots, name + '-diff.png')
        count = differing_pixels(shot, os.path.join(self.references, reference + '.png'), POSE_FUZZ, diff, masks)
        if count > tolerance:
            raise CaseFailed('%s.png and %s.png differ in %d pixels (at most %d may); see %s'
                             % (name, reference, count, tolerance, diff))
        os.remove(diff)

    def settled_match(self, name, reference, ticks=0, masks=(), tolerance=POSE_TOLERANCE):
        """The settled picture `name` (after `ticks` frames) against a reference."""
        self.b.settled_shot(name, ticks=ticks)
        self.matches(name, reference, masks, tolerance)

    def start_windowed(self, by_pointer=False):
        """The page loaded, the start-up question answered No."""
        self.b.open()
        self.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
        if by_pointer:
            ActionChains(self.b.driver).move_to_element(self.b.dialog_button('No')).click().perform()
        else:
            ActionChains(self.b.driver).send_keys('n').perform()
        self.b.wait_dialog_gone()
        self.settled_match('start', 'pose0')

    def play_all_steps(self, play):
        for step in range(1, 10):
            play(str(step))
            self.b.settled_shot('pose%d' % step, ticks=STEP_TICKS[step])
            self.matches('pose%d' % step, 'pose%d' % step)
        play('0')
        self.settled_match('back', 'pose0')


# --- The cases ---------------------------------------------------------------------------

def case_lesson_keys(c):
    """Every end pose with the keyboard, then 0 back to the flat sheet."""
    c.start_windowed()
    c.play_all_steps(lambda key: c.b.press(key))


def case_lesson_buttons(c):
    """The question answered by pointer, every end pose from the page's buttons."""
    c.start_windowed(by_pointer=True)
    c.play_all_steps(lambda key: c.b.tap('Digit' + key))


def drag(c, dx, dy):
    """A drag on the canvas by (dx, dy) pixels, in steps."""
    canvas = c.b.driver.find_element(By.ID, 'canvas')
    actions = ActionChains(c.b.driver).move_to_element(canvas).click_and_hold().pause(0.2)
    steps = 5
    for i in range(steps):
        actions.move_by_offset(dx * (i + 1) // steps - dx * i // steps, dy * (i + 1) // steps - dy * i // steps)
        actions.pause(0.05)
    actions.pause(0.2).release().perform()


def case_turns(c):
    """Turned views: a drag turns as the arrows do, one degree per 2 pixels
    (a drag 120 px right and 70 px up is the pose of Right held 60 ticks
    and Up 35); a held arrow button turns, R resets."""
    c.start_windowed()
    c.b.press('4')
    c.b.settled_shot('pose4', ticks=STEP_TICKS[4])
    drag(c, 120, 0)
    drag(c, 0, -70)
    c.settled_match('dragged', 'pose4-yaw-60-pitch35')
    c.b.press('r')
    c.settled_match('reset', 'pose4')
    c.b.press('9')
    c.b.settled_shot('pose9', ticks=STEP_TICKS[9])
    drag(c, -80, 0)
    drag(c, 0, -50)
    # The crane seen from above and the side, some 60 outlines at slants.
    c.settled_match('dragged9', 'pose9-yaw40-pitch25')
    c.b.tap('KeyR')
    c.b.hold_button('ArrowLeft', 0.5)
    c.b.settled_shot('held-left')
    if differing_pixels(c.b.shots + '/held-left.png', c.b.shots + '/pose9.png', '1%') < 200:
        raise CaseFailed('holding the Left button did not turn the model')
    c.b.tap('KeyR')
    c.settled_match('reset-button', 'pose9')


# The help lines and the pace line under them, and the prompt: what the
# paused picture shows beside the reference's frame.
TEXT_MASKS = ((0, 0, 639, 160), (168, 434, 612, 474))


def case_pause_scrub(c):
    """Step 3 played to its end and paused, then 113 ticks back (by the
    page's keys): the frame of tick 113. Paused, the picture holds."""
    c.start_windowed()
    c.b.press('3')
    c.settled_match('pose3', 'pose3', ticks=STEP_TICKS[3])
    c.b.press(Keys.SPACE)
    actions = ActionChains(c.b.driver)
    for _ in range(113):
        actions.key_down(',').pause(0.04).key_up(',').pause(0.04)
    actions.perform()
    c.settled_match('tick113', 'pose3-tick113', masks=TEXT_MASKS)
    time.sleep(1)
    c.b.shot('tick113-later')
    if differing_pixels(c.b.shots + '/tick113.png', c.b.shots + '/tick113-later.png', '0') != 0:
        raise CaseFailed('the paused picture changed')
    c.b.tap('Space')
    c.settled_match('went-on', 'pose3', ticks=STEP_TICKS[3] - 113)


# Where the line that says the lesson is paused or slowed is drawn.
PACE_LINE_BOX = (24, 126, 480, 160)


def pace_box_pixels(a, b):
    """Pixels of the pace line's box in which pictures a and b differ."""
    x0, y0, x1, y1 = PACE_LINE_BOX
    masks = ((0, 0, 639, y0 - 1), (0, y1 + 1, 639, 479), (0, 0, x0 - 1, 479), (x1 + 1, 0, 639, 479))
    return differing_pixels(a, b, POSE_FUZZ, masks=masks)


def pace_line_pixels(c, name, reference):
    """Pixels of the pace line's box in which shot `name` differs from the
    reference picture (which has no pace line)."""
    return pace_box_pixels(os.path.join(c.b.shots, name + '.png'), os.path.join(c.references, reference + '.png'))


def case_pace_buttons(c):
    """The page's pace buttons: Pause holds the step and Tick back / Tick on
    move it by ticks, Pause again goes on; Slower says so in the pace line
    and Faster takes it back; Step back plays the step before."""
    c.start_windowed()
    c.b.tap('Digit3')
    c.settled_match('pose3', 'pose3', ticks=STEP_TICKS[3])
    c.b.tap('Space')
    for _ in range(3):
        c.b.tap('Comma')
    c.b.settled_shot('back3')
    if differing_pixels(c.b.shots + '/back3.png', c.b.shots + '/pose3.png', POSE_FUZZ, masks=TEXT_MASKS) < 20:
        raise CaseFailed('three ticks back did not move the paused step')
    if pace_line_pixels(c, 'back3', 'pose3') < 100:
        raise CaseFailed('no line says that the lesson is paused')
    for _ in range(3):
        c.b.tap('Period')
    c.settled_match('on3', 'pose3', masks=TEXT_MASKS)
    c.b.tap('Space')
    c.settled_match('going-on', 'pose3')
    c.b.tap('Minus')
    c.b.settled_shot('slower')
    if pace_line_pixels(c, 'slower', 'pose3') < 100:
        raise CaseFailed('no line says that the lesson is slowed')
    c.b.tap('Equal')
    c.settled_match('faster', 'pose3')
    c.b.tap('Backspace')
    c.settled_match('pose2', 'pose2', ticks=STEP_TICKS[2])


def in_fullscreen(c):
    return c.b.script("return document.fullscreenElement === document.getElementById('app')")


# The fullscreen picture and a reference, both scaled down to a quarter
# (160 x 120, each pixel the mean of its square): pixels farther apart than
# 20% of full colour. The browser's scaling to the screen and ours back
# leave a few to two dozen at the edges of letters and folds; a picture
# shifted by three pixels leaves some 800, another pose over 1,700.
SCALED_SIZE = '160x120'
SCALED_FUZZ = '20%'
SCALED_TOLERANCE = 60


def boxes(c, *selectors):
    """The boxes (left, top, right, bottom) of elements, by CSS selector."""
    return c.b.script("""return [...arguments].map((s) => { const r = document.querySelector(s).getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom]; });""", *selectors)


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and min(a[3], b[3]) - max(a[1], b[1]) > 0.5


def fullscreen_matches(c, name, reference, ticks=0):
    """In fullscreen (the whole app): the picture at 4:3 beside or under
    the controls, all of them on the screen and none over another, as
    large as the space the controls leave (its height or its width
    reaches that space's); scaled back down it is the reference."""
    width, height = c.b.script("return [innerWidth, innerHeight]")
    canvas, panel, leave = boxes(c, '#canvas', '#panel', '#fullscreen')
    w, h = canvas[2] - canvas[0], canvas[3] - canvas[1]
    if abs(w * 3 - h * 4) > 2:
        raise CaseFailed('in fullscreen the picture is %.1f x %.1f, not 4:3' % (w, h))
    for box in (canvas, panel):
        if box[0] < -0.5 or box[1] < -0.5 or box[2] > width + 0.5 or box[3] > height + 0.5:
            raise CaseFailed('in a screen of %d x %d, %r is not all on it' % (width, height, box))
    if overlap(canvas, panel):
        raise CaseFailed('the picture %r and the controls %r overlap' % (canvas, panel))
    if c.b.driver.find_element(By.ID, 'fullscreen').text != 'Leave fullscreen':
        raise CaseFailed('in fullscreen the button reads %r' % c.b.driver.find_element(By.ID, 'fullscreen').text)
    beside = panel[0] >= canvas[2]
    room_w = width - 20 - ((panel[2] - panel[0]) + 10 if beside else 0)
    room_h = height - 20 - (0 if beside else (panel[3] - panel[1]) + 10)
    if w < room_w - 4 and h < room_h - 4:
        raise CaseFailed('the fullscreen picture (%.0f x %.0f) is smaller than the room the controls leave (%.0f x %.0f)'
                         % (w, h, room_w, room_h))
    path = c.b.settled_shot(name, ticks=ticks)
    scaled = []
    for source, out in ((path, name + '-scaled.png'), (os.path.join(c.references, reference + '.png'), name + '-ref.png')):
        out = os.path.join(c.b.shots, out)
        subprocess.run(['convert', source, '-filter', 'Box', '-resize', SCALED_SIZE + '!', out], check=True)
        scaled.append(out)
    diff = os.path.join(c.b.shots, name + '-diff.png')
    count = differing_pixels(scaled[0], scaled[1], SCALED_FUZZ, diff)
    if count > SCALED_TOLERANCE:
        raise CaseFailed('%s scaled down and %s differ in %d pixels (at most %d may); see %s'
                         % (name, reference, count, SCALED_TOLERANCE, diff))


def case_fullscreen(c):
    """Yes by the keyboard asks for fullscreen, where the picture is the
    screen's at 4:3 (the flat sheet and step 9's end, against the
    references); F1 back to the page and F1 (the page's button) to
    fullscreen again."""
    c.b.open()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    ActionChains(c.b.driver).send_keys(Keys.ENTER).perform()
    c.b.wait_dialog_gone()
    c.b.wait_for('fullscreen', lambda: in_fullscreen(c), 20)
    fullscreen_matches(c, 'fullscreen', 'pose0')
    c.b.press('9')
    fullscreen_matches(c, 'fullscreen9', 'pose9', ticks=STEP_TICKS[9])
    c.b.press('0')
    c.b.press(Keys.F1)
    c.b.wait_for('the page again', lambda: not in_fullscreen(c), 20)
    c.settled_match('windowed', 'pose0')
    c.b.tap('F1')
    c.b.wait_for('fullscreen again', lambda: in_fullscreen(c), 20)


def case_fullscreen_refused(c):
    """Yes answered by the page's own script, with no user gesture: the
    browser refuses fullscreen, the refused-mode question follows; Yes
    there gives the lesson in the page."""
    c.b.open()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    c.b.script("document.querySelector('#dialog button[data-answer=\"6\"]').click()")
    c.b.wait_for('the refused-mode question', lambda: (c.b.dialog() or {}).get('caption') == 'Ambrel')
    c.b.expect_dialog('Ambrel', REFUSED, ['Yes', 'No'])
    ActionChains(c.b.driver).send_keys('y').perform()
    c.b.wait_dialog_gone()
    c.settled_match('windowed', 'pose0')
    if in_fullscreen(c):
        raise CaseFailed('fullscreen after the refusal')


def ended_text(c):
    return c.b.script("const n = document.getElementById('notice'); return n.hidden ? null : n.innerText;")


def case_escape(c):
    """Esc ends the lesson; the page says so and starts it again."""
    c.start_windowed()
    c.b.press(Keys.ESCAPE)
    text = c.b.wait_for('the page after Esc', lambda: ended_text(c), 20)
    if 'The lesson has ended.' not in text:
        raise CaseFailed('the page says %r after Esc' % text)
    again = c.b.driver.find_element(By.CSS_SELECTOR, '#notice button')
    if again.text != 'Start again':
        raise CaseFailed('the page offers %r' % again.text)
    ActionChains(c.b.driver).move_to_element(again).click().perform()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])


def case_refused_and_closed(c):
    """No to the refused-mode question: the program's closing box, then
    the page after the lesson with its exit code."""
    c.b.open()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    c.b.script("document.querySelector('#dialog button[data-answer=\"6\"]').click()")
    c.b.wait_for('the refused-mode question', lambda: (c.b.dialog() or {}).get('caption') == 'Ambrel')
    ActionChains(c.b.driver).send_keys('n').perform()
    c.b.wait_for('the closing box', lambda: (c.b.dialog() or {}).get('caption') == 'ERROR')
    c.b.expect_dialog('ERROR', 'Program Will Now Close.', ['OK'])
    ActionChains(c.b.driver).send_keys(Keys.ENTER).perform()
    text = c.b.wait_for('the page after the lesson', lambda: ended_text(c), 20)
    if 'could not be set up (exit code 1)' not in text:
        raise CaseFailed('the page says %r' % text)


def case_context_lost(c):
    """A lost WebGL context stops the lesson with a word on the page; given
    back, the lesson goes on where it was."""
    c.start_windowed()
    c.b.press('1')
    c.b.settled_shot('pose1', ticks=STEP_TICKS[1])
    c.b.script("window.ambrelLoser = document.getElementById('canvas').getContext('webgl2')"
               ".getExtension('WEBGL_lose_context'); window.ambrelLoser.loseContext();")
    text = c.b.wait_for('the word on the lost graphics', lambda: ended_text(c), 20)
    if 'took the graphics away' not in text:
        raise CaseFailed('the page says %r' % text)
    c.b.script("window.ambrelLoser.restoreContext();")
    c.b.wait_for('the notice to go', lambda: ended_text(c) is None, 20)
    c.settled_match('restored', 'pose1')
    c.b.press('2')
    c.settled_match('pose2', 'pose2', ticks=STEP_TICKS[2])


# Counts, in the page, the WebGL calls that draw (clear, drawArrays,
# drawElements) and the frames drawn into the canvas, each shown when its
# turn ends (a clear of the colour buffer, with which every frame starts),
# each as made while the page was shown or hidden.
GL_COUNTER = """
(() => {
  const counts = window.ambrelGlCalls = {drawn: 0, drawnHidden: 0, shown: 0, shownHidden: 0};
  const proto = WebGL2RenderingContext.prototype;
  const count = (name, key, when) => {
    const original = proto[name];
    proto[name] = function () {
      if (when(arguments))
        counts[document.hidden ? key + 'Hidden' : key] += 1;
      return original.apply(this, arguments);
    };
  };
  count('clear', 'shown', (args) => (args[0] & WebGL2RenderingContext.COLOR_BUFFER_BIT) !== 0);
  for (const name of ['clear', 'drawArrays', 'drawElements'])
    count(name, 'drawn', () => true);
})();
"""


def gl_calls(c):
    return c.b.script('return Object.assign({}, window.ambrelGlCalls)')


def case_hidden_page(c):
    """A page hidden behind another tab (to the program a minimized
    window): while hidden no WebGL call draws or shows a frame, and the
    lesson's ticks go on (step 6, started as the page is hidden, has ended
    when it is shown again); shown, the end pose at once and the step after
    it plays."""
    c.start_windowed()
    c.b.script("window.ambrelSeen = []; document.addEventListener('visibilitychange', "
               "() => ambrelSeen.push(document.visibilityState));")
    if gl_calls(c)['drawn'] == 0 or gl_calls(c)['shown'] == 0:
        raise CaseFailed('no WebGL calls counted while the lesson is shown: %r' % gl_calls(c))
    c.b.press('6', hold=0.05)
    page = c.b.driver.current_window_handle
    c.b.script("window.open('about:blank')")
    c.b.wait_for('the page to be hidden', lambda: c.b.script("return document.visibilityState") == 'hidden', 20)
    # Step 6 is 69 ticks (1.15 s); the page stays hidden for more than three
    # times that.
    time.sleep(4)
    hidden = gl_calls(c)
    other = [handle for handle in c.b.driver.window_handles if handle != page][0]
    c.b.driver.switch_to.window(other)
    c.b.driver.close()
    c.b.driver.switch_to.window(page)
    c.b.wait_for('the page to be shown', lambda: c.b.script("return document.visibilityState") == 'visible', 20)
    if c.b.script("return window.ambrelSeen") != ['hidden', 'visible']:
        raise CaseFailed('the page saw %r' % c.b.script("return window.ambrelSeen"))
    if hidden['drawnHidden'] != 0 or hidden['shownHidden'] != 0:
        raise CaseFailed('frames were drawn while the page was hidden: %r' % hidden)
    # Two frames shown since: the first picture drawn after the page came
    # back is the step's end, not the step in motion.
    shown = gl_calls(c)['shown']
    c.b.wait_for('frames after the page came back', lambda: gl_calls(c)['shown'] >= shown + 2, 20)
    c.b.shot('shown-again')
    c.matches('shown-again', 'pose6')
    c.b.press('7')
    c.settled_match('pose7', 'pose7', ticks=STEP_TICKS[7])


def notice_shown(c, *words, name='failure'):
    """The page's notice over the picture, saying each of `words`; a shot
    of the stage (the canvas and the notice over it) that shows them."""
    text = c.b.wait_for('the words "%s"' % words[0], lambda: ended_text(c), 30)
    if not all(w in text for w in words):
        raise CaseFailed('the page says %r, not %r' % (text, words))
    stage = c.b.driver.find_element(By.ID, 'stage')
    canvas = c.b.driver.find_element(By.ID, 'canvas')
    notice = c.b.driver.find_element(By.ID, 'notice')
    if notice.rect != stage.rect or canvas.rect['width'] < 100:
        raise CaseFailed('the notice %r does not cover the picture %r' % (notice.rect, canvas.rect))
    path = os.path.join(c.b.shots, name + '.png')
    stage.screenshot(path)
    # The words are light on a dark ground: some of the picture is bright.
    bright = subprocess.run(['convert', path, '-colorspace', 'Gray', '-threshold', '50%', '-format', '%[fx:mean]', 'info:'],
                            stdout=subprocess.PIPE, text=True, check=True).stdout
    if float(bright) < 0.003:
        raise CaseFailed('the shot of the page is blank (%s of it bright); see %s' % (bright, path))
    return text


def not_started(c, words):
    """The page loaded says `words` over the picture, and never starts the program."""
    c.b.open()
    notice_shown(c, words)
    if c.b.script("return typeof Module !== 'undefined' && !!Module.calledRun"):
        raise CaseFailed('the program was started')


def case_no_webgl2(c):
    """A browser with WebGL 2 turned off: the page says so, and loads nothing."""
    not_started(c, 'Ambrel draws with WebGL 2, which this browser has but cannot give it now')


def case_no_webgl2_api(c):
    """A browser that has never heard of WebGL 2: the page says so."""
    not_started(c, 'Ambrel draws with WebGL 2, which this browser does not offer.')


def case_webgl2_refused(c):
    """The browser has WebGL 2 but gives none for the lesson's canvas: the
    program's box says it, then the page says the lesson could not start,
    and why."""
    c.b.open()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    ActionChains(c.b.driver).send_keys('n').perform()
    c.b.wait_for('the box on the context', lambda: (c.b.dialog() or {}).get('caption') == 'ERROR')
    c.b.expect_dialog('ERROR', "Can't Create A GL Rendering Context.", ['OK'])
    ActionChains(c.b.driver).send_keys(Keys.ENTER).perform()
    notice_shown(c, 'The lesson has ended: its window could not be set up (exit code 1).',
                 'the browser cannot make a WebGL 2 context for the canvas')


def case_wasm_missing(c):
    """A site without its ambrel.wasm: the page says it did not arrive."""
    not_started(c, 'The lesson could not be loaded: ambrel.wasm did not arrive (the server answered 404')


def case_wasm_truncated(c):
    """A site whose ambrel.wasm is cut short: the page says it is broken."""
    not_started(c, 'The lesson could not be loaded: ambrel.wasm arrived broken or cut short')


def canvas_box(c):
    return c.b.script("const r = document.getElementById('canvas').getBoundingClientRect(); return [r.width, r.height];")


def case_page_sizes(c):
    """The picture 1:1 in a page at least 660 px wide; in a narrower one
    (tall enough for the caption and the rows of buttons under it) scaled
    down to fit at 4:3, the buttons still playing the lesson."""
    c.start_windowed()
    if canvas_box(c) != [640, 480]:
        raise CaseFailed('the canvas is shown at %r in a page 900 px wide' % canvas_box(c))
    c.b.driver.set_window_size(480, 1100)
    width = c.b.script('return document.documentElement.clientWidth')
    c.b.wait_for('the canvas to fit', lambda: canvas_box(c)[0] <= width - 20)
    w, h = canvas_box(c)
    if abs(w * 3 - h * 4) > 4 or w < width - 24:
        raise CaseFailed('in a page %d px wide the canvas is %r, not the width less the margins at 4:3' % (width, [w, h]))
    c.b.tap('Digit6')
    c.b.settled_shot('narrow-pose6', ticks=STEP_TICKS[6])
    c.b.driver.set_window_size(900, 1000)
    c.b.wait_for('the canvas 1:1 again', lambda: canvas_box(c) == [640, 480])
    c.settled_match('pose6', 'pose6')


def still_after(c, name, before):
    """The model turned since the shot `before` and is still now: two shots
    0.6 s apart are the same."""
    time.sleep(0.3)
    a = c.b.shot(name)
    time.sleep(0.6)
    b = c.b.shot(name + '-later')
    if differing_pixels(a, before, '1%') < 200:
        raise CaseFailed('%s: the held arrow did not turn the model' % name)
    moved = differing_pixels(a, b, '0')
    if moved != 0:
        raise CaseFailed('%s: the model still turns after the arrow was let go (%d pixels changed)' % (name, moved))


def in_other_window(kind, then):
    """`then` done in a new window or tab (`kind`), which takes the focus
    (a tab also hides the page); closed again, back to the page."""
    def run(c):
        d = c.b.driver
        page = d.current_window_handle
        d.switch_to.new_window(kind)
        then(d)
        d.close()
        d.switch_to.window(page)
    return run


def in_frame(then):
    """`then` done in a frame added to the page whose field has taken the
    focus (by a click): the page's window loses the focus to it, as to
    another window; the frame removed again, the canvas focused."""
    def run(c):
        d = c.b.driver
        c.b.script("""const f = document.createElement('iframe'); f.id = 'other'; f.title = 'Another field';
            f.srcdoc = '<input aria-label="field">'; document.body.appendChild(f);""")
        c.b.wait_for('the frame', lambda: c.b.script(
            "const f = document.getElementById('other'); return !!(f.contentDocument && f.contentDocument.querySelector('input'))"), 10)
        d.switch_to.frame(d.find_element(By.ID, 'other'))
        ActionChains(d).move_to_element(d.find_element(By.TAG_NAME, 'input')).click().perform()
        then(d)
        d.switch_to.default_content()
        c.b.script("document.getElementById('other').remove(); document.getElementById('canvas').focus();")
    return run


def modifier_between(key):
    """The modifier pressed, the arrow let go, the modifier let go."""
    return lambda c: ActionChains(c.b.driver).key_down(key).pause(0.1).key_up(Keys.ARROW_LEFT).pause(0.1) \
        .key_up(key).perform()


# Left held, then what comes before it is let go: each ends with the model
# still. With a window or tab taking the focus, the key-up goes to it.
HELD_KEYS = (
    ('ctrl', modifier_between(Keys.CONTROL)),
    ('meta', modifier_between(Keys.META)),
    ('alt', modifier_between(Keys.ALT)),
    ('blur', in_frame(lambda d: ActionChains(d).key_up(Keys.ARROW_LEFT).perform())),
    ('hidden', in_other_window('tab', lambda d: ActionChains(d).key_up(Keys.ARROW_LEFT).perform())),
)


def case_held_keys(c):
    """No key stays held: Left held while Ctrl, Meta or Alt is pressed,
    the page loses the focus or is hidden (the table HELD_KEYS)."""
    c.start_windowed()
    for name, between in HELD_KEYS:
        before = c.b.shot(name + '-before')
        ActionChains(c.b.driver).key_down(Keys.ARROW_LEFT).pause(0.4).perform()
        between(c)
        still_after(c, name, before)


# The keys of the pace, as CDP's key events name them: code, key, the
# Windows virtual-key code.
CDP_KEYS = {'Space': (' ', 32), 'Minus': ('-', 189), 'Equal': ('=', 187), 'Backspace': ('Backspace', 8),
            'PageUp': ('PageUp', 33), 'PageDown': ('PageDown', 34)}


def quick_taps(c, code, count, spacing, by_pointer):
    """`count` taps of a key (or its button), each press let go at once,
    `spacing` seconds between taps; through CDP, so that they come as close
    as the browser takes them."""
    d = c.b.driver
    if by_pointer:
        x, y = c.b.script("""const r = document.querySelector('#controls button[data-code="' + arguments[0] + '"]')
            .getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];""", code)
        d.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': x, 'y': y})
        events = [('Input.dispatchMouseEvent', dict(type=t, x=x, y=y, button='left', buttons=b, clickCount=1))
                  for t, b in (('mousePressed', 1), ('mouseReleased', 0))]
    else:
        key, vk = CDP_KEYS[code]
        events = [('Input.dispatchKeyEvent', dict(type=t, code=code, key=key, windowsVirtualKeyCode=vk))
                  for t in ('rawKeyDown', 'keyUp')]
    for i in range(count):
        if i and spacing:
            time.sleep(spacing)
        for command, args in events:
            d.execute_cdp_cmd(command, args)


def shots_pace_pixels(c, a, b):
    """Pixels of the pace line's box in which shots a and b differ."""
    return pace_box_pixels(os.path.join(c.b.shots, a + '.png'), os.path.join(c.b.shots, b + '.png'))


# Quick taps of the latched pace keys, and what the pace line says after
# them: every press counts once.
QUICK_TAPS = (
    ('Minus', 3, 'eighth'),    # 1/8 speed
    ('Equal', 3, 'plain'),     # back to 1x
    ('Space', 3, 'paused'),    # paused
    ('Space', 3, 'plain'),     # going on
)
# Between taps: none (as fast as CDP sends them), one frame, two frames.
TAP_SPACINGS = (0, 1 / 60, 2 / 60)


def case_quick_taps(c):
    """Taps of Space, -, + and Backspace (keys and the page's buttons) as
    close as the browser sends them, a frame apart and two frames apart:
    each counts once (the table QUICK_TAPS at each of TAP_SPACINGS); two
    quick Step backs from step 3 play step 1."""
    c.start_windowed()
    c.b.press('3')
    c.settled_match('pose3', 'pose3', ticks=STEP_TICKS[3])
    # What the pace line says after slow taps.
    c.b.shot('plain')
    for _ in range(3):
        c.b.press('-')
    c.b.settled_shot('eighth')
    for _ in range(3):
        c.b.press('=')
    c.b.press(Keys.SPACE)
    c.b.settled_shot('paused')
    c.b.press(Keys.SPACE)
    if shots_pace_pixels(c, 'eighth', 'plain') < 100 or shots_pace_pixels(c, 'paused', 'plain') < 100 \
            or shots_pace_pixels(c, 'paused', 'eighth') < 20:
        raise CaseFailed('slow taps of - and Space did not give their pace lines; see eighth.png and paused.png')
    for spacing in TAP_SPACINGS:
        for by_pointer in (False, True):
            row = '%s, %.0f ms apart' % ('buttons' if by_pointer else 'keys', spacing * 1000)
            for code, count, expected in QUICK_TAPS:
                name = 'taps-%s-%d-%d-%s' % (code, count, round(spacing * 1000), 'buttons' if by_pointer else 'keys')
                quick_taps(c, code, count, spacing, by_pointer)
                c.b.settled_shot(name)
                wrong = shots_pace_pixels(c, name, expected)
                if wrong > POSE_TOLERANCE:
                    raise CaseFailed('%d quick taps of %s (%s) do not give the pace line of %s.png (%d pixels differ); '
                                     'see %s.png' % (count, code, row, expected, wrong, name))
    for spacing in TAP_SPACINGS:
        c.b.press('3')
        c.b.settled_shot('pose3-again', ticks=STEP_TICKS[3])
        quick_taps(c, 'Backspace', 2, spacing, spacing > 0.02)
        c.settled_match('back-twice-%d' % round(spacing * 1000), 'pose1', ticks=STEP_TICKS[1])


def case_file_page(c):
    """The page opened as a file: it says that it must come from a web
    server, with the command that serves it, and loads nothing."""
    c.b.open_file()
    text = notice_shown(c, 'must come from a web server', 'python3 -m http.server -d build/web/site 8000')
    if c.b.script("return typeof Module !== 'undefined'"):
        raise CaseFailed('the page started loading the program from a file: %r' % text)


class PacedHandler(QuietHandler):
    """Serves ambrel.wasm as a slow or stalled server does: `delay` seconds
    before the answer, then `rate` bytes a second, and nothing more after
    `stall_after` bytes; each of them until `released` is set (at most a
    minute), after which the file comes as from any server."""
    delay = 0
    rate = None
    stall_after = None
    released = threading.Event()

    def do_GET(self):
        if not self.path.split('?')[0].endswith('/ambrel.wasm') or self.released.is_set():
            return super().do_GET()
        with open(os.path.join(self.directory, 'ambrel.wasm'), 'rb') as f:
            data = f.read()
        if self.released.wait(self.delay):
            return super().do_GET()
        try:
            self.send_response(200)
            self.send_header('Content-Type', 'application/wasm')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            sent = 0
            chunk = 4096
            while sent < len(data):
                if self.stall_after is not None and sent >= self.stall_after:
                    self.released.wait(60)
                    return
                self.wfile.write(data[sent:sent + chunk])
                self.wfile.flush()
                sent += chunk
                if self.rate:
                    time.sleep(chunk / self.rate)
        except (BrokenPipeError, ConnectionResetError):
            pass


class StalledHandler(PacedHandler):
    stall_after = 16384


class SlowHandler(PacedHandler):
    delay = 3
    rate = 30000


def loading_state(c):
    return c.b.script("""const l = document.getElementById('loading'), bar = document.getElementById('loading-bar');
        return !l || l.hidden ? null : {text: l.innerText, value: bar.hasAttribute('value') ? bar.value : null, max: bar.max};""")


def case_wasm_stalled(c):
    """ambrel.wasm stops coming after 16 KB: the page says at once that it
    is loading, with the bytes that came; after 20 s without more it says
    so, and Try again (the server answering again) starts the lesson."""
    c.b.open()
    state = c.b.wait_for('the page saying how much has come',
                         lambda: (loading_state(c) or {}).get('value') and loading_state(c), 5)
    if 'Loading the lesson: 16 of' not in state['text']:
        raise CaseFailed('while loading the page says %r' % state)
    if ended_text(c) is not None:
        raise CaseFailed('the page says %r while the lesson loads' % ended_text(c))
    started = time.monotonic()
    text = notice_shown(c, 'Nothing of the lesson has arrived for 20 seconds', 'the server is slow or has stopped',
                        name='stalled')
    waited = time.monotonic() - started
    if waited < 15:
        raise CaseFailed('the page gave up after %.0f s: %r' % (waited, text))
    again = c.b.driver.find_element(By.CSS_SELECTOR, '#notice button')
    if again.text != 'Try again':
        raise CaseFailed('the page offers %r' % again.text)
    PacedHandler.released.set()
    ActionChains(c.b.driver).move_to_element(again).click().perform()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])


def case_wasm_slow(c):
    """ambrel.wasm answered after 3 s and sent at 30 KB/s: the page says
    from the first moment that it is loading, then how much of it has come,
    and the lesson starts when it is all there."""
    c.b.open()
    first = loading_state(c)
    if first is None or 'Loading the lesson' not in first['text']:
        raise CaseFailed('the page says %r before ambrel.wasm answers' % first)
    seen = c.b.wait_for('some of ambrel.wasm counted', lambda: (loading_state(c) or {}).get('value'), 10)
    more = c.b.wait_for('more of ambrel.wasm counted',
                        lambda: loading_state(c) is None or (loading_state(c)['value'] or 0) > seen, 10)
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    if loading_state(c) is not None:
        raise CaseFailed('the lesson started with the loading words still shown: %r (after %r)' % (loading_state(c), more))


# --- Touch first -------------------------------------------------------------------------

def emulate(c, width, height, scale=1, mobile=True, touch=True):
    """A phone's or tablet's viewport (CSS pixels, device pixel ratio
    `scale`), with touch."""
    d = c.b.driver
    d.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                      {'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': mobile})
    d.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': touch, 'maxTouchPoints': 5})


def centre(c, selector):
    return c.b.script("""const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];""", selector)


def touch(c, kind, *points):
    """One CDP touch event (touchStart, touchMove, touchEnd, touchCancel) with the fingers at `points`."""
    c.b.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
        'type': kind, 'touchPoints': [{'x': x, 'y': y, 'id': i} for i, (x, y) in enumerate(points)]})


def touch_tap(c, selector, hold=0.05):
    x, y = centre(c, selector)
    touch(c, 'touchStart', (x, y))
    time.sleep(hold)
    touch(c, 'touchEnd')


def touch_button(c, code, hold=0.05):
    touch_tap(c, '#controls button[data-code="%s"]' % code, hold)


def case_touch_tablet(c):
    """Touch alone at 1024 x 768: Yes to the question by a tap gives the
    whole app in fullscreen (picture and controls); step 3 played by a tap
    on its button; Leave fullscreen by its button; then every end pose by
    taps on the buttons matches its reference."""
    emulate(c, 1024, 768)
    c.b.open()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    touch_tap(c, '#dialog button[data-answer="6"]')
    c.b.wait_dialog_gone()
    c.b.wait_for('fullscreen', lambda: in_fullscreen(c), 20)
    fullscreen_matches(c, 'fullscreen', 'pose0')
    touch_button(c, 'Digit3')
    fullscreen_matches(c, 'fullscreen3', 'pose3', ticks=STEP_TICKS[3])
    touch_tap(c, '#fullscreen')
    c.b.wait_for('the page again', lambda: not in_fullscreen(c), 20)
    if c.b.driver.find_element(By.ID, 'fullscreen').text != 'Fullscreen':
        raise CaseFailed('out of fullscreen the button reads %r' % c.b.driver.find_element(By.ID, 'fullscreen').text)
    c.settled_match('windowed', 'pose3')
    # The browser leaves fullscreen by itself: the program follows, so one
    # tap on Fullscreen is fullscreen again.
    touch_tap(c, '#fullscreen')
    c.b.wait_for('fullscreen by the button', lambda: in_fullscreen(c), 20)
    c.b.script('document.exitFullscreen()')
    c.b.wait_for('the browser to leave fullscreen', lambda: not in_fullscreen(c), 20)
    time.sleep(0.5)
    touch_tap(c, '#fullscreen')
    c.b.wait_for('fullscreen by one more tap', lambda: in_fullscreen(c), 20)
    touch_tap(c, '#fullscreen')
    c.b.wait_for('the page once more', lambda: not in_fullscreen(c), 20)
    c.play_all_steps(lambda key: touch_button(c, 'Digit' + key))


def button_text(c, selector):
    return c.b.script("return document.querySelector(arguments[0]).textContent", selector)


def case_hold_tick(c):
    """Tick on held for about a second while paused (a touch): after half
    a second's delay one tick a frame, so the tick reached is the one the
    hold's length gives at 60 a second (within one), and it is that tick's
    reference picture; a tap moves exactly one tick either way."""
    emulate(c, 1024, 768)
    c.start_windowed()
    touch_button(c, 'Space')
    touch_button(c, 'Digit6')
    # Step 6 started while paused: it stays at its first tick.
    c.b.settled_shot('tick1')
    c.b.script("""window.ambrelHold = []; const b = document.querySelector('#controls button[data-code="Period"]');
        for (const e of ['pointerdown', 'pointerup']) b.addEventListener(e, (ev) => ambrelHold.push(ev.timeStamp));""")
    touch_button(c, 'Period', hold=1.05)
    down, up = c.b.wait_for('the hold seen', lambda: len(c.b.script('return ambrelHold')) == 2 and
                            c.b.script('return ambrelHold'), 5)
    held = (up - down) / 1000
    # From tick 1: the press's own tick, then one when the delay ends and
    # one every sixtieth of a second after it.
    expected = 1 + 1 + (1 + (held - 0.5) * 60 if held >= 0.5 else 0)
    # Which tick: taps from the tick expected to tick 34 (a slow machine
    # holds longer than asked), then the reference of tick 34 against the
    # ticks around it.
    shift = round(expected) - 34
    if abs(shift) > 25:
        raise CaseFailed('the hold lasted %.3f s, too far from a second' % held)
    reference = os.path.join(c.references, 'pose6-tick34.png')
    offsets = {}
    for _ in range(shift + 3 if shift + 3 > 0 else 0):
        touch_button(c, 'Comma')
    for _ in range(-(shift + 3) if shift + 3 < 0 else 0):
        touch_button(c, 'Period')
    for offset in range(-3, 4):
        if offset > -3:
            touch_button(c, 'Period')
        name = 'around%+d' % offset
        c.b.settled_shot(name)
        offsets[offset] = differing_pixels(os.path.join(c.b.shots, name + '.png'), reference, POSE_FUZZ,
                                           masks=TEXT_MASKS)
    best = min(offsets, key=offsets.get)
    if offsets[best] > POSE_TOLERANCE or sorted(offsets.values())[1] <= POSE_TOLERANCE:
        raise CaseFailed('no one tick around the one reached is the reference of tick 34: %r' % offsets)
    reached = 34 - best + shift
    if abs(reached - expected) > 1:
        raise CaseFailed('held %.3f s, Tick on reached tick %d, not about %.1f' % (held, reached, expected))


def case_shown_state(c):
    """What the lesson does, on its buttons: Pause reads Go on while paused
    (aria-pressed), the speed is shown, the digit of the step playing is
    marked; the same from the keyboard and the buttons."""
    c.start_windowed()
    def state():
        return c.b.script("""const p = document.getElementById('pause');
            return [p.textContent, p.getAttribute('aria-pressed'), document.getElementById('speed').textContent,
                    [...document.querySelectorAll('#steps button[aria-current="step"]')].map((b) => b.textContent)];""")
    steps = (
        (None, ['Pause', 'false', 'Speed 1x', ['0']]),
        (lambda: c.b.tap('Digit3'), ['Pause', 'false', 'Speed 1x', ['3']]),
        (lambda: c.b.tap('Space'), ['Go on', 'true', 'Speed 1x', ['3']]),
        (lambda: c.b.press('-'), ['Go on', 'true', 'Speed 1/2', ['3']]),
        (lambda: c.b.tap('Minus'), ['Go on', 'true', 'Speed 1/4', ['3']]),
        (lambda: c.b.press(Keys.SPACE), ['Pause', 'false', 'Speed 1/4', ['3']]),
        (lambda: c.b.tap('Equal'), ['Pause', 'false', 'Speed 1/2', ['3']]),
        (lambda: c.b.tap('Backspace'), ['Pause', 'false', 'Speed 1/2', ['2']]),
        (lambda: c.b.press('9'), ['Pause', 'false', 'Speed 1/2', ['9']]),
    )
    for act, expected in steps:
        if act:
            act()
        c.b.wait_for('the buttons to show %r' % (expected,), lambda: state() == expected, 5)
    c.b.tap('Space')
    c.b.wait_for('Go on', lambda: state()[0] == 'Go on', 5)
    c.b.settled_shot('paused')
    if pace_line_pixels(c, 'paused', 'pose9') < 100:
        raise CaseFailed('the button reads Go on but the picture says nothing of a pause')


def case_picture_gestures(c):
    """On the picture, by touch: a tap pauses (the button reads Go on, the
    pace line says it) and turns nothing, a second goes on; a drag turns
    the model as the mouse's does; a two-finger pinch neither zooms the
    page nor moves the controls."""
    emulate(c, 1024, 768)
    c.start_windowed()
    touch_tap(c, '#canvas')
    c.b.wait_for('a tap to pause', lambda: button_text(c, '#pause') == 'Go on', 5)
    c.settled_match('tapped', 'pose0', masks=TEXT_MASKS)
    c.b.settled_shot('tapped-line')
    if pace_line_pixels(c, 'tapped-line', 'pose0') < 100:
        raise CaseFailed('a tap on the picture did not pause the lesson')
    touch_tap(c, '#canvas')
    c.b.wait_for('a tap to go on', lambda: button_text(c, '#pause') == 'Pause', 5)
    c.settled_match('going-on', 'pose0')
    touch_button(c, 'Digit4')
    c.b.settled_shot('pose4', ticks=STEP_TICKS[4])
    x, y = centre(c, '#canvas')
    touch(c, 'touchStart', (x, y))
    for i in range(1, 7):
        time.sleep(0.05)
        touch(c, 'touchMove', (x + 20 * i, y))
    touch(c, 'touchEnd')
    x, y = centre(c, '#canvas')
    touch(c, 'touchStart', (x, y))
    for i in range(1, 8):
        time.sleep(0.05)
        touch(c, 'touchMove', (x, y - 10 * i))
    touch(c, 'touchEnd')
    c.settled_match('dragged', 'pose4-yaw-60-pitch35')
    if button_text(c, '#pause') != 'Pause':
        raise CaseFailed('a drag paused the lesson')
    before = boxes(c, '#controls')[0]
    touch(c, 'touchStart', (x - 20, y), (x + 20, y))
    for i in range(1, 6):
        time.sleep(0.05)
        touch(c, 'touchMove', (x - 20 - 30 * i, y), (x + 20 + 30 * i, y))
    touch(c, 'touchEnd')
    time.sleep(0.5)
    zoom = c.b.script('return visualViewport.scale')
    if abs(zoom - 1) > 0.01 or boxes(c, '#controls')[0] != before:
        raise CaseFailed('a pinch on the picture zoomed the page to %r or moved the controls' % zoom)
    if button_text(c, '#pause') != 'Pause':
        raise CaseFailed('a pinch paused the lesson')


def off_button_by_touch(c, x, y):
    touch(c, 'touchMove', (x, y - 150))


def cancel_touch(c, x, y):
    touch(c, 'touchCancel')


# A held turn button, and how the hold ends without the button being let
# go over it: each ends with the model still (the finger or the mouse
# button still down where the row says so).
BUTTON_HOLDS = (
    ('a finger sliding off', 'touch', off_button_by_touch, 'touchEnd'),
    ('the browser cancelling the touch', 'touch', cancel_touch, None),
    ('the mouse leaving, its button held', 'mouse', None, 'mouseReleased'),
)


def case_button_holds(c):
    """No button stays held: the Left button held by a finger or the mouse
    turns the model until the pointer leaves the button or the browser
    cancels the touch (the table BUTTON_HOLDS), however long the finger or
    the mouse button stays down afterwards."""
    emulate(c, 1024, 768)
    c.start_windowed()
    d = c.b.driver
    for name, kind, leave, end in BUTTON_HOLDS:
        before = c.b.shot('before-' + kind)
        x, y = centre(c, '#controls button[data-code="ArrowLeft"]')
        if kind == 'touch':
            touch(c, 'touchStart', (x, y))
            time.sleep(0.4)
            leave(c, x, y)
        else:
            emulate(c, 1024, 768, touch=False)
            d.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': x, 'y': y})
            d.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': 'mousePressed', 'x': x, 'y': y, 'button': 'left',
                                                           'buttons': 1, 'clickCount': 1})
            time.sleep(0.4)
            d.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': x, 'y': y - 150,
                                                           'button': 'left', 'buttons': 1})
        try:
            still_after(c, '%s' % name.replace(' ', '-').replace(',', ''), before)
        finally:
            if end == 'touchEnd':
                touch(c, 'touchEnd')
            elif end == 'mouseReleased':
                d.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': 'mouseReleased', 'x': x, 'y': y - 150,
                                                               'button': 'left', 'buttons': 0, 'clickCount': 1})


def case_crisp_scaling(c):
    """At twice and three times the device pixels (a tablet's screen) the
    picture is the program's pixels as sharp blocks: the canvas shot at
    device pixels is the reference with each pixel made a 2 x 2 or 3 x 3
    block (no smoothing between them)."""
    for scale in (2, 3):
        emulate(c, 1024, 768, scale)
        c.b.open()
        c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
        ActionChains(c.b.driver).send_keys('n').perform()
        c.b.wait_dialog_gone()
        path = c.b.settled_shot('start-%dx' % scale)
        size = subprocess.run(['identify', '-format', '%wx%h', path], stdout=subprocess.PIPE, text=True,
                              check=True).stdout
        if size != '%dx%d' % (640 * scale, 480 * scale):
            raise CaseFailed('at %dx the canvas is %s device pixels' % (scale, size))
        blocks = os.path.join(c.b.shots, 'pose0-%dx.png' % scale)
        subprocess.run(['convert', os.path.join(c.references, 'pose0.png'), '-sample', '%d%%' % (scale * 100), blocks],
                       check=True)
        count = differing_pixels(path, blocks, POSE_FUZZ, os.path.join(c.b.shots, 'diff-%dx.png' % scale))
        if count > POSE_TOLERANCE * scale * scale:
            raise CaseFailed('at %dx the picture is not the reference in sharp blocks: %d pixels differ' % (scale, count))


# The sizes the page must fit: CSS pixels, device pixel ratio, a phone's or
# tablet's viewport.
LAYOUT_SIZES = (
    ('phone upright', 390, 844, 3, True),
    ('phone on its side', 844, 390, 3, True),
    ('tablet on its side', 1024, 768, 2, True),
    ('tablet upright', 768, 1024, 2, True),
    ('projector', 1920, 1080, 1, False),
)
# The digits, and in the row of Pause: Phase back, Tick back, Pause, Tick
# on, Next phase.
PRIMARY = '#steps button, #play button'
PHASE_BUTTONS = ('#phase-back', '#next-phase')
# The caption at its longest: the lesson's longest line (the page keeps its
# room), in the caption as the page shows it.
LONGEST_CAPTION = """
    const caption = document.getElementById('caption');
    caption.textContent = document.getElementById('caption-sizer').textContent;
    return [caption.hidden, caption.textContent.length];"""


def caption_text(c):
    """The caption's words, or None while it is hidden."""
    return c.b.script("const e = document.getElementById('caption'); return e.hidden ? null : e.textContent")


def caption_shown(c):
    return c.b.wait_for('the caption', lambda: caption_text(c), 10)


def layout_faults(c):
    """What is wrong with the layout in this viewport: primary controls or
    the canvas out of view, targets under 44 x 44, overlaps, text under 16 px."""
    return c.b.script("""
        const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
        const faults = [];
        const box = (e) => e.getBoundingClientRect();
        const name = (e) => e.id || e.dataset.code || e.tagName;
        const canvas = document.getElementById('canvas');
        const primary = [...document.querySelectorAll(arguments[0])];
        for (const e of [canvas, ...primary]) {
          const r = box(e);
          if (r.left < 0 || r.top < 0 || r.right > vw + 0.5 || r.bottom > vh + 0.5)
            faults.push(name(e) + ' out of view at ' + [r.left, r.top, r.right, r.bottom].map(Math.round));
        }
        const r = box(canvas);
        if (Math.abs(r.width * 3 - r.height * 4) > 1 || r.width < 200)
          faults.push('the canvas is ' + r.width + ' x ' + r.height);
        const targets = [...document.querySelectorAll('#panel button, #keys summary')].filter((e) => box(e).width > 0);
        for (const e of targets) {
          const b = box(e);
          if (b.width < 44 || b.height < 44)
            faults.push(name(e) + ' is ' + b.width + ' x ' + b.height);
        }
        const all = [canvas, ...targets, ...document.querySelectorAll('#speed, #caption')].filter((e) => box(e).width > 0);
        for (let i = 0; i < all.length; ++i)
          for (let j = i + 1; j < all.length; ++j) {
            const a = box(all[i]), b = box(all[j]);
            if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
                Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5)
              faults.push(name(all[i]) + ' overlaps ' + name(all[j]));
          }
        // A box squeezed smaller than its words lets them run over the next.
        for (const e of all)
          if (e !== canvas && (e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1))
            faults.push(name(e) + ' is too small for its words');
        for (const e of document.querySelectorAll('#panel *')) {
          if (box(e).width === 0 || ![...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()))
            continue;
          const size = parseFloat(getComputedStyle(e).fontSize);
          if (size < 16)
            faults.push(name(e) + ' has text of ' + size + ' px');
        }
        if (scrollY !== 0)
          faults.push('the page is scrolled by ' + scrollY);
        return faults;""", PRIMARY)


def case_layout_sizes(c):
    """The layout at a phone upright and on its side, a tablet both ways and
    a projector (LAYOUT_SIZES): the canvas and the primary controls (the
    digits, Phase back, Tick back, Pause, Tick on, Next phase) in view
    without scrolling, every target (with Captions, Paper colour and Guided
    view) at least 44 x 44 CSS px, nothing over anything, no text under
    16 px; with the caption shown at its longest, and with it hidden."""
    for label, width, height, scale, mobile in LAYOUT_SIZES:
        emulate(c, width, height, scale, mobile, touch=mobile)
        c.b.open()
        c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
        ActionChains(c.b.driver).send_keys('n').perform()
        c.b.wait_dialog_gone()
        caption_shown(c)
        missing = [b for b in PHASE_BUTTONS + ('#captions', '#paper', '#guided')
                   if not c.b.script("const b = document.querySelector(arguments[0]); return b && !b.hidden", b)]
        if missing:
            raise CaseFailed('%s: no %s' % (label, ', '.join(missing)))
        for extra in ('', ' with the longest caption', ' with the caption hidden'):
            if extra == ' with the longest caption':
                hidden, length = c.b.script(LONGEST_CAPTION)
                if hidden or length < 150:
                    raise CaseFailed('the caption is hidden (%s) or its longest line has %d characters' % (hidden, length))
            elif extra:
                c.b.driver.find_element(By.ID, 'captions').click()
                c.b.wait_for('the caption to go', lambda: c.b.script("return document.getElementById('caption').hidden"), 5)
            time.sleep(0.3)
            faults = layout_faults(c)
            if faults:
                c.b.driver.save_screenshot(os.path.join(c.b.shots, '%dx%d.png' % (width, height)))
                raise CaseFailed('%s (%d x %d)%s: %s' % (label, width, height, extra, '; '.join(faults)))
        c.b.script('localStorage.clear()')  # the next size starts as a first visit


# --- The caption, the phase buttons and the learner's switches ----------------------------

# Step 3's title and its phases' sentences, as the phase table has them.
STEP3_TITLE = 'Step 3: the squash of the first side. '
STEP3 = {
    'a': 'Turn the triangle on the table a little to the left (against the clock, an eighth of a turn), '
         'until one short side runs straight down and the other straight across the top.',
    'b': 'Lift the top layer along the upright side until it stands straight up, towards you.',
    'c': 'The flap stands up towards you. Open it and press its top corner down onto the bottom corner, '
         'so that it lies flat as a square: a squash fold.',
}

# Paused in step 3: what each press does to the phase shown. A tick back
# from a phase's first tick shows the phase before; Phase back at a
# phase's first tick goes to the start of the one before; quick taps count
# once each.
PHASE_MOVES = (
    ('Next phase', lambda c: c.b.tap('PageDown'), 'b'),
    ('Next phase', lambda c: c.b.tap('PageDown'), 'c'),
    ('Tick back', lambda c: c.b.tap('Comma'), 'b'),
    ('Tick on', lambda c: c.b.tap('Period'), 'c'),
    ('Phase back at 3c\'s first tick', lambda c: c.b.tap('PageUp'), 'b'),
    ('Phase back at 3b\'s first tick', lambda c: c.b.tap('PageUp'), 'a'),
    ('PageDown', lambda c: c.b.press(Keys.PAGE_DOWN), 'b'),
    (']', lambda c: c.b.press(']'), 'c'),
    ('[', lambda c: c.b.press('['), 'b'),
    ('Phase back', lambda c: c.b.tap('PageUp'), 'a'),
    ('two quick taps of Next phase', lambda c: quick_taps(c, 'PageDown', 2, 0, True), 'c'),
    ('two quick PageUps', lambda c: quick_taps(c, 'PageUp', 2, 0, False), 'a'),
)


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def css_rgb(text):
    return tuple(int(v) for v in re.findall(r'\d+', text)[:3])


def case_caption(c):
    """The caption under the picture, in a polite live region, shown at the
    start: on the flat sheet the start line naming the key and the button;
    paused in step 3, the phase's sentence after each phase button, tick
    and key (PHASE_MOVES), still paused; playing on, the next phase's
    sentence at its time; Captions (and C) hide and show it; its text on
    the page's background at 4.5:1 or more."""
    c.start_windowed()
    live = c.b.script("return document.getElementById('caption').getAttribute('aria-live')")
    if live != 'polite':
        raise CaseFailed('the caption is in no polite live region (aria-live %r)' % live)
    start = caption_shown(c)
    for words in ('Start with a square sheet, white side up.', 'Press 1', 'button 1', 'Next phase', 'Phase back'):
        if words not in start:
            raise CaseFailed('the flat sheet\'s caption %r does not say %r' % (start, words))
    c.b.tap('Digit3')
    c.b.tap('Space')
    c.b.wait_for('Go on', lambda: button_text(c, '#pause') == 'Go on', 5)
    shown = lambda letter: caption_text(c) == STEP3_TITLE + STEP3[letter]
    c.b.wait_for('3a\'s sentence', lambda: shown('a'), 5)
    for what, act, letter in PHASE_MOVES:
        act(c)
        try:
            c.b.wait_for('3%s\'s sentence after %s' % (letter, what), lambda: shown(letter), 5)
        except CaseFailed as failure:
            raise CaseFailed('%s; the caption says %r' % (failure, caption_text(c)))
        if button_text(c, '#pause') != 'Go on':
            raise CaseFailed('%s: the lesson no longer paused' % what)
    c.b.tap('Space')
    c.b.wait_for('3c\'s sentence, played on to it', lambda: shown('c'), 10)
    colours = c.b.script("""const s = getComputedStyle(document.getElementById('caption'));
        return [s.color, getComputedStyle(document.getElementById('app')).backgroundColor];""")
    text, background = (luminance(css_rgb(v)) for v in colours)
    ratio = (max(text, background) + 0.05) / (min(text, background) + 0.05)
    if ratio < 4.5:
        raise CaseFailed('the caption %s on %s has a contrast of %.2f:1' % (colours[0], colours[1], ratio))
    pressed = lambda: c.b.script("return document.getElementById('captions').getAttribute('aria-pressed')")
    for act, hidden in ((lambda: c.b.driver.find_element(By.ID, 'captions').click(), True),
                        (lambda: c.b.press('c'), False), (lambda: c.b.press('c'), True),
                        (lambda: c.b.driver.find_element(By.ID, 'captions').click(), False)):
        act()
        c.b.wait_for('the caption %s' % ('hidden' if hidden else 'shown'),
                     lambda: (caption_text(c) is None) == hidden and pressed() == str(not hidden).lower(), 5)


SWITCHES = ('#captions', '#paper', '#guided')
STORED = ('ambrel.captions', 'ambrel.paperColour', 'ambrel.guidedView')
MODULE_SWITCHES = ('_ambrelCaptionsShown', '_ambrelPaperColoured', '_ambrelGuidedView')


def switch_state(c):
    """The switches as the buttons show them, as the program has them, and
    as localStorage keeps them."""
    return c.b.script("""return [
        arguments[0].map((s) => document.querySelector(s).getAttribute('aria-pressed') === 'true'),
        arguments[2].map((f) => Module[f]() !== 0),
        arguments[1].map((k) => localStorage.getItem(k))];""", list(SWITCHES), list(STORED), list(MODULE_SWITCHES))


def case_remembered(c):
    """Captions on, Paper colour and Guided view off on a first visit, and
    nothing stored; switched by the buttons, then by C, P and V, each state
    is stored and comes back after a reload, on the buttons, in the program
    and in the caption shown or not."""
    c.start_windowed()
    caption_shown(c)
    expected = [[True, False, False], [True, False, False], [None, None, None]]
    if switch_state(c) != expected:
        raise CaseFailed('a first visit: %r, not %r' % (switch_state(c), expected))
    rounds = (
        (lambda: [c.b.driver.find_element(By.CSS_SELECTOR, s).click() for s in SWITCHES], [False, True, True]),
        (lambda: [c.b.press(k) for k in 'cpv'], [True, False, False]),
    )
    for act, on in rounds:
        act()
        stored = ['1' if v else '0' for v in on]
        c.b.wait_for('the switches %r' % on, lambda: switch_state(c) == [on, on, stored], 5)
        c.start_windowed()
        c.b.wait_for('the switches %r after a reload' % on, lambda: switch_state(c) == [on, on, stored], 10)
        if (caption_text(c) is None) == on[0]:
            raise CaseFailed('after a reload the caption is %s' % ('hidden' if on[0] else 'shown'))


KAMI_RED = 'r > 0.75 && g > 0.2 && g < 0.5 && b < 0.5'


def pixels_where(path, fx):
    result = subprocess.run(['convert', path, '-fx', fx, '-format', '%[fx:round(mean*w*h)]', 'info:'],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        return int(result.stdout.split()[0])
    except (ValueError, IndexError):
        raise CaseFailed('cannot count the pixels of %s: %s' % (path, result.stdout.strip()))


def case_paper_colour(c):
    """Paper colour at the end of step 3, whose pieces all show the coloured
    side: the paper turns kami red, the outlines and the black around stay
    as they are; off again, the picture is the plain one; the flat sheet
    lies white side up, so it shows no colour."""
    c.start_windowed()
    paper = c.b.driver.find_element(By.ID, 'paper')
    if not paper.is_displayed():
        raise CaseFailed('no Paper colour button')
    paper.click()
    c.b.settled_shot('sheet')
    if pixels_where(os.path.join(c.b.shots, 'sheet.png'), KAMI_RED) != 0:
        raise CaseFailed('the flat sheet shows its coloured side')
    paper.click()
    c.b.tap('Digit3')
    plain = c.b.settled_shot('plain', ticks=STEP_TICKS[3])
    c.matches('plain', 'pose3')
    if pixels_where(plain, KAMI_RED) != 0:
        raise CaseFailed('coloured pixels without Paper colour')
    paper.click()
    coloured = c.b.settled_shot('coloured')
    count = pixels_where(coloured, KAMI_RED)
    if count < 8000:
        raise CaseFailed('%d coloured pixels with Paper colour' % count)
    black = [pixels_where(p, 'r == 0 && g == 0 && b == 0') for p in (plain, coloured)]
    if black[0] != black[1]:
        raise CaseFailed('the black pixels (outlines, background) differ: %d plain, %d coloured' % tuple(black))
    print('  %d pixels of the coloured side at step 3\'s end' % count)
    paper.click()
    white = c.b.settled_shot('white')
    if differing_pixels(plain, white, '0') != 0:
        raise CaseFailed('Paper colour off again does not give the plain picture back')


# --- Installable and offline -------------------------------------------------------------

def caches_now(c):
    """The page's caches: {name: [URL, ...]}."""
    return c.b.driver.execute_async_script("""const done = arguments[arguments.length - 1];
        (async () => {
          const out = {};
          for (const name of await caches.keys())
            out[name] = (await (await caches.open(name)).keys()).map((r) => r.url);
          return out;
        })().then(done, (e) => done({error: String(e)}));""")


def worker_ready(c):
    """The page is served by its service worker, and the worker's cache holds the site."""
    c.b.wait_for('the service worker to take the page', lambda: c.b.script(
        'return !!navigator.serviceWorker.controller'), 30)
    c.b.wait_for('the site in the cache', lambda: any(
        url.endswith('/ambrel.wasm') for urls in caches_now(c).values() for url in urls), 30)
    return caches_now(c)


def site_build(site):
    with open(os.path.join(site, 'sw.js')) as f:
        return re.search(r"const build = '([0-9a-f]+)'", f.read()).group(1)


def case_offline(c):
    """The site in a folder of the server (/site/): the first visit keeps
    it in one cache named after the build, with nothing of the server
    outside the site; with the server stopped a reload starts the lesson
    and plays step 1 to its end pose; a second build's site replaces the
    first's cache on the next visit."""
    root = os.path.join(c.b.shots, 'root')
    shutil.copytree(c.b.site, os.path.join(root, 'site'))
    with open(os.path.join(root, 'outside.txt'), 'w') as f:
        f.write('not of the site\n')
    c.b.stop_server()
    c.b.start_server(root, 0)
    port = c.b.server.server_address[1]
    scope = c.b.url('site/')
    c.b.open('site/index.html')
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    ActionChains(c.b.driver).send_keys('n').perform()
    c.b.wait_dialog_gone()
    cached = worker_ready(c)
    first = 'ambrel %s %s' % (scope, site_build(c.b.site))
    if list(cached) != [first]:
        raise CaseFailed('the caches are %r, not the one %r' % (list(cached), first))
    c.b.script("fetch('/outside.txt'); fetch('../outside.txt?x'); fetch('page.js?v=2');")
    time.sleep(0.5)
    strays = [url for urls in caches_now(c).values() for url in urls if not url.startswith(scope) or '?' in url]
    if strays or any(url.endswith('outside.txt') for url in caches_now(c)[first]):
        raise CaseFailed('cached outside the site: %r' % strays)
    if sorted(u[len(scope):] for u in caches_now(c)[first]) != sorted(
            [''] + [f for f in os.listdir(c.b.site) if f != 'sw.js']):
        raise CaseFailed('the cache holds %r, not the site %r' % (caches_now(c)[first], sorted(os.listdir(c.b.site))))

    c.b.stop_server()
    c.b.driver.refresh()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    ActionChains(c.b.driver).send_keys('n').perform()
    c.b.wait_dialog_gone()
    c.settled_match('offline-start', 'pose0')
    c.b.press('1')
    c.settled_match('offline-pose1', 'pose1', ticks=STEP_TICKS[1])

    # A second build: every file the same but for one mark, so a new name.
    second = os.path.join(c.b.shots, 'root2')
    shutil.copytree(c.b.site, os.path.join(second, 'site'))
    with open(os.path.join(second, 'site', 'page.css'), 'a') as f:
        f.write('/* the second build */\n')
    worker = os.path.join(second, 'site', 'sw.js')
    with open(worker) as f:
        text = f.read()
    with open(worker, 'w') as f:
        f.write(text.replace(site_build(c.b.site), 'feedfacefeedface'))
    c.b.start_server(second, port)
    then = 'ambrel %s feedfacefeedface' % scope
    c.b.driver.refresh()
    c.b.wait_for('the second build to replace the first', lambda: list(caches_now(c)) == [then], 30)
    c.b.driver.refresh()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    css = c.b.driver.execute_async_script("""const done = arguments[arguments.length - 1];
        fetch('page.css').then((r) => r.text()).then(done, (e) => done(String(e)));""")
    if 'the second build' not in css:
        raise CaseFailed('after the second build the page is still served the first')


def case_installable(c):
    """Chromium's own check finds nothing that keeps the page from being
    installed, and reads the manifest: Ambrel, standalone, its start and
    scope the site's folder, the crane at 192 and 512, also maskable."""
    c.start_windowed()
    worker_ready(c)
    d = c.b.driver
    errors = d.execute_cdp_cmd('Page.getInstallabilityErrors', {}).get('installabilityErrors')
    if errors != []:
        raise CaseFailed('Chromium finds the page not installable: %r' % errors)
    manifest = d.execute_cdp_cmd('Page.getAppManifest', {})
    if manifest.get('errors'):
        raise CaseFailed('the manifest has errors: %r' % manifest['errors'])
    data = json.loads(manifest['data'])
    icons = {(i['sizes'], i.get('purpose', 'any')) for i in data['icons']}
    wanted = {('192x192', 'any'), ('512x512', 'any'), ('192x192', 'maskable'), ('512x512', 'maskable')}
    if (data['name'], data['short_name'], data['display'], data['start_url'], data['scope']) != \
            ('Ambrel', 'Ambrel', 'standalone', './', './') or not wanted <= icons:
        raise CaseFailed('the manifest is %r' % data)
    for icon in data['icons']:
        size = subprocess.run(['identify', '-format', '%wx%h', os.path.join(c.b.site, icon['src'])],
                              stdout=subprocess.PIPE, text=True, check=True).stdout
        if size != icon['sizes']:
            raise CaseFailed('%s is %s, not %s' % (icon['src'], size, icon['sizes']))


# --- The page's checks: Lighthouse and axe-core (npm, tests/web/package-lock.json) --------

NODE_MODULES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'node_modules')


def node_module(path):
    full = os.path.join(NODE_MODULES, path)
    if not os.path.exists(full):
        raise CaseFailed('%s is missing: bash scripts/install-deps.sh test installs the web checks' % full)
    return full


def case_lighthouse(c):
    """Lighthouse, with the machine's Chromium, against the local server:
    accessibility and best practices 100, performance at least 95 (the
    figures are printed)."""
    cli = node_module('lighthouse/cli/index.js')
    out = os.path.join(c.b.shots, 'lighthouse.json')
    flags = '--headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader --disable-gpu'
    env = dict(os.environ, CHROME_PATH='/usr/bin/chromium')
    run = subprocess.run(['node', cli, c.b.url(), '--quiet', '--output=json', '--output-path=' + out,
                          '--only-categories=performance,accessibility,best-practices,seo',
                          '--chrome-flags=' + flags], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, timeout=240)
    if run.returncode != 0:
        raise CaseFailed('lighthouse failed (%d): %s' % (run.returncode, run.stdout[-2000:]))
    with open(out) as f:
        report = json.load(f)
    scores = {name: round(category['score'] * 100) for name, category in report['categories'].items()}
    audits = report['audits']
    print('lighthouse %s: %s; FCP %s, LCP %s, TBT %s, CLS %s' % (
        report['lighthouseVersion'], ', '.join('%s %d' % item for item in sorted(scores.items())),
        audits['first-contentful-paint']['displayValue'], audits['largest-contentful-paint']['displayValue'],
        audits['total-blocking-time']['displayValue'], audits['cumulative-layout-shift']['displayValue']))
    low = [name for name, least in (('accessibility', 100), ('best-practices', 100), ('performance', 95))
           if scores[name] < least]
    if low:
        failing = [a['id'] + ': ' + a['title'] for a in audits.values()
                   if a.get('score') is not None and a['score'] < 1 and a.get('scoreDisplayMode') == 'binary']
        raise CaseFailed('lighthouse scores %r; below the mark: %s; failing audits: %s'
                         % (scores, ', '.join(low), '; '.join(failing)))


def axe_violations(c):
    with open(node_module('axe-core/axe.min.js')) as f:
        c.b.script(f.read())
    return c.b.driver.execute_async_script("""const done = arguments[arguments.length - 1];
        axe.run(document, {runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}).then(
          (r) => done(r.violations.map((v) => v.id + ': ' + v.help + ' (' + v.nodes.map((n) => n.target).join(', ') + ')')),
          (e) => done(['axe failed: ' + e]));""")


def case_axe(c):
    """axe-core finds no WCAG 2.1 A or AA fault on the question, the lesson
    (its caption shown), paused, on a phone, and in the page's failure
    words."""
    where = []
    c.b.open()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    where.append(('the question', axe_violations(c)))
    ActionChains(c.b.driver).send_keys('n').perform()
    c.b.wait_dialog_gone()
    caption_shown(c)
    c.b.tap('Space')
    c.b.wait_for('Go on', lambda: button_text(c, '#pause') == 'Go on', 5)
    where.append(('the lesson, paused', axe_violations(c)))
    emulate(c, 390, 844, 3)
    c.b.open()
    c.b.expect_dialog('Start FullScreen?', QUESTION, ['Yes', 'No'])
    ActionChains(c.b.driver).send_keys('n').perform()
    c.b.wait_dialog_gone()
    c.b.script("document.getElementById('keys').open = true")
    where.append(('a phone, the keys open', axe_violations(c)))
    c.b.press(Keys.ESCAPE)
    c.b.wait_for('the page after Esc', lambda: ended_text(c), 20)
    where.append(('the page after the lesson', axe_violations(c)))
    faults = ['%s: %s' % (place, '; '.join(v)) for place, v in where if v]
    if faults:
        raise CaseFailed('axe-core: ' + ' | '.join(faults))


CASES = {name[len('case_'):]: f for name, f in globals().items() if name.startswith('case_')}


def without_wasm(site):
    os.remove(os.path.join(site, 'ambrel.wasm'))


def truncated_wasm(site):
    path = os.path.join(site, 'ambrel.wasm')
    os.truncate(path, os.path.getsize(path) // 2)


# How a case's browser and site differ from the plain ones: flags for
# Chromium, a script run before the page's, a change to a copy of the site,
# and the console errors the failure made brings (the browser's own).
SETUPS = {
    'no_webgl2': {'flags': ['--disable-webgl2']},
    'no_webgl2_api': {'inject': 'delete window.WebGL2RenderingContext;'},
    'webgl2_refused': {'inject': """
        (() => {
          const getContext = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (type) {
            if (this.id === 'canvas' && type === 'webgl2')
              return null;
            return getContext.apply(this, arguments);
          };
        })();"""},
    'hidden_page': {'inject': GL_COUNTER},
    'wasm_missing': {'site': without_wasm, 'console': [r'ambrel\.wasm - Failed to load resource: .* 404']},
    'wasm_truncated': {'site': truncated_wasm},
    'wasm_stalled': {'handler': StalledHandler},
    'wasm_slow': {'handler': SlowHandler},
}


def main():
    parser = argparse.ArgumentParser(description='One case of the web build in headless Chromium.')
    parser.add_argument('--site', required=True)
    parser.add_argument('--references', required=True)
    parser.add_argument('--shots', required=True)
    parser.add_argument('case', choices=sorted(CASES))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, 'ambrel.wasm')):
        print('FAIL %s: no site in %s (cmake --build --preset web)' % (args.case, args.site))
        return 1
    shots = os.path.join(args.shots, args.case)
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    setup = SETUPS.get(args.case, {})
    site = args.site
    if 'site' in setup:
        site = os.path.join(shots, 'site')
        shutil.copytree(args.site, site)
        setup['site'](site)
    browser = Browser(site, shots, setup.get('flags', ()), setup.get('inject'), setup.get('handler', QuietHandler))
    try:
        CASES[args.case](Case(browser, args.references))
        browser.check_console(setup.get('console', ()))
    except CaseFailed as failure:
        try:
            browser.shot('at-failure')
        except Exception:  # the browser may be gone; the reason below says more
            pass
        print('FAIL %s: %s' % (args.case, failure))
        return 1
    finally:
        browser.close()
    print('PASS %s' % args.case)
    return 0


if __name__ == '__main__':
    sys.exit(main())
