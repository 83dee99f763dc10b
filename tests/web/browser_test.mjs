// The page in a real browser against the native headless tool: for the same keys and start
// tick, the canvas holds the native run's last picture pixel for pixel (at a prompt, the input
// cursor's cell aside), the keys typed on the page reach the program in order, the program waits
// for keys at the native run's ticks (within one), and its end is shown on the page.
//
//   node --test tests/web/browser_test.mjs    (settings: browser_harness.mjs)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  compareCanvas, launch, listedNames, nativeKeyTicks, nativeRun, serve, waitForPage, waitForState,
} from "./browser_harness.mjs";

let server, chromium;
before(async () => {
  server = await serve();
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.stop();
});

// The page at index.html?QUERY, once its script has run (the module and the pictures may still be
// on their way); `prepare` sets the browser up before the page is loaded.
async function open(query, prepare) {
  const page = await chromium.browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  if (prepare) await prepare(page);
  await page.goto(`${server.url}index.html?${query}`, { waitUntil: "domcontentloaded" });
  await waitForPage(page);
  return page;
}

const waiting = (page, count) =>
  waitForState(page, (n) => window.sixteenState.phase === "waiting" && window.sixteenState.keyWaits.length >= n, count);
const ended = (page) => waitForState(page, () => window.sixteenState.phase === "ended");
const state = (page) => page.evaluate(() => window.sixteenState);
const screenOpacity = (page) => page.$eval("#screen", (e) => getComputedStyle(e).opacity);

// Differences only inside one text cell: the input cursor, which the native run's end undoes.
function assertCursorCellAside(result, cellHeight) {
  if (!result.box) return;
  const { left, top, right, bottom } = result.box;
  assert.ok(Math.floor(left / 8) === Math.floor(right / 8) &&
    Math.floor(top / cellHeight) === Math.floor(bottom / cellHeight),
  `pixels differ beyond one cell: ${JSON.stringify(result.box)}`);
}

// Types a key script in the headless tool's notation on the page's keyboard.
async function type(page, script) {
  const named = { enter: "Enter", esc: "Escape", backspace: "Backspace", left: "ArrowLeft" };
  for (const part of script.match(/\{[a-z]+\}|./g) || []) {
    if (part.length > 1) await page.keyboard.press(named[part.slice(1, -1)]);
    else await page.keyboard.type(part);
  }
}

// The graphics programs: the picture at the exit prompt, the tick of the wait, then Enter.
const graphics = [
  { program: "face", tick: 0, cell: 16 },
  { program: "rings", tick: 1000, cell: 14, drawingTakesTicks: true },
  { program: "fan", tick: 0, cell: 16, drawingTakesTicks: true },
];

