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
  // from a web server (the command is the README's).
  if (location.protocol === 'file:') {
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
