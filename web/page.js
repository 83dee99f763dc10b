// The page: the list of the programs, and the screen that runs one of them in the module
// sixteen.js, whose back end's JavaScript half is the bridge (bridge.js, from platform/web);
// `window.sixteenState` tells what the page is doing, for the browser tests.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const { ticksPerDay } = SIXTEEN_CONSTANTS;  // constants.js, made from the C++

  // What the tests read: the phase, the ticks at which the program waited for keys, the end,
  // and the programs whose runs have begun in the module, in order.
  const state = (window.sixteenState = {
    phase: "list", program: null, status: null, message: "", keyWaits: [], ticksWaited: [], frames: 0,
    loadedMs: null, moduleReadyMs: null, firstFrameMs: null, runStartMs: null, firstKeyWaitMs: null,
    sound: "off", audio: "none", started: [], startTick: null,
  });
  // The choice whose run is under way (or waits for the module), and the one chosen since, which
  // runs once that run has ended: { name, startTick, stopped, status, message }.
  let current = null;
  let chosen = null;
  const stopping = () => !current || current.stopped;
  // Opened from disk, the browser fetches none of the site's files for the page: nothing can run.
  const unserved = location.protocol === "file:";
  const unservedLine = "This page must be served, not opened from disk: run scripts/web, or any " +
    "static file server in the site's folder, and open the address it gives.";

  const bridge = sixteenBridge(canvas, {
    state,
    superseded: () => chosen !== null,
    stopping,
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
  try { soundWanted = localStorage.getItem(soundKey) === "on"; } catch (e) { /* no storage */ }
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
  // memory is unknown, so the next run gets a new instance. A failed load is tried again.
  let module = null;
  function loadModule() {
    if (!module) {
      const loading = createSixteen({ sixteen: bridge.backEnd, printErr: (text) => console.error(text) });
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
    canvas.focus();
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
      bridge.blank();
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
    if (unserved) {
      showRunner(name);
      return showUnserved();
    }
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
  showSound();
  addSharing();
  if (unserved) {
    const line = document.createElement("p");
    line.id = "unserved";
    line.className = "fault";
    line.textContent = unservedLine;
    $("list").prepend(line);
  } else {
    // At once, whatever is shown: nothing more is fetched once the page has loaded.
    loadModule().catch(() => {});
    keepOffline();
  }
  route();
})();
