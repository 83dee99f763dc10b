// The page: the list of the programs, and the screen that runs one of them in the module
// sixteen.js, whose back end's JavaScript half is the bridge (bridge.js, from platform/web);
// `window.sixteenState` tells what the page is doing, for the browser tests.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const { ticksPerDay } = SIXTEEN_CONSTANTS;  // constants.js, made from the C++

  // What the tests read: the phase, the ticks at which the program waited for keys, the end,
  // the programs whose runs have begun in the module, in order, and the keys given to the run.
  const state = (window.sixteenState = {
    phase: "list", program: null, status: null, message: "", keyWaits: [], ticksWaited: [], frames: 0,
    loadedMs: null, instantiatedMs: null, moduleReadyMs: null, firstFrameMs: null, runStartMs: null, firstKeyWaitMs: null,
    sound: "off", audio: "none", started: [], startTick: null, given: [],
  });
  // The choice whose run is under way (or waits for the module), and the one chosen since, which
  // runs once that run has ended: { name, startTick, stopped, status, message }.
  let current = null;
  let chosen = null;
  const stopping = () => !current || current.stopped;
  let frame = { width: 640, height: 400 };  // the last frame's size, until the first: text's
  // Opened from disk, the browser fetches none of the site's files for the page: nothing can run.
  const unserved = location.protocol === "file:";
  const unservedLine = "This page must be served, not opened from disk: run scripts/web, or any " +
    "static file server in the site's folder, and open the address it gives.";

  const bridge = sixteenBridge(canvas, {
    state,
    superseded: () => chosen !== null,
    stopping,
    texted(lines) { showLines(lines); },
    phased() { describeScreen(); },
    framed(width, height) {
      const sized = frame.width !== width || frame.height !== height;
      frame = { width, height };
      // The first frame is put before the page's first rendering, which lays it out: asked for
      // here, the page's style and layout would come first (its first style is its costliest).
      if (!canvas.style.width) layoutSoon();
      else if (sized) layout();
      laidOut();
    },
    ended(status, message, restored) {
      current.status = status;
      current.message = message;
      current.restored = restored;
    },
  });

  // The bridge takes the program's keys; F11 is the page's.
  canvas.addEventListener("keydown", (event) => {
    if (event.key !== "F11") return;
    event.preventDefault();
    toggleFullScreen();
  });

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $("stage").requestFullscreen().catch(() => {});
  }
  $("full-screen").addEventListener("click", () => { toggleFullScreen(); canvas.focus(); });

  // Sound: off until turned on, the choice kept for the next visit. The audio context is made
  // at the first gesture with sound on, as browsers let it start only then (and making it takes
  // the page's start some tens of milliseconds); between tones the bridge suspends it.
  const soundKey = "sixteen-sound";
  let soundWanted = false;
  function readSound() {
    try { soundWanted = localStorage.getItem(soundKey) === "on"; } catch (e) { /* no storage */ }
    showSound();
  }
  let audio = null;
  function makeAudio() {
    if (audio || state.sound === "none") return;
    try {
      audio = new AudioContext();
    } catch (e) {
      state.sound = "none";
      return;
    }
    audio.onstatechange = () => { state.audio = audio.state; };
    state.audio = audio.state;
  }
  function applySound() {
    if (soundWanted) makeAudio();
    bridge.audio = soundWanted ? audio : null;
    if (audio) {
      bridge.mute();  // what was queued while sound was off is not heard; at rest, it suspends
      if (!soundWanted) audio.suspend().catch(() => {});
    }
    showSound();
  }
  function showSound() {
    if (state.sound !== "none") state.sound = soundWanted ? "on" : "off";
    const button = $("sound");
    button.disabled = state.sound === "none";
    button.setAttribute("aria-pressed", String(soundWanted));
    button.textContent = state.sound === "none" ? "This browser has no sound" :
      !soundWanted ? "Sound: off" : audio ? "Sound: on" : "Sound: on (from the next click or key)";
  }
  $("sound").addEventListener("click", () => {
    soundWanted = !soundWanted;
    try { localStorage.setItem(soundKey, soundWanted ? "on" : "off"); } catch (e) { /* kept for this visit */ }
    applySound();
    canvas.focus();
  });
  // Sound on from an earlier visit: it begins with the first gesture on the page.
  for (const type of ["pointerdown", "keydown"]) {
    document.addEventListener(type, (event) => {
      if (soundWanted && !audio && event.target !== $("sound")) applySound();
    }, { capture: true });
  }

  // The module: loaded once, and every run in it, until a run faults: what the fault left in its
  // memory is unknown, so the next run gets a new instance. A failed load is tried again. The
  // first is instantiated from the compile that the page's head began (index.html).
  let module = null;
  let compiled = window.sixteenCompiled || null;
  function loadModule() {
    if (!module) {
      const options = { sixteen: bridge.backEnd, printErr: (text) => console.error(text) };
      let loading;
      if (compiled) {
        const from = compiled;
        compiled = null;
        let failed;
        const failure = new Promise((resolve, reject) => { failed = reject; });
        options.instantiateWasm = (imports, receive) => {
          from.then((made) => WebAssembly.instantiate(made, imports)).then((instance) => {
            state.instantiatedMs ??= performance.now();
            receive(instance);
          }, failed);
          return {};
        };
        loading = Promise.race([createSixteen(options), failure]);
      } else {
        loading = createSixteen(options);
      }
      loading.then(() => { state.moduleReadyMs ??= performance.now(); },
        () => { if (module === loading) module = null; });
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
    bridge.clearKeys();
    Object.assign(state, { phase: "running", program: name, status: null, message: "",
      keyWaits: [], ticksWaited: [], firstKeyWaitMs: null });
    showRunner(name);
    setStatus(`${name} is running`, "");
    focusScreen();
    if (unserved) return showUnserved();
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
      if (state.frames > 0) bridge.blank();  // a canvas never drawn on is blank
      showLines([]);
      showScreen(true);
      state.runStartMs = performance.now();
      const given = choice.startTick;
      choice.startTick = given >= 0 ? given : null;  // else known once the module reads the clock
      state.startTick = choice.startTick;
      state.started.push(name);
      await instance.ccall("sixteen_run", "number", ["string", "number"], [name, given],
        { async: true });
    } catch (error) {
      if (module === loading) module = null;
      choice.status = 1;
      choice.message = `${name}: ${error && error.message ? error.message : error}`;
    }
    laidOut();
    if (chosen) return;  // the next program's screen is shown, not this one's end
    Object.assign(state, { phase: "ended", status: choice.status, message: choice.message });
    // The end's screen is the start-up one, cleared: as a window closes, the picture goes.
    if (choice.restored) showScreen(false);
    const fault = choice.status !== 0 && choice.message;
    setStatus(fault ? `${name} stopped with a fault (status ${choice.status}):` :
      choice.stopped && choice.status === 0 ? `${name} was stopped with the Stop button.` :
        `${name} has ended (status ${choice.status}).`, fault ? choice.message : "", fault);
    $("again").hidden = false;
    $("stop").hidden = true;
  }

  // Ends the run under way at its next wait.
  function endCurrent() {
    if (current) current.stopped = true;
    bridge.endWaits();
  }

  // The program shown ends: the one that runs, or the one chosen to run next, as soon as it starts.
  function stop() {
    if (chosen) chosen.stopped = true;
    endCurrent();
  }
  $("stop").addEventListener("click", stop);

  // What the program does, said as it changes: it waits for a key, or runs again once it has one.
  const nextKey = bridge.backEnd.nextKey;
  bridge.backEnd.nextKey = (...args) => {
    const key = nextKey(...args);
    laidOut();
    const choice = current;
    if (state.phase === "waiting" && choice) {
      setStatus(`${choice.name} is waiting for a key`, "");
      key.then(() => {
        if (current === choice && state.phase === "running") setStatus(`${choice.name} is running`, "");
      });
    }
    return key;
  };
  // The start tick of a run from the time of day: the tick of the time the module first reads.
  const localSeconds = bridge.backEnd.localSeconds;
  bridge.backEnd.localSeconds = () => {
    const seconds = localSeconds();
    if (current && current.startTick === null) {
      current.startTick = Math.floor(seconds * SIXTEEN_CONSTANTS.ticksPerSecond) % ticksPerDay;
      if (!chosen) state.startTick = current.startTick;
    }
    return seconds;
  };

  function showUnserved() {
    laidOut();
    Object.assign(state, { phase: "unserved", status: null, message: unservedLine });
    setStatus(unservedLine, "");
    $("stop").hidden = true;
  }

  // Sharing: the frame saved as a PNG of its own pixels, as the window's F12 saves it, and the
  // address that runs the program again from the same start tick.
  function addSharing() {
    const save = document.createElement("button");
    save.id = "save-picture";
    save.type = "button";
    save.textContent = "Save picture";
    save.addEventListener("click", savePicture);
    const share = document.createElement("button");
    share.id = "share-run";
    share.type = "button";
    share.textContent = "Link to this run";
    share.addEventListener("click", shareRun);
    $("stop").before(save, share);
    const shared = document.createElement("p");
    shared.id = "shared";
    shared.hidden = true;
    $("controls").after(shared);
  }

  function localStamp() {
    const now = new Date(), two = (n) => String(n).padStart(2, "0");
    return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-` +
      `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  }

  async function savePicture() {
    const blob = await bridge.picture();
    if (!blob) return;
    const anchor = document.createElement("a");
    anchor.href = URL.createObjectURL(blob);
    anchor.download = `${state.program}-${localStamp()}.png`;
    document.body.append(anchor);
    anchor.click();
    anchor.remove();
    setTimeout(() => URL.revokeObjectURL(anchor.href), 60000);
  }

  function shareRun() {
    const shared = $("shared");
    shared.hidden = false;
    if (state.startTick === null) {
      shared.textContent = "The run has not begun yet: its start tick is not known.";
      return;
    }
    const query = new URLSearchParams({ program: state.program, "start-tick": String(state.startTick) });
    const address = `${location.origin}${location.pathname}?${query}`;
    const anchor = document.createElement("a");
    anchor.id = "run-link";
    anchor.href = address;
    anchor.textContent = address;
    shared.replaceChildren("This run again, the same start tick: ", anchor);
    if (navigator.clipboard) {
      navigator.clipboard.writeText(address).then(() => shared.append(" (copied)"), () => {});
    }
  }

  // A service worker keeps the site's files, so that a page visited once runs offline.
  function keepOffline() {
    if (!("serviceWorker" in navigator)) return;
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
  }

  function setStatus(text, detail, fault) {
    $("status").textContent = text;
    $("fault").textContent = detail;
    $("fault").hidden = !detail;
    $("status").classList.toggle("fault", !!fault);
  }

  // The rest of the page's set-up, in a task of its own once the page shows more than the screen:
  // a run's first frame (or wait, or end) comes first.
  let setUp = () => {
    readSound();
    addSharing();
    if (!unserved) keepOffline();
  };

  // A program's page is shown without its text until the first frame is painted (index.html):
  // the first layout of text is the costliest part of a fresh page's start, and the picture
  // need not wait for it. Whatever the run does first, the text is shown then.
  function laidOut() {
    document.documentElement.classList.remove("starting");
    if (!setUp) return;
    setTimeout(setUp, 0);
    setUp = null;
  }

  // The screen takes the keys. As the page starts, at its first rendering: asked for before, the
  // focus would compute the page's style there and then, ahead of the module's run.
  let routed = false;
  function focusScreen() {
    if (routed) canvas.focus();
    else requestAnimationFrame(() => canvas.focus());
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
    laidOut();
    if (running) stop();
    if (!listed) showPrograms();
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
    document.documentElement.classList.remove("running");  // the head's guess, until now
    const query = new URLSearchParams(location.search);
    const name = query.get("program");
    if (name === null) return showList();
    if (unserved) {
      showRunner(name);
      return showUnserved();
    }
    const start = startTickOf(query.get("start-tick"));
    if (start.error || !SIXTEEN_PROGRAMS.some((p) => p.name === name)) {
      showRunner(name);
      laidOut();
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

  // The list's pictures, at the size they are shown in device pixels: reduced as the screen is
  // where that is smaller than the picture, so that no 1-px line is lost; the browser's own
  // scaling would drop some.
  const thumbnails = [];
  const pictures = new Map();  // src: the decoded picture's colour indices and colours
  async function picturePixels(src) {
    if (!pictures.has(src)) {
      pictures.set(src, (async () => {
        const image = new Image();
        image.src = src;
        await image.decode();
        const { width, height } = image;
        const scratch = document.createElement("canvas");
        Object.assign(scratch, { width, height });
        const context = scratch.getContext("2d");
        context.drawImage(image, 0, 0);
        const rgba = new Uint32Array(context.getImageData(0, 0, width, height).data.buffer);
        // The picture's colours as indices: black, the background, is 0.
        const colours = [0xff000000];
        const indices = new Uint8Array(width * height);
        for (let i = 0; i < rgba.length; i++) {
          let index = colours.indexOf(rgba[i]);
          if (index < 0 && colours.length < 16) index = colours.push(rgba[i]) - 1;
          indices[i] = Math.max(0, index);
        }
        return { indices, colours, width, height };
      })());
    }
    return pictures.get(src);
  }
  async function showThumbnail(thumbnail) {
    const { img, src } = thumbnail;
    const ratio = window.devicePixelRatio || 1;
    const w = Math.round(img.clientWidth * ratio), h = Math.round(img.clientHeight * ratio);
    if (!w || !h || thumbnail.shown === `${w}x${h}`) return;
    thumbnail.shown = `${w}x${h}`;
    try {
      const { indices, colours, width, height } = await picturePixels(src);
      if (w >= width && h >= height) { img.src = src; return; }
      const out = bridge.reduced(indices, width, height, w, h);
      const drawn = document.createElement("canvas");
      Object.assign(drawn, { width: w, height: h });
      const image = new ImageData(w, h);
      const pixels = new Uint32Array(image.data.buffer);
      for (let i = 0; i < pixels.length; i++) pixels[i] = colours[out[i]];
      // Through a bitmap: the screen's own drawing is the page's only putImageData.
      drawn.getContext("2d").drawImage(await createImageBitmap(image), 0, 0);
      if (thumbnail.shown === `${w}x${h}`) img.src = drawn.toDataURL();
    } catch (e) {
      img.src = src;  // shown as it is, scaled by the browser
    }
  }
  const thumbnailSizes = new ResizeObserver(() => thumbnails.forEach(showThumbnail));

  // The list, from programs.js (made from programs/programs.list), once it is first shown.
  const list = $("programs");
  let listed = false;
  function showPrograms() {
    listed = true;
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
        thumbnails.push({ img: picture, src: entry.picture, shown: null });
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
    thumbnailSizes.observe(list);
  }
  $("again").addEventListener("click", () => route());
  $("back").addEventListener("click", (event) => {
    event.preventDefault();
    history.pushState(null, "", location.pathname);
    showList();
  });
  window.addEventListener("popstate", () => route());

  // Touch screens: the device's own keyboard types into a text field that holds the focus for
  // the program; a tap on the screen brings it up. The key row gives the keys a soft keyboard may
  // lack, and keeps the focus (and so the keyboard) where it is.
  const typing = $("typing");
  bridge.attachTextInput(typing);
  const touch = () => document.body.classList.contains("touch");
  function learnTouch() {
    if (matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0) {
      document.body.classList.add("touch");
    }
  }
  learnTouch();
  document.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "touch") document.body.classList.add("touch");
  }, true);
  typing.addEventListener("keydown", (event) => {
    if (event.key !== "F11") return;
    event.preventDefault();
    toggleFullScreen();
  });
  canvas.addEventListener("focus", () => { if (touch()) typing.focus({ preventScroll: true }); });
  canvas.addEventListener("click", () => { if (touch()) typing.focus({ preventScroll: true }); });
  for (const button of document.querySelectorAll("#key-row button")) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      bridge.press(button.dataset.key);
      if (touch()) typing.focus({ preventScroll: true });
    });
  }

  // The screen's size: the largest 4:3 box that fits the width and the viewport's height (the
  // part the soft keyboard leaves), less the room of the controls beneath, at a whole factor of
  // device pixels where that fills at least three quarters of the width (&scale=fill: never).
  // The text screen (640x400, the only one of that size) is never drawn with rows under 12 CSS
  // px: on a narrow page it is shown at one CSS pixel a frame pixel, and scrolled sideways.
  const scaleFill = new URLSearchParams(location.search).get("scale") === "fill";
  const readableTextWidth = 400;  // 25 rows of 12 CSS px in 4:3
  function layout() {
    if (document.fullscreenElement) { canvas.style.width = ""; return; }
    const stage = $("stage");
    const view = window.visualViewport || { height: innerHeight };
    const head = document.querySelector("header").offsetHeight;
    // Beneath the screen: the controls and the status, or the key row; on a touch screen held
    // sideways the screen has the height, and they come by scrolling.
    const landscape = touch() && innerWidth > innerHeight;
    const below = landscape ? 8 : 144;
    const room = Math.max(180, view.height - head - below);
    let width = Math.max(1, Math.min(stage.clientWidth, room * 4 / 3));
    const ratio = window.devicePixelRatio || 1;
    const factor = Math.floor(width * ratio / frame.width);
    if (!scaleFill && factor >= 1 && factor * frame.width / ratio >= 0.75 * width) {
      width = factor * frame.width / ratio;
    }
    const text = frame.width === 640 && frame.height === 400;
    if (text && width < readableTextWidth) width = frame.width;
    canvas.style.width = `${width}px`;
  }
  let layoutAsked = false;
  function layoutSoon() {
    if (layoutAsked) return;
    layoutAsked = true;
    requestAnimationFrame(() => {
      layoutAsked = false;
      layout();
    });
  }
  window.addEventListener("resize", layout);
  if (window.visualViewport) visualViewport.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", layout);

  // For a screen reader: the screen's label names the program and what it does; the text
  // screen's rows are also the rows of a live region, each changed row read as it changes.
  const lines = $("screen-text");
  function showLines(rows) {
    while (lines.children.length < rows.length) lines.append(document.createElement("div"));
    Array.from(lines.children).forEach((line, i) => {
      const row = rows[i] || "";
      if (line.textContent !== row) line.textContent = row;
      line.hidden = row === "";
    });
    // A text screen wider than the page follows the end of the last row written, where the
    // program's prompts and the answers typed are.
    const stage = $("stage");
    const last = [...rows].reverse().find((row) => row !== "");
    if (last && stage.scrollWidth > stage.clientWidth) {
      const cellWidth = canvas.clientWidth / 80;
      stage.scrollLeft = Math.max(0, (Array.from(last).length + 2) * cellWidth - stage.clientWidth);
    }
  }
  function describeScreen() {
    const doing = { running: "running", waiting: "waiting for a key", ended: "ended" }[state.phase];
    canvas.setAttribute("aria-label", !state.program || !doing ? "The program's screen" :
      `${state.program}'s screen: ${doing}. ${touch() ? "Tap it" : "Click it, or Tab to it,"} to type`);
  }
  new MutationObserver(describeScreen).observe($("status"), { childList: true, characterData: true, subtree: true });

  state.loadedMs = performance.now();
  if (unserved) {
    const line = document.createElement("p");
    line.id = "unserved";
    line.className = "fault";
    line.textContent = unservedLine;
    $("list").prepend(line);
  } else {
    // At once, whatever is shown: nothing more is fetched once the page has loaded.
    loadModule().catch(() => {});
  }
  route();
  routed = true;
})();
