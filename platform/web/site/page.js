// The page around the program: it checks that the browser can run it,
// loads it (ambrel.js and ambrel.wasm), gives it the page's events and
// answers what the web backend asks (Module.ambrelPage): message boxes,
// fullscreen, the next frame. Every failure is said in words on the page.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const stage = document.getElementById('stage');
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

  async function setFullscreen(on) {
    if (on) {
      if (document.fullscreenElement === stage)
        return true;
      if (!stage.requestFullscreen) {
        console.warn('Ambrel: this browser has no Fullscreen API');
        return false;
      }
      try {
        await stage.requestFullscreen({ navigationUI: 'hide' });
        return true;
      } catch (error) {
        console.warn('Ambrel: the browser refused fullscreen: ' + error.message);
        return false;
      }
    }
    if (document.fullscreenElement) {
      try {
        await document.exitFullscreen();
      } catch (error) {
        console.warn('Ambrel: leaving fullscreen failed: ' + error.message);
      }
    }
    return true;
  }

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

  // Keys the browser keeps: focus moves, reload, its fullscreen, its tools.
  const browserKeys = new Set(['Tab', 'F5', 'F11', 'F12']);

  function onKey(event) {
    if (!ready || dialogOpen || event.ctrlKey || event.metaKey || browserKeys.has(event.code))
      return;
    // A focused button of the page takes Enter and Space itself.
    if (event.target instanceof HTMLButtonElement && (event.code === 'Enter' || event.code === 'Space' || event.code === 'NumpadEnter'))
      return;
    event.preventDefault();
    sendKey(event.code, event.type === 'keydown', event.repeat, event.altKey);
  }
  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKey);

  // The page's buttons press their key while held by a finger or the
  // pointer; activated from the keyboard they tap it.
  for (const button of document.querySelectorAll('#controls button')) {
    const code = button.dataset.code;
    let pointer = null;
    const release = (event) => {
      if (pointer === null || (event && event.pointerId !== pointer))
        return;
      pointer = null;
      button.classList.remove('held');
      sendKey(code, false, false, false);
    };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || pointer !== null)
        return;
      event.preventDefault();
      pointer = event.pointerId;
      button.setPointerCapture(event.pointerId);
      button.classList.add('held');
      sendKey(code, true, false, false);
    });
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('lostpointercapture', release);
    button.addEventListener('click', (event) => {
      if (event.detail === 0) {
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
  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0)
      return;
    canvas.setPointerCapture(event.pointerId);
    canvas.focus();
    sendPointer(1, event);
  });
  canvas.addEventListener('pointermove', (event) => sendPointer(0, event));
  canvas.addEventListener('pointerup', (event) => { if (event.button === 0) sendPointer(2, event); });
  canvas.addEventListener('pointercancel', (event) => sendPointer(2, event));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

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

  const probe = document.createElement('canvas');
  if (typeof WebGL2RenderingContext === 'undefined') {
    fail('Ambrel draws with WebGL 2, which this browser does not offer. ' +
      'A current Chrome, Edge, Firefox or Safari has it.');
    return;
  }
  if (!probe.getContext('webgl2')) {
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
      ended: lessonEnded,
    },
  };
  // The program's WebAssembly, fetched and compiled here so that a file
  // that does not arrive, or arrives cut short or spoiled, is said in words
  // (the program is then not started).
  function loadProgram(imports, receive) {
    const broken = (why) => fail('The lesson could not be loaded: ' + why + '. Reload the page; if that does not help, ' +
      'the site is incomplete and needs its files again.');
    fetch('ambrel.wasm', { credentials: 'same-origin' }).then((response) => {
      if (!response.ok) {
        broken('ambrel.wasm did not arrive (the server answered ' + response.status + ' ' + escapeHtml(response.statusText) + ')');
        return;
      }
      return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)).then(
        (result) => receive(result.instance, result.module),
        (error) => {
          console.warn('Ambrel: ambrel.wasm cannot be compiled: ' + error.message);
          broken('ambrel.wasm arrived broken or cut short (' + escapeHtml(error.message) + ')');
        });
    }, (error) => broken('ambrel.wasm did not arrive (' + escapeHtml(error.message) + ')'));
    return {};
  }

  if (typeof WebAssembly !== 'object') {
    fail('Ambrel runs as WebAssembly, which this browser does not offer.');
    return;
  }
  const script = document.createElement('script');
  script.src = 'ambrel.js';
  script.onerror = () => fail('The lesson could not be loaded (ambrel.js did not arrive).');
  document.body.appendChild(script);
})();
