// The page: the list of the programs, and the screen that runs one of them in the module
// sixteen.js. The module's back end (platform/web/browser.cpp) calls the members of `backEnd`
// below; `window.sixteenState` tells what the page is doing, for the browser tests.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const ticksPerDay = 1573041;

  // What the tests read: the phase, the ticks at which the program waited for keys, the end,
  // and the programs whose runs have begun in the module, in order.
  const state = (window.sixteenState = {
    phase: "list", program: null, status: null, message: "", keyWaits: [], ticksWaited: [], frames: 0,
    loadedMs: null, firstFrameMs: null, runStartMs: null, firstKeyWaitMs: null,
    sound: "off", started: [],
  });

  // The key kinds in the module's numbering (platform/web/browser.cpp, kinds).
  const KIND = { character: 0, backspace: 1, left: 2, escape: 3, enter: 4, other: 5 };
  const NAMED = { Backspace: KIND.backspace, ArrowLeft: KIND.left, Escape: KIND.escape,
    Enter: KIND.enter };

  // The program's side of the page: keys typed ahead, the waits under way, the tone queue.
  let keys = [];
  let keyWaiter = null;
  let waiters = new Set();  // the resolves of sleeps and drains, woken early by a stop
  // The choice whose run is under way (or waits for the module), and the one chosen since, which
  // runs once that run has ended: { name, startTick, stopped, status, message }.
  let current = null;
  let chosen = null;
  const stopping = () => !current || current.stopped;
  let palette = new Uint32Array(16);
  let image = null;
  let audio = null;
  let toneEndsMs = 0;  // when the last queued tone has played, on the page's clock
  let sources = [];

  // The program's waits are timed in a dedicated worker: a hidden page's own timers wake it at
  // most once a second (once a minute after five minutes), a worker's keep their time. Without
  // a worker, the page's own timers do.
  const timerSource = "onmessage = (e) => setTimeout(() => postMessage(e.data[0]), e.data[1]);";
  const timerCalls = new Map();  // id: the callback of a timer under way
  let timerWorker = null;
  let timerIds = 0;
  try {
    timerWorker = new Worker(URL.createObjectURL(new Blob([timerSource], { type: "text/javascript" })));
    timerWorker.onmessage = (event) => { const call = timerCalls.get(event.data); if (call) call(); };
    timerWorker.onerror = () => {
      timerWorker = null;
      for (const call of timerCalls.values()) setTimeout(call, 0);
    };
  } catch (e) {
    timerWorker = null;
  }
  // Calls `callback` once, `ms` from now or a little later; returns what cancels it. Timers fire
  // up to a millisecond early, and take whole milliseconds: the delay is rounded up to whole
  // milliseconds and one more, so that a wait never wakes before its time.
  function after(ms, callback) {
    const delay = ms > 0 ? Math.ceil(ms) + 1 : 0;
    if (!timerWorker) {
      const timer = setTimeout(callback, delay);
      return () => clearTimeout(timer);
    }
    const id = ++timerIds;
    timerCalls.set(id, () => { timerCalls.delete(id); callback(); });
    timerWorker.postMessage([id, delay]);
    return () => timerCalls.delete(id);
  }

  function wake(resolve, ms) {
    let cancel = null;
    const done = () => { cancel(); waiters.delete(done); resolve(); };
    waiters.add(done);
    cancel = after(ms, done);
  }

  const yieldChannel = new MessageChannel();
  let yieldResolves = [];
  yieldChannel.port1.onmessage = () => { const r = yieldResolves.shift(); if (r) r(); };

  // The square wave of the window's speaker: 1.5 ms fades in and out, 0.15 of full scale.
  function squareWave(frequency, seconds) {
    const rate = audio.sampleRate;
    const count = Math.max(1, Math.round(Math.max(0, seconds) * rate));
    const buffer = audio.createBuffer(1, count, rate);
    const samples = buffer.getChannelData(0);
    const fade = 0.0015 * rate;
    const cyclesPerSample = frequency / rate;
    for (let i = 0; i < count; i++) {
      const phase = (i * cyclesPerSample) % 1;
      const gain = Math.min(1, Math.min(i + 1, count - i) / (fade + 1));
      samples[i] = (phase < 0.5 ? 1 : -1) * gain * 0.15;
    }
    return buffer;
  }

  // The frame last painted, drawn again whenever the canvas is shown at another size.
  let painted = null;
  let shownSize = null;  // the canvas's size on the screen in device pixels, once observed

  // The frame's pixels (`count`) that make the area of each of the canvas's (`size`): where the
  // canvas has fewer, each frame pixel belongs to the canvas pixel under its centre, so that none
  // is dropped; where it has as many or more, each canvas pixel shows the frame pixel under its
  // centre. Both ends only grow along the axis.
  function areasAlong(count, size) {
    const begin = new Int32Array(size), end = new Int32Array(size);
    if (size >= count) {
      for (let t = 0; t < size; t++) {
        begin[t] = Math.floor((2 * t + 1) * count / (2 * size));
        end[t] = begin[t] + 1;
      }
      return { begin, end };
    }
    let last = -1;
    for (let s = 0; s < count; s++) {
      const t = Math.floor((2 * s + 1) * size / (2 * count));
      if (t !== last) begin[t] = s;
      end[t] = s + 1;
      last = t;
    }
    return { begin, end };
  }

  // The frame reduced to `width` by `height` so that no lit pixel is lost, as the window reduces
  // it (platform/host/reduction.hpp): each pixel the most frequent colour of its area that is not
  // the background, index 0, a tie to the higher index; background where the area is only that.
  // A port rather than a call into the module: a resize is drawn at any moment, between runs and
  // after a fault too, when there may be no module to call, and the module is never entered while
  // a run is suspended in a wait.
  function reduced(frame, frameWidth, frameHeight, width, height) {
    const columns = areasAlong(frameWidth, width), rows = areasAlong(frameHeight, height);
    const out = new Uint8Array(width * height);
    const seen = new Int32Array(16);
    for (let y = 0; y < height; y++) {
      const firstRow = rows.begin[y], endRow = rows.end[y];
      for (let x = 0; x < width; x++) {
        const first = columns.begin[x], end = columns.end[x];
        // Most areas hold one colour besides the background, or none: counted only when mixed.
        let chosen = 0, mixed = false;
        for (let v = firstRow; v < endRow && !mixed; v++) {
          for (let u = v * frameWidth + first, last = v * frameWidth + end; u < last; u++) {
            const colour = frame[u] & 15;
            if (colour === 0 || colour === chosen) continue;
            mixed = chosen !== 0;
            chosen = colour;
            if (mixed) break;
          }
        }
        if (mixed) {
          seen.fill(0);
          for (let v = firstRow; v < endRow; v++) {
            const last = v * frameWidth + end;
            for (let u = v * frameWidth + first; u < last; u++) seen[frame[u] & 15]++;
          }
          let most = 0;
          for (let colour = 15; colour > 0; colour--) {
            if (seen[colour] > most) { most = seen[colour]; chosen = colour; }
          }
        }
        out[y * width + x] = chosen;
      }
    }
    return out;
  }

  // The frame last painted: itself, or reduced to the canvas's size on the screen where that has
  // fewer columns or rows, drawn there pixel for pixel; the browser's own scaling would drop
  // whole 1-px lines of it.
  function draw() {
    const { indices, width, height } = painted;
    let pixels = indices, w = width, h = height;
    if (shownSize && shownSize.width > 0 && shownSize.height > 0 &&
        (shownSize.width < width || shownSize.height < height)) {
      ({ width: w, height: h } = shownSize);
      pixels = reduced(indices, width, height, w, h);
    }
    if (canvas.width !== w || canvas.height !== h || !image) {
      canvas.width = w;
      canvas.height = h;
      image = context.createImageData(w, h);
    }
    const out = new Uint32Array(image.data.buffer);
    for (let i = 0; i < out.length; i++) out[i] = palette[pixels[i] & 15];
    context.putImageData(image, 0, 0);
  }

  function shownResized(entries) {
    const entry = entries[entries.length - 1];
    const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    shownSize = box ? { width: box.inlineSize, height: box.blockSize } : {
      width: Math.round(entry.contentRect.width * devicePixelRatio),
      height: Math.round(entry.contentRect.height * devicePixelRatio),
    };
    if (painted && !chosen) draw();
  }
  const shownObserver = new ResizeObserver(shownResized);
  try {
    shownObserver.observe(canvas, { box: "device-pixel-content-box" });
  } catch (e) {
    shownObserver.observe(canvas);  // CSS pixels, times the ratio
  }

  const backEnd = {
    setPalette(rgb) {
      const bytes = new Uint8Array(4);
      const word = new Uint32Array(bytes.buffer);
      for (let i = 0; i < 16; i++) {
        bytes.set([rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255]);
        palette[i] = word[0];
      }
    },
    paint(indices, width, height) {
      if (chosen) return;  // the run gives way to the next program, whose screen is shown
      painted = { indices: indices.slice(), width, height };  // a view of the module's memory
      draw();
      state.frames++;
      if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
    },
    localSeconds() {
      const now = new Date();
      return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() +
        now.getMilliseconds() / 1000;
    },
    stopRequested() { return stopping(); },
    nextKey(tick, waited) {
      if (chosen) return Promise.resolve(-1);
      state.keyWaits.push(tick);
      state.ticksWaited.push(waited);
      if (state.firstKeyWaitMs === null) state.firstKeyWaitMs = performance.now();
      if (stopping()) return Promise.resolve(-1);
      if (keys.length > 0) return Promise.resolve(keys.shift());
      state.phase = "waiting";
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    sleep(ms) { return new Promise((resolve) => wake(resolve, stopping() ? 0 : ms)); },
    yieldToPage() {
      return new Promise((resolve) => { yieldResolves.push(resolve); yieldChannel.port2.postMessage(0); });
    },
    // The queue is timed on the page's clock whether or not sound is on, so that the program's
    // timing is the same without it; Web Audio plays each tone at the time it was given.
    tone(frequency, seconds) {
      const now = performance.now();
      const startMs = Math.max(now, toneEndsMs);
      toneEndsMs = startMs + Math.max(0, seconds) * 1000;
      if (!audio || audio.state !== "running" || !(frequency > 0)) return;
      const source = audio.createBufferSource();
      source.buffer = squareWave(frequency, seconds);
      source.connect(audio.destination);
      source.onended = () => { sources = sources.filter((s) => s !== source); };
      sources.push(source);
      source.start(audio.currentTime + (startMs - now) / 1000);
    },
    drained() {
      return new Promise((resolve) => wake(resolve, stopping() ? 0 : toneEndsMs - performance.now()));
    },
    silence() {
      for (const source of sources) { try { source.stop(); } catch (e) { /* not started */ } }
      sources = [];
      toneEndsMs = 0;
    },
    // `restored` (1 or 0): the end took the screen back to the start-up text screen from a picture, which
    // the canvas still holds.
    ended(status, message, restored) {
      current.status = status;
      current.message = message;
      current.restored = restored;
    },
  };

  function keyCode(event) {
    if (event.key in NAMED) return NAMED[event.key] << 8;
    const chars = Array.from(event.key);
    if (chars.length !== 1) return null;  // Shift, Tab, arrows but Left, dead keys...
    const code = chars[0].codePointAt(0);
    return code >= 32 && code <= 126 ? (KIND.character << 8) | code : KIND.other << 8;
  }

  canvas.addEventListener("keydown", (event) => {
    if (event.key === "F11") {
      event.preventDefault();
      toggleFullScreen();
      return;
    }
    // The browser's own shortcuts stay the browser's: F6 and Ctrl+L leave the screen.
    if (event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.key)) return;
    const runs = state.phase === "running" || state.phase === "waiting";
    // While a program runs, Tab and Shift+Tab are keys it ignores, not a move of the focus.
    const code = event.key === "Tab" ? (runs ? KIND.other << 8 : null) : keyCode(event);
    if (code === null) return;
    event.preventDefault();
    if (!runs) return;
    if (keyWaiter) {
      const resolve = keyWaiter;
      keyWaiter = null;
      state.phase = "running";
      resolve(code);
    } else {
      keys.push(code);
    }
  });

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $("stage").requestFullscreen().catch(() => {});
  }
  $("full-screen").addEventListener("click", () => { toggleFullScreen(); canvas.focus(); });

  // Sound needs a gesture in most browsers: a click on the note (or on the screen) turns it on.
  function startAudio() {
    if (!audio) {
      try { audio = new AudioContext(); } catch (e) { state.sound = "none"; }
    }
    if (audio && audio.state !== "running") audio.resume().then(showSound, showSound);
    showSound();
  }
  function showSound() {
    if (audio) state.sound = audio.state === "running" ? "on" : "off";
    const on = state.sound === "on";
    $("sound").textContent = on ? "Sound is on" :
      state.sound === "none" ? "This browser has no sound" : "Sound is off: click here to turn it on";
    $("sound").disabled = on || state.sound === "none";
  }
  $("sound").addEventListener("click", () => { startAudio(); canvas.focus(); });
  canvas.addEventListener("pointerdown", () => { startAudio(); });

  // The module: loaded once, and every run in it, until a run faults: what the fault left in its
  // memory is unknown, so the next run gets a new instance. A failed load is tried again.
  let module = null;
  function loadModule() {
    if (!module) {
      const loading = createSixteen({ sixteen: backEnd, printErr: (text) => console.error(text) });
      loading.catch(() => { if (module === loading) module = null; });
      module = loading;
    }
    return module;
  }

  // One run at a time in the module: a program chosen while another runs, or while the module
  // loads, waits for that run's end, and of those chosen meanwhile only the last one runs.
  let running = null;  // the promise of the runs under way
  function run(name, startTick) {
    endCurrent();
    chosen = { name, startTick, stopped: false, status: null, message: "" };
    keys = [];
    Object.assign(state, { phase: "running", program: name, status: null, message: "",
      keyWaits: [], ticksWaited: [], firstKeyWaitMs: null });
    showRunner(name);
    setStatus(`${name} is running`, "");
    canvas.focus();
    if (!running) running = runChosen();
    return running;
  }

  async function runChosen() {
    while (chosen) {
      current = chosen;
      chosen = null;
      await runOne(current);
    }
    current = null;
    running = null;
  }

  async function runOne(choice) {
    const { name } = choice;
    let loading = null;
    try {
      loading = loadModule();
      const instance = await loading;
      if (chosen) return;  // another program was chosen while the module loaded
      image = null;
      context.fillStyle = "#000";
      context.fillRect(0, 0, canvas.width, canvas.height);
      showScreen(true);
      state.runStartMs = performance.now();
      state.started.push(name);
      await instance.ccall("sixteen_run", "number", ["string", "number"], [name, choice.startTick],
        { async: true });
    } catch (error) {
      if (module === loading) module = null;
      choice.status = 1;
      choice.message = `${name}: ${error && error.message ? error.message : error}`;
    }
    if (chosen) return;  // the next program's screen is shown, not this one's end
    Object.assign(state, { phase: "ended", status: choice.status, message: choice.message });
    // The end's screen is the start-up one, cleared: as a window closes, the picture goes.
    if (choice.restored) showScreen(false);
    const fault = choice.status !== 0 && choice.message;
    setStatus(fault ? `${name} stopped with a fault (status ${choice.status}):` :
      `${name} has ended (status ${choice.status}).`, fault ? choice.message : "", fault);
    $("again").hidden = false;
    $("stop").hidden = true;
  }

  // Ends the run under way at its next wait.
  function endCurrent() {
    if (current) current.stopped = true;
    for (const done of [...waiters]) done();
    if (keyWaiter) { const resolve = keyWaiter; keyWaiter = null; resolve(-1); }
  }

  // The program shown ends: the one that runs, or the one chosen to run next, as soon as it starts.
  function stop() {
    if (chosen) chosen.stopped = true;
    endCurrent();
  }
  $("stop").addEventListener("click", stop);

  function setStatus(text, detail, fault) {
    $("status").textContent = text;
    $("fault").textContent = detail;
    $("fault").hidden = !detail;
    $("status").classList.toggle("fault", !!fault);
  }

  // Hidden, the canvas keeps its pixels and can keep the focus; the stage stays, black.
  function showScreen(shown) { document.body.classList.toggle("screen-gone", !shown); }

  function showRunner(name) {
    document.body.classList.add("running");
    showScreen(false);  // until a run begins: nothing of the last one is shown meanwhile
    $("title").textContent = name;
    $("again").hidden = true;
    $("stop").hidden = false;
    const entry = SIXTEEN_PROGRAMS.find((p) => p.name === name);
    $("about").textContent = entry ? `${entry.description}. Keys: ${entry.keys}.` : "";
    document.title = `${name} - sixteen`;
  }

  function showList() {
    if (running) stop();
    document.body.classList.remove("running");
    document.title = "sixteen";
    state.phase = "list";
  }

  // ?program=NAME[&start-tick=N]: that program at once; the start tick as the headless tool's.
  function startTickOf(text) {
    if (text === null) return { tick: -1 };
    const tick = /^\d+$/.test(text) ? Number(text) : NaN;
    if (!(tick < ticksPerDay)) {
      return { error: `start-tick: ${text} is not a tick count from 0 to ${ticksPerDay - 1}` };
    }
    return { tick };
  }

  function route() {
    const query = new URLSearchParams(location.search);
    const name = query.get("program");
    if (name === null) return showList();
    const start = startTickOf(query.get("start-tick"));
    if (start.error || !SIXTEEN_PROGRAMS.some((p) => p.name === name)) {
      showRunner(name);
      $("stop").hidden = true;
      state.phase = "ended";
      state.status = 2;
      state.message = start.error ||
        `there is no program named ${name}; the programs are: ${SIXTEEN_PROGRAMS.map((p) => p.name).join(" ")}`;
      setStatus("This program cannot be run:", state.message, true);
      return;
    }
    run(name, start.tick);
  }

  function link(name) {
    const query = new URLSearchParams({ program: name });
    return `?${query}`;
  }

  // The list, from programs.js (made from programs/programs.list).
  const list = $("programs");
  for (const entry of SIXTEEN_PROGRAMS) {
    const item = document.createElement("li");
    const anchor = document.createElement("a");
    anchor.href = link(entry.name);
    anchor.addEventListener("click", (event) => {
      event.preventDefault();
      history.pushState(null, "", link(entry.name));
      route();
    });
    let picture;
    if (entry.picture.endsWith(".png")) {
      picture = document.createElement("img");
      picture.src = entry.picture;
      picture.alt = `${entry.name}'s screen`;
    } else {
      picture = document.createElement("pre");
      fetch(entry.picture).then((r) => (r.ok ? r.text() : "")).then((text) => {
        picture.textContent = text.replace(/\s+$/, "");
      }, () => {});
    }
    picture.className = "picture";
    const name = document.createElement("strong");
    name.textContent = entry.name;
    const about = document.createElement("span");
    about.textContent = entry.description;
    anchor.append(picture, name, about);
    item.append(anchor);
    list.append(item);
  }

  $("again").addEventListener("click", () => route());
  $("back").addEventListener("click", (event) => {
    event.preventDefault();
    history.pushState(null, "", location.pathname);
    showList();
  });
  window.addEventListener("popstate", () => route());

  state.loadedMs = performance.now();
  startAudio();  // allowed without a gesture by some settings; else the note asks for a click
  // At once, whatever is shown: nothing more is fetched once the page has loaded.
  loadModule().catch(() => {});
  route();
})();
