#!/usr/bin/python3
"""The README's picture of the web build (docs/web.png): the page in
headless Chromium at 700 x 880, the start-up question answered No and
step 9 played to its end.

Usage: web_screenshot.py SITE OUT.png
"""
import os
import sys

# No compiled copy of the cases is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import cases  # noqa: E402  (the browser and the server of the web cases)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402


def main():
    if len(sys.argv) != 3:
        print('usage: web_screenshot.py SITE OUT.png', file=sys.stderr)
        return 2
    site, out = sys.argv[1], sys.argv[2]
    shots = os.path.dirname(os.path.abspath(out))
    browser = cases.Browser(site, shots, ['--window-size=700,880'])
    try:
        browser.open()
        browser.wait_for('the question', browser.dialog)
        ActionChains(browser.driver).send_keys('n').perform()
        browser.wait_dialog_gone()
        browser.press('9')
        browser.settled_shot('web-canvas', ticks=cases.STEP_TICKS[9])
        os.remove(os.path.join(shots, 'web-canvas.png'))
        browser.driver.save_screenshot(out)
    except cases.CaseFailed as failure:
        print('web_screenshot.py: %s' % failure, file=sys.stderr)
        return 1
    finally:
        browser.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