describe("graphics programs", () => {
  for (const { program, tick, cell, drawingTakesTicks } of graphics) {
    test(program, async () => {
      const page = await open(`program=${program}&start-tick=${tick}`);
      await waiting(page, 1);
      const atPrompt = nativeRun(program, tick, "");
      assertCursorCellAside(await compareCanvas(page, atPrompt.png), cell);
      const [nativeTick] = nativeKeyTicks(atPrompt.trace);
      const { keyWaits: [pageTick], ticksWaited: [waited] } = await state(page);
      // The tick changes waited for are the run's timing, and on the virtual clock nothing else
      // moves it; in a browser the drawing itself takes real ticks too (rings' many, fan's few
      // between its pauses on a busy machine).
      assert.equal(waited, nativeTick - tick, "the tick changes waited for");
      if (drawingTakesTicks) assert.ok(pageTick >= nativeTick, `waited at ${pageTick}, native ${nativeTick}`);
      else assert.ok(Math.abs(pageTick - nativeTick) <= 1, `waited at ${pageTick}, native ${nativeTick}`);

      await type(page, "{enter}");
      await ended(page);
      const end = await state(page);
      assert.equal(end.status, 0);
      const last = await compareCanvas(page, nativeRun(program, tick, "{enter}").png);
      assert.equal(last.box, null, `${last.size}: pixels differ in ${JSON.stringify(last.box)}`);
      assert.equal(await screenOpacity(page), "0", "the picture is still shown after the end");
      assert.match(await page.$eval("#status", (e) => e.textContent), new RegExp(`^${program} has ended \\(status 0\\)`));
      assert.equal(await page.$eval("#again", (e) => e.hidden), false);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

// The canvas against a PNG of the frame, where the canvas is smaller: the frame's pixels that are
// not black with a black canvas pixel at their place (the one under their centre), and the canvas
// pixels that are not black where their area is, or not one of its colours where it is not.
function compareReduced(page, pngBase64) {
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const { width, height } = image;
    const scratch = new OffscreenCanvas(width, height);
    const context = scratch.getContext("2d");
    context.drawImage(image, 0, 0);
    const frame = context.getImageData(0, 0, width, height).data;
    const canvas = document.getElementById("screen");
    const shownWidth = canvas.width, shownHeight = canvas.height;
    const shown = canvas.getContext("2d").getImageData(0, 0, shownWidth, shownHeight).data;
    const colour = (data, i) => (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
    const areas = Array.from({ length: shownWidth * shownHeight }, () => new Set());
    let lost = 0, foreign = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const lit = colour(frame, y * width + x);
        if (!lit) continue;
        const at = Math.floor((2 * y + 1) * shownHeight / (2 * height)) * shownWidth +
          Math.floor((2 * x + 1) * shownWidth / (2 * width));
        areas[at].add(lit);
        if (!colour(shown, at)) lost++;
      }
    }
    for (let i = 0; i < areas.length; i++) {
      const have = colour(shown, i);
      if (have ? !areas[i].has(have) : areas[i].size) foreign++;
    }
    return { size: `${shownWidth}x${shownHeight}`, lost, foreign };
  }, pngBase64);
}

// Whether the page shows the canvas pixel for pixel: a screenshot of it against its pixels.
async function shownAsDrawn(page) {
  const shot = await (await page.$("#screen")).screenshot({ encoding: "base64" });
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.getElementById("screen");
    if (image.width !== canvas.width || image.height !== canvas.height) {
      return `shown at ${image.width}x${image.height}, drawn at ${canvas.width}x${canvas.height}`;
    }
    const scratch = new OffscreenCanvas(image.width, image.height);
    const context = scratch.getContext("2d");
    context.drawImage(image, 0, 0);
    const seen = context.getImageData(0, 0, image.width, image.height).data;
    const drawn = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0;
    for (let i = 0; i < seen.length; i += 4) {
      if (seen[i] !== drawn[i] || seen[i + 1] !== drawn[i + 1] || seen[i + 2] !== drawn[i + 2]) differ++;
    }
    return differ ? `${differ} pixels shown differ from those drawn` : "as drawn";
  }, shot);
}

