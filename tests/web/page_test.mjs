// The page's own services around a run: sound made only when turned on and at rest between
// tones, the status, the page opened from disk, the picture saved and the link to a run, and
// the site kept for offline use.
//
//   node --test tests/web/page_test.mjs    (settings: browser_harness.mjs)
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { compareCanvas, launch, nativeRun, serve, site, waitForPage, waitForState } from "./browser_harness.mjs";

let server, chromium;
before(async () => {
  server = await serve();
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.stop();
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const state = (page) => page.evaluate(() => window.sixteenState);
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const waiting = (page) => waitForState(page, () => window.sixteenState.phase === "waiting");
const ended = (page) => waitForState(page, () => window.sixteenState.phase === "ended");

async function open(query, base = server.url) {
  const page = await chromium.browser.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  // Counts the audio contexts the page makes.
  await page.evaluateOnNewDocument(() => {
    const Made = window.AudioContext;
    window.audioContextsMade = 0;
    window.AudioContext = class extends Made {
      constructor(...args) { super(...args); window.audioContextsMade++; }
    };
  });
  await page.goto(`${base}index.html?${query}`, { waitUntil: "domcontentloaded" });
  await waitForPage(page);
  return page;
}

// The CPU time (seconds) of the browser and every process under it, from /proc.
function browserCpuSeconds(rootPid) {
  const parents = new Map(), times = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${name}/stat`, "utf8"); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parents.set(Number(name), Number(fields[1]));
    times.set(Number(name), Number(fields[11]) + Number(fields[12]));  // utime, stime
  }
  let ticks = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p)) {
      if (p === rootPid) { ticks += time; break; }
      if (!parents.has(p)) break;
    }
  }
  return ticks / 100;  // USER_HZ
}

describe("sound", () => {
  test("made at the gesture that turns it on, suspended at a prompt, costing no CPU there; remembered", async (t) => {
    const pid = chromium.browser.process().pid;
    const seconds = 6;
    async function cpuAtPrompt(page) {
      await pause(1000);  // past the rest's delay
      // A browser just started keeps a core busy for a second or more of its own on a loaded
      // machine, and this is its first page: the window starts once half a second of it has
      // used under a tenth of a core (a running audio context, 3-5 %, passes and is measured).
      for (const settleBy = Date.now() + 15000; Date.now() < settleBy;) {
        const before = browserCpuSeconds(pid);
        await pause(500);
        if (browserCpuSeconds(pid) - before < 0.05) break;
      }
      const from = browserCpuSeconds(pid);
      await pause(seconds * 1000);
      return (100 * (browserCpuSeconds(pid) - from)) / seconds;
    }

    const on = await open("program=face&start-tick=0");
    await waiting(on);
    assert.deepEqual([await on.evaluate(() => window.audioContextsMade), (await state(on)).sound], [0, "off"]);
    assert.equal(await text(on, "#sound"), "Sound: off");
    await on.click("#sound");
    await waitForState(on, () => window.sixteenState.audio === "suspended");
    assert.equal(await on.evaluate(() => window.audioContextsMade), 1);
    assert.equal(await text(on, "#sound"), "Sound: on");
    const onPercent = await cpuAtPrompt(on);
    assert.equal((await state(on)).audio, "suspended");
    await on.close();

    // The next visit: sound is on, the context is made at the first gesture, not at load.
    const next = await open("program=face&start-tick=0");
    await waiting(next);
    assert.equal((await state(next)).sound, "on");
    assert.equal(await next.evaluate(() => window.audioContextsMade), 0);
    assert.equal(await text(next, "#sound"), "Sound: on (from the next click or key)");
    await next.click("#screen");
    assert.equal(await next.evaluate(() => window.audioContextsMade), 1);
    // Turned off: remembered for the visit after.
    await next.click("#sound");
    assert.equal((await state(next)).sound, "off");
    const offPercent = await cpuAtPrompt(next);
    await next.close();
    const last = await open("");
    assert.equal((await state(last)).sound, "off");
    await last.close();

    t.diagnostic(`browser CPU at face's prompt: sound on ${onPercent.toFixed(2)} %, off ${offPercent.toFixed(2)} % of a core`);
    // A running context cost 3-5 % of a core; a suspended one, none beyond the machine's noise.
    assert.ok(onPercent <= offPercent + 1.5,
      `the browser used ${onPercent.toFixed(2)} % of a core with sound on, ${offPercent.toFixed(2)} % with it off`);
  });
});

