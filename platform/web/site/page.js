// The page around the program: it checks that the browser can run it,
// loads it (ambrel.js and ambrel.wasm), gives it the page's events and
// answers what the web backend asks (Module.ambrelPage): message boxes,
// fullscreen, the next frame. Every failure is said in words on the page.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const app = document.getElementById('app');
  const panel = document.getElementById('panel');
  const notice = document.getElementById('notice');
  const frameMs = 1000 / 60;

  let ready = false;     // the program runs and takes events
  let ended = false;
  let dialogOpen = false;
  let lost = false;      // the WebGL context is lost
  let restores = 0;
  let lastFrame;
  const restoreWaiters = [];
  let answered = false;

  function say(html, actions) {
    notice.innerHTML = '';
    const p = document.createElement('p');
    p.className = 'failure';
    p.innerHTML = html;
    notice.appendChild(p);
    for (const [label, action] of actions || []) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', action);
      notice.appendChild(button);
    }
    notice.hidden = false;
  }

  function escapeHtml(text) {
    return String(text).replace(/[<>&]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;' })[c]);
  }

  // The last error the program said (on its standard error), for the page
  // after a lesson that could not start.
  let lastError = '';

  function reload() {
    location.reload();
  }

  function fail(text) {
    ready = false;
    say(text, [['Reload', reload]]);
  }

  // --- Message boxes --------------------------------------------------------

  const boxButtons = { 0: [['OK', 1]], 1: [['OK', 1], ['Cancel', 2]], 4: [['Yes', 6], ['No', 7]] };
  const boxIcons = { 0x10: '\u26d4', 0x20: '?', 0x30: '\u26a0', 0x40: '\u2139' };

  function messageBox(caption, text, type, escapeAnswer) {
    return new Promise((resolve) => {
      const buttons = boxButtons[type & 0xf] || boxButtons[0];
      const shade = document.createElement('div');
      shade.id = 'dialog-shade';
      const box = document.createElement('div');
      box.id = 'dialog';
      box.setAttribute('role', 'alertdialog');
      box.setAttribute('aria-modal', 'true');
      box.setAttribute('aria-labelledby', 'dialog-caption');
      box.setAttribute('aria-describedby', 'dialog-text');
      const title = document.createElement('div');
      title.className = 'caption';
      title.id = 'dialog-caption';
      title.textContent = caption;
      const body = document.createElement('div');
      body.className = 'body';
      const icon = document.createElement('span');
      icon.className = 'icon';
      icon.setAttribute('aria-hidden', 'true');
      icon.textContent = boxIcons[type & 0xf0] || '';
      const message = document.createElement('p');
      message.id = 'dialog-text';
      message.textContent = text;
      body.append(icon, message);
      const row = document.createElement('div');
      row.className = 'buttons';
      box.append(title, body, row);
      shade.appendChild(box);

      const answer = (id) => {
        performance.mark('ambrel-answer');
        answered = true;
        document.removeEventListener('keydown', onKey, true);
        shade.remove();
        dialogOpen = false;
        canvas.focus();
        resolve(id);
      };
      const onKey = (event) => {
        event.stopPropagation();
        const key = event.key.toLowerCase();
        const ids = buttons.map((b) => b[1]);
        if (event.key === 'Enter') {
          event.preventDefault();
          const focused = document.activeElement && document.activeElement.dataset.answer;
          answer(focused ? Number(focused) : buttons[0][1]);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          answer(escapeAnswer);
        } else if (key === 'y' && ids.includes(6)) {
          answer(6);
        } else if (key === 'n' && ids.includes(7)) {
          answer(7);
        }
      };
      for (const [label, id] of buttons) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        button.dataset.answer = String(id);
        button.addEventListener('click', () => answer(id));
        row.appendChild(button);
      }
      dialogOpen = true;
      (document.fullscreenElement || document.body).appendChild(shade);
      document.addEventListener('keydown', onKey, true);
      row.firstChild.focus();
      performance.mark('ambrel-box');
    });
  }

  // --- Fullscreen, frames, cursor -------------------------------------------

  // Fullscreen takes the whole app: the picture, the caption and the
  // controls, with the Fullscreen button reading "Leave fullscreen".
  let programFullscreen = false; // the program's screen mode, as it last asked
  async function setFullscreen(on) {
    if (on) {
      if (document.fullscreenElement === app) {
        programFullscreen = true;
        return true;
      }
      if (!app.requestFullscreen) {
        console.warn('Ambrel: this browser has no Fullscreen API');
        return false;
      }
      try {
        await app.requestFullscreen({ navigationUI: 'hide' });
        programFullscreen = true;
        return true;
      } catch (error) {
        console.warn('Ambrel: the browser refused fullscreen: ' + error.message);
        return false;
      }
    }
    programFullscreen = false;
    if (document.fullscreenElement) {
      try {
        await document.exitFullscreen();
      } catch (error) {
        console.warn('Ambrel: leaving fullscreen failed: ' + error.message);
      }
    }
    return true;
  }

  const fullscreenButton = document.getElementById('fullscreen');
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    layoutSoon();
    // The browser left fullscreen by its own key or gesture: the program
    // goes back to its window, as F1 would take it.
    if (!document.fullscreenElement && programFullscreen) {
      programFullscreen = false;
      sendKey('F1', true, false, false);
      sendKey('F1', false, false, false);
    }
  });

  // --- The layout ---------------------------------------------------------------

  // The canvas: the largest 4:3 that leaves the panel in view, the panel
  // under the picture or beside it, whichever gives the larger picture; in
  // the page at most 1:1, or twice or three times that where it fits (a
  // projector), fullscreen without such bounds. Its size is whole device
  // pixels at exactly 4:3, and scaled up it is drawn with sharp pixels, so
  // nothing is blurred at 2x or 3x.
  const margin = 10;
  const gap = 10;
  const smallest = 200; // CSS px wide

  function fitCanvas(width, height, bounded) {
    const dpr = window.devicePixelRatio || 1;
    let w = Math.max(0, Math.min(width, height * 4 / 3));
    if (bounded)
      w = w >= 2 * canvas.width ? Math.floor(w / canvas.width) * canvas.width : Math.min(w, canvas.width);
    const device = Math.max(4, Math.floor(w * dpr / 4) * 4);
    return [device / dpr, device * 3 / 4 / dpr];
  }

  function layout(again = 1) {
    const full = document.fullscreenElement === app;
    // Measured with the canvas out of the way, so that its old size makes
    // no scroll bar.
    canvas.style.width = '0px';
    canvas.style.height = '0px';
    const vw = document.documentElement.clientWidth;
    const vh = document.documentElement.clientHeight;
    app.classList.remove('side');
    panel.classList.remove('wide');
    keepCaptionRoom();
    const under = fitCanvas(vw - 2 * margin, vh - 2 * margin - gap - panel.getBoundingClientRect().height, !full);
    // Beside the picture the panel is narrow, or wider where the narrow
    // one is taller than the page. A panel beside it that runs off the page
    // is taken only where under the picture it leaves less than the
    // smallest picture.
    app.classList.add('side');
    let beside = null;
    let wide = false;
    for (const widen of [false, true]) {
      panel.classList.toggle('wide', widen);
      keepCaptionRoom();
      const box = panel.getBoundingClientRect();
      const fit = fitCanvas(vw - 2 * margin - gap - box.width, vh - 2 * margin, !full);
      const fits = panel.scrollHeight <= vh - 2 * margin + 0.5; // the panel itself scrolls
      if (beside === null || (fits && (!beside.fits || fit[0] > beside.size[0])))
        [beside, wide] = [{ size: fit, fits: fits }, widen];
    }
    const underFits = under[0] >= smallest;
    const side = beside.size[0] > under[0] + 1 && (beside.fits || !underFits);
    app.classList.toggle('side', side);
    panel.classList.toggle('wide', side && wide);
    keepCaptionRoom();
    const [w, h] = side ? beside.size : under;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    canvas.classList.toggle('up', w * (window.devicePixelRatio || 1) > canvas.width + 0.5);
    // A scroll bar that came or went changes the room.
    if (again > 0 && (document.documentElement.clientWidth !== vw || document.documentElement.clientHeight !== vh))
      layout(again - 1);
  }

  // The caption keeps the room of the longest the lesson has (measured in
  // a copy out of sight at the caption's width), so that the picture keeps
  // its size as the words change.
  const captionSizer = document.createElement('p');
  captionSizer.id = 'caption-sizer';
  captionSizer.setAttribute('aria-hidden', 'true');
  document.body.appendChild(captionSizer);
  function keepCaptionRoom() {
    const caption = document.getElementById('caption');
    if (!ready || caption.hidden)
      return;
    captionSizer.style.width = caption.getBoundingClientRect().width + 'px';
    caption.style.minHeight = captionSizer.getBoundingClientRect().height + 'px';
  }

  let layoutPending = false;
  function layoutSoon() {
    if (layoutPending)
      return;
    layoutPending = true;
    requestAnimationFrame(() => {
      layoutPending = false;
      layout();
    });
  }
  window.addEventListener('resize', layoutSoon);
  document.getElementById('keys').addEventListener('toggle', layoutSoon);
  // The caption's words, or buttons added or shown, change the panel's size.
  new MutationObserver(layoutSoon).observe(panel, { childList: true, subtree: true, characterData: true, attributes: true,
    attributeFilter: ['hidden'] });
  layout();

  // One frame per animation frame, at most 60 a second. While the page is
  // hidden the browser gives no animation frames and wakes its timers
  // seldom (about once a second in Chromium, once a minute after five
  // minutes): the frames then come from the clock, one a sixtieth of a
  // second, those that fell due while the page slept at once, so that the
  // lesson's ticks go on at 60 a second as a minimized window's do (the
  // program draws nothing meanwhile). While the WebGL context is lost,
  // until the browser gives it back.
  let hiddenTick;        // while hidden: when the next frame is due
  let pendingStep = null; // the animation frame waited for
  function nextFrame() {
    startSwitches();
    followLesson();
    if (answered) {
      performance.mark('ambrel-first-frame');
      answered = false;
    }
    return new Promise((resolve) => {
      const wait = () => {
        if (lost) {
          restoreWaiters.push(wait);
        } else if (document.hidden) {
          lastFrame = undefined;
          const now = performance.now();
          hiddenTick = (hiddenTick === undefined ? now : hiddenTick) + frameMs;
          if (hiddenTick <= now)
            resolve();
          else
            setTimeout(resolve, hiddenTick - now);
        } else {
          hiddenTick = undefined;
          pendingStep = step;
          requestAnimationFrame(step);
        }
      };
      const step = (time) => {
        if (pendingStep !== step)
          return; // the page was hidden meanwhile: the clock has it
        if (lastFrame !== undefined && time - lastFrame < frameMs - 3) {
          requestAnimationFrame(step);
          return;
        }
        pendingStep = null;
        lastFrame = time;
        resolve();
      };
      // Hidden while the frame waits for an animation frame, which will
      // not come until the page is shown: the clock takes over.
      step.hidden = () => {
        pendingStep = null;
        wait();
      };
      wait();
    });
  }

  function lessonEnded(code) {
    ready = false;
    ended = true;
    if (document.fullscreenElement)
      document.exitFullscreen().catch(() => {});
    const how = code === 0 ? 'The lesson has ended.' : 'The lesson has ended: its window could not be set up (exit code ' + code + ').' +
      (lastError ? '<br>' + escapeHtml(lastError) : '');
    say(how, [['Start again', reload]]);
    notice.querySelector('button').focus();
  }

  // --- Events ----------------------------------------------------------------

  function sendKey(code, down, repeat, alt) {
    if (ready)
      Module.ccall('ambrelWebKey', null, ['string', 'number', 'number', 'number'], [code, down ? 1 : 0, repeat ? 1 : 0, alt ? 1 : 0]);
  }

  // Who holds each key: the keyboard and the pointers on the page's
  // buttons. The program sees the key go down when its first holder takes
  // it and come up when the last lets go, so the keyboard and the buttons
  // together make no double press, and every key that went down comes up.
  const holders = new Map(); // KeyboardEvent.code -> Set of holders
  const holdEnders = new Set(); // the buttons' own ends of a hold, for letGoAll

  function take(code, who, alt) {
    if (!ready)
      return false;
    let set = holders.get(code);
    if (!set) {
      set = new Set();
      holders.set(code, set);
    }
    const first = set.size === 0;
    set.add(who);
    if (first)
      sendKey(code, true, false, alt);
    return first;
  }

  function letGo(code, who, alt) {
    const set = holders.get(code);
    if (!set || !set.delete(who))
      return false;
    if (set.size === 0) {
      holders.delete(code);
      sendKey(code, false, false, alt);
    }
    return true;
  }

  // The page lost the focus or was hidden: the key-ups to come go
  // elsewhere, so every held key and button is let go now.
  function letGoAll() {
    for (const end of [...holdEnders])
      end();
    for (const code of [...holders.keys()]) {
      holders.delete(code);
      sendKey(code, false, false, false);
    }
  }

  // Keys the browser keeps: focus moves, reload, its fullscreen, its tools.
  const browserKeys = new Set(['Tab', 'F5', 'F11', 'F12']);

  function onKey(event) {
    const down = event.type === 'keydown';
    const mine = holders.has(event.code) && holders.get(event.code).has('keyboard');
    if (!down) {
      // A key the program saw go down comes up, whatever is held with it.
      if (mine) {
        event.preventDefault();
        letGo(event.code, 'keyboard', event.altKey);
      }
      return;
    }
    // With Ctrl or Meta the keys are the browser's shortcuts.
    if (!ready || dialogOpen || event.ctrlKey || event.metaKey || browserKeys.has(event.code))
      return;
    // A focused button of the page takes Enter and Space itself.
    if (event.target instanceof HTMLButtonElement && (event.code === 'Enter' || event.code === 'Space' || event.code === 'NumpadEnter'))
      return;
    event.preventDefault();
    if (mine)
      sendKey(event.code, true, true, event.altKey); // the keyboard's own repeat
    else
      take(event.code, 'keyboard', event.altKey);
  }
  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKey);
  window.addEventListener('blur', letGoAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) letGoAll(); });

  // Tick on and Tick back repeat while held, as a held key does: after
  // repeatDelay one more key-down for every frame's time (60 a second) the
  // button stays down, counted by the clock so that a slow frame loses none.
  const repeatDelay = 500;
  const repeating = new Set(['Comma', 'Period']);

  // The page's buttons press their key while held by a finger, the mouse
  // or a pen; the hold ends when it is let go, when the pointer leaves the
  // button or the browser takes it (pointercancel). Activated from the
  // keyboard they tap it.
  for (const button of document.querySelectorAll('#controls button[data-code]')) {
    const code = button.dataset.code;
    let pointer = null;
    let since = 0;
    let repeats = 0;
    let timer = null;
    const repeatTo = (now) => {
      const due = now - since < repeatDelay ? 0 : Math.floor((now - since - repeatDelay) / frameMs) + 1;
      for (; repeats < due; ++repeats)
        sendKey(code, true, true, false);
    };
    const tick = () => {
      repeatTo(performance.now());
      timer = requestAnimationFrame(tick);
    };
    const end = (now) => {
      holdEnders.delete(end);
      if (timer !== null)
        cancelAnimationFrame(timer);
      timer = null;
      if (repeating.has(code) && now !== undefined)
        repeatTo(now);
      pointer = null;
      button.classList.remove('held');
      letGo(code, button, false);
    };
    const release = (event) => {
      if (pointer !== null && event.pointerId === pointer)
        end(event.timeStamp);
    };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || pointer !== null || !ready || dialogOpen)
        return;
      event.preventDefault();
      // A touch is captured by the button it began on: let go, so that
      // sliding off the button ends the hold.
      if (button.hasPointerCapture(event.pointerId))
        button.releasePointerCapture(event.pointerId);
      pointer = event.pointerId;
      since = event.timeStamp;
      repeats = 0;
      button.classList.add('held');
      holdEnders.add(end);
      take(code, button, false);
      if (repeating.has(code))
        timer = requestAnimationFrame(tick);
    });
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('pointerleave', release);
    button.addEventListener('click', (event) => {
      if (event.detail === 0 && !holders.has(code)) {
        sendKey(code, true, false, false);
        sendKey(code, false, false, false);
      }
    });
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  // The left button on the canvas, in the canvas's own pixels.
  function sendPointer(kind, event) {
    if (!ready || dialogOpen)
      return;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
    Module.ccall('ambrelWebPointer', null, ['number', 'number', 'number', 'number'], [kind, x, y, (event.buttons & 1) ? 1 : 0]);
  }

  // A drag on the picture turns the model; a tap (a press let go within
  // tapMs, having moved no more than slop CSS pixels) pauses and goes on,
  // as Space does. Until it has moved that far the press is no drag yet:
  // the program sees no move, and a tap turns nothing (the program turns
  // by the whole way from where the button went down, so a drag loses
  // nothing by it). Only the first finger drags; a second makes no tap.
  const slop = 8;
  const tapMs = 500;
  let press = null; // {id, x, y, time, moved, many}
  canvas.addEventListener('pointerdown', (event) => {
    if (!event.isPrimary) {
      if (press !== null)
        press.many = true;
      return;
    }
    if (event.button !== 0)
      return;
    canvas.setPointerCapture(event.pointerId);
    canvas.focus();
    press = { id: event.pointerId, x: event.clientX, y: event.clientY, time: event.timeStamp, moved: false, many: false };
    sendPointer(1, event);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (press === null || event.pointerId !== press.id)
      return;
    if (!press.moved && Math.hypot(event.clientX - press.x, event.clientY - press.y) <= slop)
      return;
    press.moved = true;
    sendPointer(0, event);
  });
  const endPress = (event, cancelled) => {
    if (press === null || event.pointerId !== press.id)
      return;
    const tap = !cancelled && !press.moved && !press.many && event.timeStamp - press.time < tapMs;
    const at = press.moved ? event : { clientX: press.x, clientY: press.y, buttons: 0 };
    press = null;
    sendPointer(2, at);
    if (tap) {
      take('Space', 'tap', false);
      letGo('Space', 'tap', false);
    }
  };
  canvas.addEventListener('pointerup', (event) => endPress(event, false));
  canvas.addEventListener('pointercancel', (event) => endPress(event, true));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // --- What the lesson is doing, on the buttons ---------------------------------

  // The program tells the page each key press it takes (keyPressed, with
  // the Windows virtual-key code); the page follows the lesson's key table:
  // Space pauses and goes on, - and + slow down (to 1/8) and speed up (to
  // 1x), a digit plays its step (0 the flat sheet), Backspace plays the
  // step before from steps 2 to 9.
  const lesson = { paused: false, slowdown: 0, step: 0 };
  const pauseButton = document.getElementById('pause');
  const speedText = document.getElementById('speed');
  const stepButtons = [...document.querySelectorAll('#steps button')];
  const speeds = ['1x', '1/2', '1/4', '1/8'];

  function showLesson() {
    pauseButton.textContent = lesson.paused ? 'Go on' : 'Pause';
    pauseButton.setAttribute('aria-pressed', String(lesson.paused));
    speedText.textContent = 'Speed ' + speeds[lesson.slowdown];
    stepButtons.forEach((button, step) => {
      if (step === lesson.step)
        button.setAttribute('aria-current', 'step');
      else
        button.removeAttribute('aria-current');
    });
  }

  // --- The caption and the learner's switches ------------------------------------

  // The caption's words come from the program (its phase table), read when
  // its serial number changes: each frame the program draws, the page
  // looks, so the words change at the tick the phase does. Captions,
  // Paper colour and Guided view are the program's C, P and V switches;
  // the page shows them on its buttons (aria-pressed), whichever way they
  // were switched, and keeps them in localStorage. Captions are on where
  // nothing is remembered, the other two off.
  const caption = document.getElementById('caption');
  const switches = [
    { button: document.getElementById('captions'), stored: 'ambrel.captions', start: true,
      get: () => Module._ambrelCaptionsShown(), set: (on) => Module._ambrelSetCaptionsShown(on) },
    { button: document.getElementById('paper'), stored: 'ambrel.paperColour', start: false,
      get: () => Module._ambrelPaperColoured(), set: (on) => Module._ambrelSetPaperColoured(on) },
    { button: document.getElementById('guided'), stored: 'ambrel.guidedView', start: false,
      get: () => Module._ambrelGuidedView(), set: (on) => Module._ambrelSetGuidedView(on) },
  ];
  let switchesStarted = false;
  let captionSerial = -1;

  // localStorage may be refused (a browser's privacy settings): the page
  // then forgets, and says so once.
  let storageSaid = false;
  function storage(action) {
    try {
      return action(window.localStorage);
    } catch (error) {
      if (!storageSaid)
        console.warn('Ambrel: the page cannot remember its settings: ' + error.message);
      storageSaid = true;
      return null;
    }
  }

  function remembered(name) {
    const value = storage((store) => store.getItem(name));
    return value === '1' ? true : value === '0' ? false : null;
  }

  // Once the program has set its own start and the start-up question is
  // answered (its first frame): the remembered switches, or the page's
  // defaults, and the caption shown.
  function startSwitches() {
    if (switchesStarted || !ready)
      return;
    switchesStarted = true;
    captionSizer.textContent = Module.ccall('ambrelLongestCaptionText', 'string', [], []);
    document.getElementById('paper').hidden = !Module._ambrelPaperColourDrawn();
    for (const s of switches) {
      const on = remembered(s.stored);
      s.set((on === null ? s.start : on) ? 1 : 0);
      s.shown = null;
    }
    followLesson(false);
  }

  // The program's state on the page: the switches, the step, the caption.
  // Its words are read only while the program runs (from its own calls of
  // the page: between frames it is suspended, and a ccall then returns no
  // value but a promise).
  function followLesson(remember = true, words = true) {
    if (!switchesStarted || !ready)
      return;
    for (const s of switches) {
      const on = s.get() !== 0;
      if (on === s.shown)
        continue;
      if (s.shown !== null && remember)
        storage((store) => store.setItem(s.stored, on ? '1' : '0'));
      s.shown = on;
      s.button.setAttribute('aria-pressed', String(on));
    }
    const step = Module._ambrelStepShown();
    if (step !== lesson.step) {
      lesson.step = step;
      showLesson();
    }
    if (caption.hidden !== !switches[0].shown)
      caption.hidden = !switches[0].shown;
    if (!words)
      return;
    const serial = Module._ambrelCaptionSerial();
    if (serial !== captionSerial) {
      captionSerial = serial;
      caption.textContent = Module.ccall('ambrelCaptionText', 'string', [], []);
    }
  }

  for (const s of switches) {
    s.button.addEventListener('click', () => {
      if (!switchesStarted || !ready || dialogOpen)
        return;
      s.set(s.get() !== 0 ? 0 : 1);
      followLesson(true, false);
    });
  }

  function keyPressed(key) {
    if (key === 0x20)
      lesson.paused = !lesson.paused;
    else if (key === 0xBD || key === 0x6D)
      lesson.slowdown = Math.min(lesson.slowdown + 1, speeds.length - 1);
    else if (key === 0xBB || key === 0x6B)
      lesson.slowdown = Math.max(lesson.slowdown - 1, 0);
    else if (key >= 0x30 && key <= 0x39)
      lesson.step = key - 0x30;
    else if (key === 0x08 && lesson.step >= 2)
      lesson.step -= 1;
    else
      return;
    showLesson();
  }
  showLesson();

  window.addEventListener('focus', () => { if (ready) Module.ccall('ambrelWebFocus', null, ['number'], [1]); });
  window.addEventListener('blur', () => { if (ready) Module.ccall('ambrelWebFocus', null, ['number'], [0]); });
  document.addEventListener('visibilitychange', () => {
    // The program asks whether the page is hidden whenever it looks for
    // messages; a frame waiting for an animation frame is let go now.
    if (document.hidden && pendingStep !== null)
      pendingStep.hidden();
  });

  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault(); // so that the browser may give it back
    lost = true;
    say('The browser took the graphics away from the lesson. It goes on where it was when they come back.', [['Reload', reload]]);
  });
  canvas.addEventListener('webglcontextrestored', () => {
    lost = false;
    restores += 1;
    notice.hidden = true;
    for (const wait of restoreWaiters.splice(0))
      wait();
  });

  // --- Start -------------------------------------------------------------------

  // While the program loads, the page says so (index.html shows it from
  // the first moment), with the bytes of ambrel.wasm that have arrived;
  // after stallMs with nothing arriving it says that the server is slow or
  // has stopped, and offers to try again.
  const loading = document.getElementById('loading');
  const loadingText = document.getElementById('loading-text');
  const loadingBar = document.getElementById('loading-bar');
  const stallMs = 20000;
  let loaded = false;       // ambrel.wasm compiled, or the load given up
  let lastProgress = performance.now();
  let watchdog = null;

  function stopLoading() {
    loaded = true;
    loading.hidden = true;
    if (watchdog !== null)
      clearInterval(watchdog);
    watchdog = null;
  }

  const kilobytes = (bytes) => Math.round(bytes / 1024).toLocaleString('en');

  function showProgress(received, total) {
    lastProgress = performance.now();
    if (total > 0) {
      loadingBar.max = total;
      loadingBar.value = Math.min(received, total);
      loadingText.textContent = 'Loading the lesson: ' + kilobytes(received) + ' of ' + kilobytes(total) + ' KB';
    } else {
      loadingBar.removeAttribute('value');
      loadingText.textContent = 'Loading the lesson: ' + kilobytes(received) + ' KB so far';
    }
  }

  function watchLoading(abort) {
    watchdog = setInterval(() => {
      const quiet = performance.now() - lastProgress;
      if (loaded || quiet < stallMs)
        return;
      stopLoading();
      abort();
      const what = loadingBar.hasAttribute('value') && loadingBar.value > 0
        ? ' (' + kilobytes(loadingBar.value) + ' of ' + kilobytes(loadingBar.max) + ' KB of the lesson have come)' : '';
      ready = false;
      say('Nothing of the lesson has arrived for ' + stallMs / 1000 + ' seconds' + what +
        ': the server is slow or has stopped answering.', [['Try again', reload]]);
    }, 1000);
  }

  // From a file the browser fetches no WebAssembly: the page must come
  // from a web server (the command is the README's). The web app's
  // manifest is linked from here, so that a page opened as a file does not
  // ask for it (which the browser refuses with an error).
  if (location.protocol !== 'file:') {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
  } else {
    stopLoading();
    say('Ambrel\'s page must come from a web server: opened as a file, the browser does not load the ' +
      'lesson\'s program. Serve the folder of this page, for example with<br>' +
      '<code>python3 -m http.server -d build/web/site 8000</code><br>(the folder in place of ' +
      '<code>build/web/site</code>), then open <code>http://localhost:8000/</code>.');
    return;
  }

  const probe = document.createElement('canvas');
  if (typeof WebGL2RenderingContext === 'undefined') {
    stopLoading();
    fail('Ambrel draws with WebGL 2, which this browser does not offer. ' +
      'A current Chrome, Edge, Firefox or Safari has it.');
    return;
  }
  if (!probe.getContext('webgl2')) {
    stopLoading();
    fail('Ambrel draws with WebGL 2, which this browser has but cannot give it now (or has turned off): ' +
      'the graphics driver may be blocked, or out of resources. A reload, or a restart of the browser, may help.');
    return;
  }

  window.Module = {
    canvas: canvas,
    print: (text) => console.log(text),
    printErr: (text) => { lastError = text; console.warn(text); },
    onAbort: (what) => fail('The lesson stopped: ' + escapeHtml(what)),
    instantiateWasm: loadProgram,
    onRuntimeInitialized: () => { ready = true; },
    ambrelPage: {
      messageBox: messageBox,
      setFullscreen: setFullscreen,
      nextFrame: nextFrame,
      showCursor: (visible) => { canvas.style.cursor = visible ? '' : 'none'; },
      contextLost: () => lost,
      restoreCount: () => restores,
      focusCanvas: () => canvas.focus(),
      keyPressed: keyPressed,
      ended: lessonEnded,
    },
  };

  // The program's WebAssembly, fetched and compiled here so that a file
  // that does not arrive, or arrives cut short or spoiled, is said in words
  // (the program is then not started), and so that its bytes are counted
  // as they come.
  const fetching = new AbortController();
  function loadProgram(imports, receive) {
    const broken = (why) => {
      stopLoading();
      fail('The lesson could not be loaded: ' + why + '. Reload the page; if that does not help, ' +
        'the site is incomplete and needs its files again.');
    };
    const collect = async (response) => {
      const total = Number(response.headers.get('Content-Length')) || 0;
      showProgress(0, total);
      if (!response.body)
        return response.arrayBuffer();
      const reader = response.body.getReader();
      const chunks = [];
      let received = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done)
          break;
        chunks.push(value);
        received += value.length;
        showProgress(received, total);
      }
      const bytes = new Uint8Array(received);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      return bytes;
    };
    fetch('ambrel.wasm', { credentials: 'same-origin', signal: fetching.signal }).then((response) => {
      if (loaded)
        return;
      if (!response.ok) {
        broken('ambrel.wasm did not arrive (the server answered ' + response.status + ' ' + escapeHtml(response.statusText) + ')');
        return;
      }
      return collect(response).then((bytes) => WebAssembly.instantiate(bytes, imports)).then(
        (result) => {
          stopLoading();
          receive(result.instance, result.module);
        },
        (error) => {
          if (loaded)
            return; // given up as stalled
          console.warn('Ambrel: ambrel.wasm cannot be compiled: ' + error.message);
          broken('ambrel.wasm arrived broken or cut short (' + escapeHtml(error.message) + ')');
        });
    }, (error) => {
      if (!loaded)
        broken('ambrel.wasm did not arrive (' + escapeHtml(error.message) + ')');
    });
    return {};
  }

  if (typeof WebAssembly !== 'object') {
    stopLoading();
    fail('Ambrel runs as WebAssembly, which this browser does not offer.');
    return;
  }
  // The service worker (sw.js) keeps the site for offline visits. A page
  // that was served by an older build's worker, while a newer one takes
  // over before the lesson has loaded, is reloaded, so that all of its
  // files are of one build.
  if ('serviceWorker' in navigator) {
    const servedBy = navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (servedBy && !loaded)
        location.reload();
    });
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((error) =>
        console.warn('Ambrel: the page cannot be kept for offline use: ' + error.message));
    });
  }

  watchLoading(() => fetching.abort());
  const script = document.createElement('script');
  script.src = 'ambrel.js';
  script.onload = () => { lastProgress = performance.now(); };
  script.onerror = () => {
    stopLoading();
    fail('The lesson could not be loaded (ambrel.js did not arrive).');
  };
  document.body.appendChild(script);
})();