describe("the screen shown smaller than its frame", () => {
  test("face in a 420x700 page: no lit pixel lost, each pixel a colour of its area; full size again on a larger one", async () => {
    const page = await open("program=face&start-tick=0",
      (p) => p.setViewport({ width: 420, height: 700 }));
    await waiting(page, 1);
    await type(page, "{enter}");
    await ended(page);
    const native = nativeRun("face", 0, "{enter}").png;
    // 388x291: the stage's width, in 4:3.
    assert.deepEqual(await compareReduced(page, native), { size: "388x291", lost: 0, foreign: 0 });
    // The end hides the picture; shown again, it is the canvas pixel for pixel.
    await page.evaluate(() => document.body.classList.remove("screen-gone"));
    assert.equal(await shownAsDrawn(page), "as drawn");
    // Drawn again at each size the canvas is shown at, the program having ended.
    await page.setViewport({ width: 1024, height: 768 });
    await page.waitForFunction(() => document.getElementById("screen").width === 640);
    assert.deepEqual(await compareCanvas(page, native), { size: "640x480", box: null });
    await page.setViewport({ width: 500, height: 700 });
    await page.waitForFunction(() => document.getElementById("screen").width === 468);
    assert.deepEqual(await compareReduced(page, native), { size: "468x351", lost: 0, foreign: 0 });
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe("text programs", () => {
  test("greeting: the hour typed, the Cyrillic answer, the cursor while a key is awaited", async () => {
    const page = await open("program=greeting&start-tick=0");
    await waiting(page, 1);
    // The screen at the prompt is the native one's once the prompt has returned (end of input is
    // an empty line there). The text screen's cursor is the page's own: native has none.
    const firstPrompt = nativeRun("greeting", 0, "").trace.findIndex((line) => / input_number /.test(line));
    const prompt = await compareCanvas(page, nativeRun("greeting", 0, "", firstPrompt + 2).png);
    assert.ok(prompt.box, "no cursor is shown at the prompt");
    assertCursorCellAside(prompt, 16);
    await type(page, "1{backspace}13");  // edited on the page as typed
    await type(page, "{enter}");
    await waiting(page, 2);
    await type(page, "{enter}");
    await ended(page);
    const native = nativeRun("greeting", 0, "1{backspace}13{enter}{enter}");
    assert.equal((await state(page)).status, native.status);
    assert.deepEqual(await compareCanvas(page, native.png), { size: "640x400", box: null });
    assert.equal(await screenOpacity(page), "1", "a text program's last lines stay, as in a terminal");
    await page.close();
  });

  test("guess: every guess typed ahead, kept in order", async () => {
    const keys = Array.from({ length: 10 }, (_, i) => `${i + 1}{enter}`).join("") + "{enter}";
    const page = await open("program=guess&start-tick=999");
    await waiting(page, 1);
    await type(page, keys);
    await ended(page);
    const native = nativeRun("guess", 999, keys);
    assert.equal((await state(page)).status, native.status);
    assert.deepEqual(await compareCanvas(page, native.png), { size: "640x400", box: null });
    await page.close();
  });
});

describe("keys", () => {
  test("Tab and Shift+Tab are keys guess ignores: the focus stays, the guesses after them count", async () => {
    // The guesses up to the right one, and the exit prompt's empty line.
    const all = Array.from({ length: 10 }, (_, i) => String(i + 1));
    const prompts = nativeKeyTicks(nativeRun("guess", 999, all.map((g) => `${g}{enter}`).join("")).trace).length;
    const lines = [...all.slice(0, prompts - 1), ""];
    const native = nativeRun("guess", 999, lines.map((g) => `${g}{enter}`).join(""));
    const page = await open("program=guess&start-tick=999");
    const focused = () => page.evaluate(() => document.activeElement.id);
    for (const [i, line] of lines.entries()) {
      await waiting(page, i + 1);
      // Tab alone, Shift+Tab alone, then both: neither moves the focus, nor is it typed.
      if (i % 3 !== 1) await page.keyboard.press("Tab");
      if (i % 3 !== 0) {
        await page.keyboard.down("Shift");
        await page.keyboard.press("Tab");
        await page.keyboard.up("Shift");
      }
      assert.equal(await focused(), "screen", `the focus moved at prompt ${i + 1}`);
      await type(page, `${line}{enter}`);
    }
    await ended(page);
    assert.equal((await state(page)).status, native.status);
    assert.deepEqual(await compareCanvas(page, native.png), { size: "640x400", box: null });
    // Once the program has ended, Tab moves the focus again.
    await page.keyboard.press("Tab");
    assert.notEqual(await focused(), "screen");
    await page.close();
  });
});

describe("the clock", () => {
  // Each timer fires on or after its boundary, never a tick late: the exit prompts come at the
  // native run's ticks, run after run, one program at a time.
  test("tiles', bars' and fan's exit prompts at the native ticks", async () => {
    const programs = ["tiles", "bars", "fan"];
    const native = Object.fromEntries(programs.map((p) => [p, nativeKeyTicks(nativeRun(p, 0, "").trace)[0]]));
    for (let round = 0; round < 2; round++) {
      const runs = [];
      for (const program of programs) {
        const page = await open(`program=${program}&start-tick=0`);
        await waiting(page, 1);
        const { keyWaits: [tick], ticksWaited: [waited] } = await state(page);
        await page.close();
        runs.push({ program, tick, waited });
      }
      assert.deepEqual(runs, programs.map((program) => ({ program, tick: native[program], waited: native[program] })));
    }
  });

  // A page that falls behind: its main thread busy for longer than a tick now and then, so that
  // wakes come a boundary or more late. The pause after a late one still ends on its own
  // boundary, so that the exit prompts come at the native ticks; a page that started each pause
  // from its late wake brought them some 50, 50 and 10 ticks late. A boundary that passes while
  // the program itself runs, between its waits, is its drawing's, as on every real clock: a late
  // wake's catch-up runs at any point of a tick, where a renderer put off for a few milliseconds
  // on a loaded machine passes one now and then, and the prompt comes a tick late. Held within
  // 3 ticks, a sixth of a second. In a browser of its own, so that nothing of the busy pages is
  // left to the other tests.
  test("tiles', bars' and fan's exit prompts at the native ticks while wakes come late", async (t) => {
    const programs = ["tiles", "bars", "fan"];
    const runs = [], native = [];
    const busy = await launch();
    try {
      for (const program of programs) {
        native.push({ program, tick: nativeKeyTicks(nativeRun(program, 0, "").trace)[0] });
        const page = await busy.browser.newPage();
        await page.evaluateOnNewDocument(() => {
          window.busyTimes = 0;
          setInterval(() => {
            const end = performance.now() + 80;
            while (performance.now() < end) { /* busy */ }
            window.busyTimes++;
          }, 400);
        });
        await page.goto(`${server.url}index.html?program=${program}&start-tick=0`);
        await waiting(page, 1);
        const { keyWaits: [tick] } = await state(page);
        const busyTimes = await page.evaluate(() => window.busyTimes);
        await page.close();
        assert.ok(busyTimes > 10, `${program}: the page was busy only ${busyTimes} times`);
        runs.push({ program, tick });
      }
    } finally {
      await busy.close();
    }
    t.diagnostic(runs.map(({ program, tick }, i) => `${program} at ${tick} (native ${native[i].tick})`).join(", "));
    for (const [i, { program, tick }] of runs.entries())
      assert.ok(Math.abs(tick - native[i].tick) <= 3, `${program}'s exit prompt at ${tick}, natively at ${native[i].tick}`);
  });
});

describe("a hidden tab", () => {
  let throttled;
  before(async () => { throttled = await launch({ throttling: true }); });
  after(async () => { await throttled?.close(); });

  // counter writes a line every 5 ticks, tiles draws a tile every tick: each a paint of the
  // screen. Behind another tab, they keep time by the wall clock.
  test("counter's lines and tiles' tiles come on time while another tab is in front", async (t) => {
    const hiddenMs = 20000;
    const pages = [];
    for (const [program, ticksEach] of [["counter", 5], ["tiles", 1]]) {
      const page = await throttled.browser.newPage();
      await page.goto(`${server.url}index.html?program=${program}&start-tick=0`);
      await waitForState(page, () => window.sixteenState.frames > 0);
      pages.push({ program, ticksEach, page });
    }
    const read = (page) => page.evaluate(() =>
      ({ frames: window.sixteenState.frames, ms: performance.now(), visibility: document.visibilityState }));
    for (const p of pages) p.from = await read(p.page);
    const front = await throttled.browser.newPage();
    await front.bringToFront();
    await new Promise((resolve) => setTimeout(resolve, hiddenMs));
    for (const p of pages) p.to = await read(p.page);
    for (const { program, ticksEach, page, from, to } of pages) {
      assert.equal(to.visibility, "hidden", `${program}'s tab was not hidden`);
      const rate = await page.evaluate(() => SIXTEEN_CONSTANTS.ticksPerSecond);
      const due = ((to.ms - from.ms) / 1000) * rate / ticksEach;
      const drawn = to.frames - from.frames;
      t.diagnostic(`${program}: ${drawn} drawn in ${((to.ms - from.ms) / 1000).toFixed(1)} s hidden, ${due.toFixed(1)} due`);
      assert.ok(drawn >= due * 0.9 - 2 && drawn <= due + 2,
        `${program}: ${drawn} drawn in ${((to.ms - from.ms) / 1000).toFixed(1)} s hidden, ${due.toFixed(1)} due`);
      await page.close();
    }
    await front.close();
  });
});

describe("the page", () => {
  test("each program of programs.list starts, shows its screen and stops when asked", async () => {
    const page = await open("");
    const names = listedNames();
    assert.deepEqual(await page.evaluate(() => SIXTEEN_PROGRAMS.map((p) => p.name)), names);
    for (const name of names) {
      await page.goto(`${server.url}index.html?program=${name}&start-tick=0`);
      await waitForState(page, () => window.sixteenState.frames > 0);
      await page.click("#stop");
      await ended(page);
      assert.equal((await state(page)).status, 0, name);
      assert.equal(await page.$eval("#status", (e) => e.textContent), `${name} was stopped with the Stop button.`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("a wrong name or start tick is said on the page, nothing is run", async () => {
    for (const [query, said] of [
      ["program=nosuch", /there is no program named nosuch; the programs are: rings rays/],
      ["program=face&start-tick=1573041", /start-tick: 1573041 is not a tick count from 0 to 1573040/],
    ]) {
      const page = await open(query);
      await ended(page);
      assert.match(await page.$eval("#fault", (e) => e.textContent), said);
      assert.equal((await state(page)).status, 2);
      await page.close();
    }
  });

  test("the list: the programs of programs.list, each with its picture and link", async () => {
    const page = await open("");
    const items = await page.$$eval("#programs a", (links) => links.map((a) => ({
      href: a.getAttribute("href"), name: a.querySelector("strong").textContent,
      picture: a.querySelector(".picture").tagName,
    })));
    assert.deepEqual(items.map((i) => i.name), listedNames());
    assert.deepEqual(items[0], { href: "?program=rings", name: "rings", picture: "IMG" });
    assert.equal(items.find((i) => i.name === "guess").picture, "PRE");
    // Choosing one runs it, with its address in the location bar.
    await page.click('#programs a[href="?program=face"]');
    await waiting(page, 1);
    assert.match(page.url(), /\?program=face$/);
    await page.close();
  });

  test("keys are the program's only while the canvas has the focus; stop ends the run", async () => {
    const page = await open("program=face&start-tick=0");
    await waiting(page, 1);
    await page.focus("#stop");
    await page.keyboard.press("Enter");  // presses the focused button: the stop
    await ended(page);
    const end = await state(page);
    assert.equal(end.keyWaits.length, 1);  // the Enter never reached the program
    assert.equal(end.status, 0);
    await page.close();
  });
});

describe("the runs in the one module", () => {
  const choose = (page, name) => page.click(`#programs a[href="?program=${name}"]`);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Chooses a program, waits for its prompt and answers it: the run ends by itself.
  async function runToEnd(page, name) {
    await choose(page, name);
    await waiting(page, 1);
    await type(page, "{enter}");
    await ended(page);
    const end = await state(page);
    assert.deepEqual([end.program, end.status, end.message, end.started.at(-1)], [name, 0, "", name]);
    await page.click("#back");
  }

  // The canvas keeps its image and the frame's buffer from run to run while their size holds.
  test("runs one after another in a page, of other sizes: each shows its own picture", async () => {
    const page = await open("program=rings&start-tick=1000");
    for (const [index, [name, cell]] of [["rings", 14], ["face", 16], ["rings", 14]].entries()) {
      if (index > 0) {
        await page.click("#back");
        await choose(page, name);
      }
      await waiting(page, 1);
      const { program, startTick } = await state(page);
      assert.equal(program, name);
      assertCursorCellAside(await compareCanvas(page, nativeRun(name, startTick, "").png), cell);
      await type(page, "{enter}");
      await ended(page);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("of the programs chosen while the module loads only the last runs; stop and later runs work", async () => {
    // A slow connection, and no copy of the module in the cache: it takes seconds to arrive.
    const page = await open("", async (page) => {
      await page.setBypassServiceWorker(true);  // the site's worker would answer from its cache
      await page.setCacheEnabled(false);
      await page.emulateNetworkConditions({ download: 50 * 1024, upload: 50 * 1024, latency: 300 });
    });
    for (const name of ["face", "rays", "bars"]) {
      if (name !== "face") {
        await page.click("#back");
        await pause(400);
      }
      await choose(page, name);
      await pause(400);
    }
    await page.waitForSelector("#stop", { visible: true });
    await page.click("#stop");
    assert.deepEqual((await state(page)).started, [], "a program started before the last choice was stopped");
    await ended(page);
    const stopped = await state(page);
    assert.deepEqual([stopped.program, stopped.started, stopped.status], ["bars", ["bars"], 0]);
    assert.equal(await page.$eval("#status", (e) => e.textContent), "bars was stopped with the Stop button.");
    await page.click("#back");
    await runToEnd(page, "face");
    await runToEnd(page, "fan");
    assert.deepEqual((await state(page)).started, ["bars", "face", "fan"]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // The page's drawing fails once: at the run's first picture, or after a key it waited for.
  for (const [program, afterAKey] of [["face", false], ["greeting", true]]) {
    test(`a fault in ${program} ${afterAKey ? "after a key" : "at once"} leaves the next runs whole`, async () => {
      const page = await open("");
      const failDrawing = () => page.evaluate(() => {
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function () {
          CanvasRenderingContext2D.prototype.putImageData = put;
          throw new Error("the drawing failed");
        };
      });
      if (!afterAKey) await failDrawing();
      await choose(page, program);
      if (afterAKey) {
        await waiting(page, 1);
        await failDrawing();
        await type(page, "1");
      }
      await ended(page);
      const fault = await state(page);
      assert.deepEqual([fault.status, fault.message], [1, `${program}: the drawing failed`]);
      assert.match(await page.$eval("#status", (e) => e.textContent),
        new RegExp(`^${program} stopped with a fault \\(status 1\\):`));
      await page.click("#back");
      await runToEnd(page, "face");
      await runToEnd(page, "rings");
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test("a module that failed to arrive is fetched again by the next run", async () => {
    let held = null;  // the first fetch of the module, failed once face has been chosen
    const page = await open("", async (page) => {
      await page.setBypassServiceWorker(true);  // the module's fetch from the network, not the worker's cache
      await page.setRequestInterception(true);
      page.on("request", (request) => {
        if (request.url().endsWith("/sixteen.wasm") && !held) held = request;
        else request.continue();
      });
    });
    await choose(page, "face");
    while (!held) await pause(10);
    await held.abort("connectionreset");
    await ended(page);
    const fault = await state(page);
    assert.deepEqual([fault.status, fault.started], [1, []]);
    assert.match(fault.message, /^face: ./);
    await page.click("#again");
    await waiting(page, 1);
    await type(page, "{enter}");
    await ended(page);
    assert.equal((await state(page)).status, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
