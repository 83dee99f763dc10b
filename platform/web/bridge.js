// The browser back end's JavaScript half: the other half of each call of the C++ ports
// (browser.cpp, beside it): the canvas the screen is painted into, the keys, the clock's waits
// and the speaker's tones, with the C++'s numbers for them that the build writes in
// constants.js (SIXTEEN_CONSTANTS, from tools/constants). The page makes one with sixteenBridge(canvas, page) and gives its
// `backEnd` to the module as `sixteen`; `page` tells it what the page's runs are doing:
//   state         window.sixteenState, where the bridge records frames and key waits for the tests
//   superseded()  whether another program has been chosen since the run began
//   stopping()    whether the run under way is to end at its next wait
//   ended(status, message, restored)  the run's end, as the module reports it
//   framed(width, height)  (optional) the size of the frame about to be drawn
//   texted(lines)  (optional) the text screen's lines, when they change
//   phased()       (optional) the run has begun or ended a wait for a key
"use strict";

function sixteenBridge(canvas, page) {
  const context = canvas.getContext("2d", { alpha: false });
  const { state } = page;
  const stopping = () => page.stopping();

  // The key kinds the module reads, numbered as KeyKind (services/ports.hpp) numbers them.
  const KIND = SIXTEEN_CONSTANTS.keyKinds;
  const NAMED = { Backspace: KIND.backspace, ArrowLeft: KIND.left, Escape: KIND.escape,
    Enter: KIND.enter };

  // The program's side of the page: keys typed ahead, the waits under way, the tone queue.
  let keys = [];
  let keyWaiter = null;
  let waiters = new Set();  // the resolves of sleeps and drains, woken early by a stop
  let palette = new Uint32Array(16);
  let image = null;
  let toneEndsMs = 0;  // when the last queued tone has played, on the page's clock
  let sources = [];

  // The program's waits are timed in a dedicated worker: a hidden page's own timers wake it at
  // most once a second (once a minute after five minutes), a worker's keep their time. Without
  // a worker, the page's own timers do.
  // The worker is made once the page is idle (making it takes the main thread milliseconds the
  // first frame need not wait for), or at the first timer, whichever comes first.
  const timerSource = "onmessage = (e) => setTimeout(() => postMessage(e.data[0]), e.data[1]);";
  const timerCalls = new Map();  // id: the callback of a timer under way
  let timerWorker = null;
  let timerMade = false;
  let timerIds = 0;
  function makeTimerWorker() {
    if (timerMade) return;
    timerMade = true;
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
  }
  if (window.requestIdleCallback) requestIdleCallback(makeTimerWorker);
  else setTimeout(makeTimerWorker, 0);
  // Calls `callback` once, `ms` from now or a little later; returns what cancels it. Timers fire
  // up to a millisecond early, and take whole milliseconds: the delay is rounded up to whole
  // milliseconds and one more, so that a wait never wakes before its time.
  function after(ms, callback) {
    const delay = ms > 0 ? Math.ceil(ms) + 1 : 0;
    makeTimerWorker();
    if (!timerWorker) {
      const timer = setTimeout(callback, delay);
      return () => clearTimeout(timer);
    }
    const id = ++timerIds;
    timerCalls.set(id, () => { timerCalls.delete(id); callback(); });
    timerWorker.postMessage([id, delay]);
    return () => timerCalls.delete(id);
  }

  // The page's visibility as the clock reads it at each wait: twice the number of times it has
  // been hidden or shown, plus one while it is hidden. Kept from the events, so that a wait reads
  // a number.
  let visibility = document.visibilityState === "hidden" ? 1 : 0;
  document.addEventListener("visibilitychange", () => {
    visibility = (visibility & ~1) + 2 + (document.visibilityState === "hidden" ? 1 : 0);
  });

  function wake(resolve, ms) {
    let cancel = null;
    const done = () => { cancel(); waiters.delete(done); resolve(); };
    waiters.add(done);
    cancel = after(ms, done);
  }

  const yieldChannel = new MessageChannel();
  let yieldResolves = [];
  yieldChannel.port1.onmessage = () => { const r = yieldResolves.shift(); if (r) r(); };

  // The tone of the window's speaker (platform/host/tone.hpp): a square wave faded in and out, at
  // its level of full scale; at the sample rate of the page's audio.
  function squareWave(frequency, seconds) {
    const { fadeSeconds, level } = SIXTEEN_CONSTANTS.tone;
    const rate = bridge.audio.sampleRate;
    const count = Math.max(1, Math.round(Math.max(0, seconds) * rate));
    const buffer = bridge.audio.createBuffer(1, count, rate);
    const samples = buffer.getChannelData(0);
    const fade = fadeSeconds * rate;
    const cyclesPerSample = frequency / rate;
    for (let i = 0; i < count; i++) {
      const phase = (i * cyclesPerSample) % 1;
      const gain = Math.min(1, Math.min(i + 1, count - i) / (fade + 1));
      samples[i] = (phase < 0.5 ? 1 : -1) * gain * level;
    }
    return buffer;
  }


  // The frame last painted, drawn again whenever the canvas is shown at another size.
  let painted = null;
  let shownSize = null;  // the canvas's size on the screen in device pixels, once observed
  let drawnSize = null;  // the canvas's size as the painted frame was last drawn into it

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

  // The canvas's size for a frame: the frame's own, or the screen's where that has fewer columns
  // or rows.
  function canvasSize(width, height) {
    if (shownSize && shownSize.width > 0 && shownSize.height > 0 &&
        (shownSize.width < width || shownSize.height < height)) return shownSize;
    return { width, height };
  }

  // The frame last painted: itself, or reduced to the canvas's size on the screen where that has
  // fewer columns or rows, drawn there pixel for pixel; the browser's own scaling would drop
  // whole 1-px lines of it.
  function draw(colours = null) {
    const { indices, width, height } = painted;
    const { width: w, height: h } = canvasSize(width, height);
    const pixels = w === width && h === height ? indices : reduced(indices, width, height, w, h);
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    drawnSize = { width: w, height: h };
    // The module's own conversion of the frame it paints (`colours`, a view of its memory), put
    // from there as it is: a first run's copy into an image of the page's cost it a millisecond.
    if (colours && pixels === indices) {
      const bytes = new Uint8ClampedArray(colours.buffer, colours.byteOffset, colours.byteLength);
      context.putImageData(new ImageData(bytes, w, h), 0, 0);
      return;
    }
    // A frame drawn again, or reduced, is converted here, into one image for every frame of a
    // size: a new one each time cost milliseconds.
    if (!image || image.width !== w || image.height !== h) image = context.createImageData(w, h);
    const out = new Uint32Array(image.data.buffer);
    for (let i = 0; i < out.length; i++) out[i] = palette[pixels[i] & 15];
    context.putImageData(image, 0, 0);
  }

  // Drawn again only where the canvas's size changes: the observer's first call, which comes with
  // the browser's first rendering of the screen, finds the frame drawn at its size already.
  function shownResized(entries) {
    const entry = entries[entries.length - 1];
    const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    shownSize = box ? { width: box.inlineSize, height: box.blockSize } : {
      width: Math.round(entry.contentRect.width * devicePixelRatio),
      height: Math.round(entry.contentRect.height * devicePixelRatio),
    };
    if (!painted || page.superseded()) return;
    const size = canvasSize(painted.width, painted.height);
    if (!drawnSize || drawnSize.width !== size.width || drawnSize.height !== size.height) draw();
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
    paint(indices, colours, width, height) {
      if (page.superseded()) return;  // the run gives way to the next program, whose screen is shown
      // A copy, as `indices` is a view of the module's memory, into the last frame's buffer while
      // the size holds: a frame allocates nothing.
      const kept = painted && painted.indices.length === indices.length ?
        painted.indices : new Uint8Array(indices.length);
      kept.set(indices);
      painted = { indices: kept, width, height };
      if (page.framed) page.framed(width, height);
      draw(colours);
      state.frames++;
      if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
    },
    // The text screen's lines, as text: the page shows them to its readers.
    text(lines) { if (!page.superseded() && page.texted) page.texted(lines.split("\n")); },
    localSeconds() {
      const now = new Date();
      return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() +
        now.getMilliseconds() / 1000;
    },
    stopRequested() { return stopping(); },
    visibility() { return visibility; },
    nextKey(tick, waited) {
      if (page.superseded()) return Promise.resolve(-1);
      state.keyWaits.push(tick);
      state.ticksWaited.push(waited);
      if (state.firstKeyWaitMs === null) state.firstKeyWaitMs = performance.now();
      if (stopping()) return Promise.resolve(-1);
      if (keys.length > 0) return Promise.resolve(keys.shift());
      state.phase = "waiting";
      if (page.phased) page.phased();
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
      const { audio } = bridge;
      if (!audio || audio.state === "closed" || !(frequency > 0)) return;
      // At rest the context is suspended, its clock stopped: the tone is timed from where that
      // clock stands, and plays once it runs again.
      if (audio.state !== "running") audio.resume().catch(() => {});
      const source = audio.createBufferSource();
      source.buffer = squareWave(frequency, seconds);
      source.connect(audio.destination);
      source.onended = () => { sources = sources.filter((s) => s !== source); rest(); };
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
      rest();
    },
    // `restored` (1 or 0): the end took the screen back to the start-up text screen from a picture, which
    // the canvas still holds.
    ended(status, message, restored) { page.ended(status, message, restored); },
  };

  // A running audio context renders silence on and on, a core's few per cent: with no tone
  // sounding or queued it is suspended, a moment after the last, so that tones back to back
  // do not stop and start it.
  let resting = null;
  function rest() {
    if (resting) resting();
    resting = after(300, () => {
      resting = null;
      const { audio } = bridge;
      if (audio && audio.state === "running" && sources.length === 0) audio.suspend().catch(() => {});
    });
  }

  function keyCode(event) {
    if (event.key in NAMED) return NAMED[event.key] << 8;
    const chars = Array.from(event.key);
    if (chars.length !== 1) return null;  // Shift, Tab, arrows but Left, dead keys...
    const code = chars[0].codePointAt(0);
    return code >= 32 && code <= 126 ? (KIND.character << 8) | code : KIND.other << 8;
  }

  canvas.addEventListener("keydown", (event) => {
    // The browser's own shortcuts stay the browser's: F6 and Ctrl+L leave the screen.
    if (event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.key)) return;
    const runs = state.phase === "running" || state.phase === "waiting";
    // While a program runs, Tab and Shift+Tab are keys it ignores, not a move of the focus.
    const code = event.key === "Tab" ? (runs ? KIND.other << 8 : null) : keyCode(event);
    if (code === null) return;
    event.preventDefault();
    if (runs) give(code);
  });

  // A key for the program: to the wait under way, or typed ahead.
  function give(code) {
    if (state.phase !== "running" && state.phase !== "waiting") return;
    state.given.push(code);
    if (keyWaiter) {
      const resolve = keyWaiter;
      keyWaiter = null;
      state.phase = "running";
      if (page.phased) page.phased();
      resolve(code);
    } else {
      keys.push(code);
    }
  }
  const charCode = (char) => keyCode({ key: char });
  const giveText = (text) => { for (const char of Array.from(text || "")) give(charCode(char)); };

  // The device's own keyboard, through a text field that holds the focus for the program. A soft
  // keyboard's keydown has no key (229): its text comes as beforeinput, or through an input
  // method's composition, whose end alone is the text. The field is emptied after each, so that
  // what it holds is never sent twice, and nothing is cancelled that was not sent.
  function attachTextInput(input) {
    let composing = false;
    input.addEventListener("keydown", (event) => {
      if (event.isComposing || composing || event.keyCode === 229) return;
      if (event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.key)) return;
      const runs = state.phase === "running" || state.phase === "waiting";
      const code = event.key === "Tab" ? (runs ? KIND.other << 8 : null) : keyCode(event);
      if (code === null) return;
      event.preventDefault();  // a physical key: no beforeinput follows
      give(code);
    });
    input.addEventListener("beforeinput", (event) => {
      if (composing || event.isComposing || event.inputType === "insertCompositionText") return;
      const type = event.inputType;
      if (type === "insertText" || type === "insertReplacementText" || type === "insertFromPaste") {
        giveText(event.data ?? (event.dataTransfer && event.dataTransfer.getData("text/plain")));
      } else if (type === "deleteContentBackward") {
        give(KIND.backspace << 8);
      } else if (type === "insertLineBreak" || type === "insertParagraph") {
        give(KIND.enter << 8);
      } else {
        return;
      }
      event.preventDefault();
    });
    input.addEventListener("compositionstart", () => { composing = true; });
    input.addEventListener("compositionend", (event) => {
      composing = false;
      giveText(event.data);
      input.value = "";
    });
    // Text a browser put in without a cancellable beforeinput.
    input.addEventListener("input", (event) => {
      if (composing || event.isComposing || !input.value) return;
      giveText(input.value);
      input.value = "";
    });
  }

  const bridge = {
    backEnd,
    attachTextInput,
    // reduced(frame, frameWidth, frameHeight, width, height): colour indices reduced so that no
    // lit pixel is lost, as the screen is.
    reduced,
    // A key of the page's own key row: a name of a KeyboardEvent's key.
    press(key) { if (key in NAMED) give(NAMED[key] << 8); },
    audio: null,  // the page's AudioContext, once it has made one
    // Keys typed before a run are not its keys.
    clearKeys() { keys = []; state.given = []; },
    // Ends every wait under way: sleeps and drains at once, a key wait with no key.
    endWaits() {
      for (const done of [...waiters]) done();
      if (keyWaiter) { const resolve = keyWaiter; keyWaiter = null; resolve(-1); }
    },
    // Sound turned off: the tones queued are not heard, their times kept.
    mute() {
      for (const source of sources) { try { source.stop(); } catch (e) { /* not started */ } }
      sources = [];
      rest();
    },
    // The frame last painted as the page shows it, 4:3 at 640x480, as a PNG (a Blob), or null
    // before any. Columns and rows are picked as the recordings pick them (platform/files/shown.cpp),
    // so that the picture equals the headless tool's --screen-shape 4:3.
    picture() {
      if (!painted) return Promise.resolve(null);
      const { indices, width, height } = painted;
      const shownWidth = 640, shownHeight = 480;
      const scratch = document.createElement("canvas");
      scratch.width = shownWidth;
      scratch.height = shownHeight;
      const scratchContext = scratch.getContext("2d");
      const frame = scratchContext.createImageData(shownWidth, shownHeight);
      const out = new Uint32Array(frame.data.buffer);
      for (let y = 0; y < shownHeight; y++) {
        const row = Math.floor((y * height) / shownHeight) * width;
        for (let x = 0; x < shownWidth; x++)
          out[y * shownWidth + x] = palette[indices[row + Math.floor((x * width) / shownWidth)] & 15];
      }
      scratchContext.putImageData(frame, 0, 0);
      return new Promise((resolve) => scratch.toBlob(resolve, "image/png"));
    },
    // A black canvas for a run that begins.
    blank() {
      drawnSize = null;
      context.fillStyle = "#000";
      context.fillRect(0, 0, canvas.width, canvas.height);
    },
  };
  return bridge;
}