describe("status", () => {
  test("running, waiting for a key, stopped by Stop", async () => {
    const page = await open("program=guess&start-tick=999");
    await waiting(page);
    assert.equal(await text(page, "#status"), "guess is waiting for a key");
    await page.keyboard.type("5");
    await page.keyboard.press("Enter");
    await waitForState(page, () => window.sixteenState.keyWaits.length >= 2 && window.sixteenState.phase === "waiting");
    assert.equal(await text(page, "#status"), "guess is waiting for a key");
    await page.click("#stop");
    await ended(page);
    assert.equal(await text(page, "#status"), "guess was stopped with the Stop button.");
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("a program's page shows its text by the time the program waits, ends or cannot run", async () => {
    // Until its first frame the page shows the screen alone.
    for (const [query, base] of [["program=face&start-tick=0", server.url], ["program=nosuch", server.url],
      ["program=face&start-tick=x", server.url], ["program=face", `file://${site}/`]]) {
      const page = await open(query, base);
      await waitForState(page, () => ["waiting", "ended", "unserved"].includes(window.sixteenState.phase));
      const shown = await page.$$eval("#title, #status, #controls, .hint", (all) =>
        all.filter((e) => e.checkVisibility()).map((e) => e.id || e.className));
      assert.deepEqual(shown, ["title", "controls", "status", "desk-hint"], query);
      await page.close();
    }
  });

  test("opened from disk: one line that says to serve it, no fault", async () => {
    for (const query of ["program=face", ""]) {
      const page = await open(query, `file://${site}/`);
      await pause(500);
      const line = "This page must be served, not opened from disk: run scripts/web, or any static " +
        "file server in the site's folder, and open the address it gives.";
      if (query) {
        assert.equal(await text(page, "#status"), line);
        assert.equal(await page.$eval("#fault", (e) => e.hidden), true);
        assert.equal((await state(page)).phase, "unserved");
      } else {
        assert.equal(await text(page, "#unserved"), line);
      }
      assert.doesNotMatch(await text(page, "body"), /fault|Failed to fetch/);
      await page.close();
    }
  });
});

describe("sharing", () => {
  test("Save picture: the screen as the page shows it, 4:3, as the headless tool's PNG", async () => {
    const downloads = mkdtempSync(path.join(os.tmpdir(), "sixteen-saved-"));
    try {
      // face draws at 640x480, rings at mode 9's 640x350: both saved at 640x480.
      for (const program of ["face", "rings"]) {
        const page = await open(`program=${program}&start-tick=0`);
        const session = await page.createCDPSession();
        await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
        await waiting(page);
        await page.keyboard.press("Enter");
        await ended(page);
        await page.click("#save-picture");
        let saved = [];
        for (let i = 0; i < 100 && !(saved.length === 1 && saved[0].endsWith(".png")); i++) {
          await pause(100);
          saved = readdirSync(downloads);
        }
        assert.match(saved[0], new RegExp(`^${program}-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.png$`));
        const png = readFileSync(path.join(downloads, saved[0])).toString("base64");
        rmSync(path.join(downloads, saved[0]));
        // The saved picture drawn on the canvas, against the native picture.
        await page.evaluate(async (data) => {
          const image = new Image();
          image.src = `data:image/png;base64,${data}`;
          await image.decode();
          const canvas = document.getElementById("screen");
          canvas.width = image.width;
          canvas.height = image.height;
          canvas.getContext("2d").drawImage(image, 0, 0);
        }, png);
        assert.deepEqual(await compareCanvas(page, nativeRun(program, 0, "{enter}", undefined, "4:3").png),
          { size: "640x480", box: null }, program);
        await page.close();
      }
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
  });

  test("Link to this run: the same start tick, the same picture", async () => {
    const page = await open("program=rings");
    await waiting(page);
    await page.click("#share-run");
    const link = await page.$eval("#run-link", (a) => a.href);
    const tick = Number(new URL(link).searchParams.get("start-tick"));
    assert.equal(tick, (await state(page)).startTick);
    assert.equal(new URL(link).searchParams.get("program"), "rings");
    const native = nativeRun("rings", tick, "{enter}").png;
    await page.focus("#screen");
    await page.keyboard.press("Enter");
    await ended(page);
    assert.deepEqual(await compareCanvas(page, native), { size: "640x350", box: null });
    await page.close();
    const again = await chromium.browser.newPage();
    await again.goto(link);
    await waiting(again);
    await again.keyboard.press("Enter");
    await ended(again);
    assert.deepEqual(await compareCanvas(again, native), { size: "640x350", box: null });
    await again.close();
  });
});

describe("offline", () => {
  test("a page visited once runs with the server stopped; a new build's worker replaces the old cache", async () => {
    const copy = mkdtempSync(path.join(os.tmpdir(), "sixteen-site-"));
    let own = null;
    try {
      cpSync(site, copy, { recursive: true });
      own = await serve(copy);
      const page = await open("program=face&start-tick=0", own.url);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await waiting(page);
      const caches = () => page.evaluate(() => caches.keys());
      const [first] = await caches();
      assert.match(first, /^sixteen-[0-9a-f]{16}$/);

      // A new build: another version.
      const worker = path.join(copy, "service-worker.js");
      writeFileSync(worker, readFileSync(worker, "utf8").replace(/const version = "[0-9a-f]+"/, 'const version = "0123456789abcdef"'));
      // Dated later than the copy's second: the server answers "not modified" within one.
      const later = new Date(Date.now() + 5000);
      utimesSync(worker, later, later);
      // The browser looks for a new worker at its own pace; asked now, it finds it.
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      await page.waitForFunction(async () => (await caches.keys()).join() === "sixteen-0123456789abcdef",
        { timeout: 60000 });
      await page.reload();
      await waiting(page);

      await own.stop();
      own = null;
      await page.reload();
      await waiting(page);
      await page.keyboard.press("Enter");
      await ended(page);
      assert.equal((await state(page)).status, 0);
      assert.deepEqual(page.errors, []);
      await page.close();
    } finally {
      await own?.stop();
      rmSync(copy, { recursive: true, force: true });
    }
  });
});
