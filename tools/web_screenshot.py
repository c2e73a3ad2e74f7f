#!/usr/bin/python3
"""The README's pictures of the web build: the page in headless Chromium,
the start-up question answered No and step 9 played to its end; at
700 x 880 (docs/web.png) or, with --phone, on a phone held upright
(390 x 844 CSS pixels at twice the pixels, touch: docs/web-phone.png).

Usage: web_screenshot.py [--phone] SITE OUT.png
"""
import os
import sys

# No compiled copy of the cases is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import cases  # noqa: E402  (the browser and the server of the web cases)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402


def main():
    args = sys.argv[1:]
    phone = args[:1] == ['--phone']
    if phone:
        args = args[1:]
    if len(args) != 2:
        print('usage: web_screenshot.py [--phone] SITE OUT.png', file=sys.stderr)
        return 2
    site, out = args
    shots = os.path.dirname(os.path.abspath(out))
    browser = cases.Browser(site, shots, ['--window-size=700,880'])
    try:
        if phone:
            cases.emulate(cases.Case(browser, None), 390, 844, 2)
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
