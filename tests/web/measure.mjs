// Measures the page, and says what it found (it asserts nothing): page load to first frame against
// an empty page that paints one canvas (first load with a fresh profile, a reload at once, and one
// that the site's worker serves) and where its time goes, the
// drawing time of rings and rays in the browser against the same routine natively in one process,
// the sizes of the module, and the page's CPU while a program waits 10 s at its prompt against an
// idle page. The native drawing_time from a Release tree with the tests:
//
//   cmake -S . -B build/measure -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/measure --target drawing_time -j4
//   SIXTEEN_NATIVE_BIN=build/measure/bin node tests/web/measure.mjs [drawing|start [N]] [--pages=N] [--program=NAME]
//
// With `drawing`, only the drawing times and the sizes; with `start [N]`, only the first frames,
// from N browsers each (5 unless given), and with --trace where the page's main thread spends
// them, from the browser's trace of each load (which slows it: its figures are its own);
// --pages, the browsers the drawing is sampled in (5); --program, rings or rays alone;
// --trace=FILE, the engine's trace of the first browser's first run written to FILE (one for
// each program: FILE-rings.json and FILE-rays.json) and what of that run the engine's compiles
// took.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { gzipSync } from "node:zlib";

import { launch, nativeBin, serve, site, waitForState } from "./browser_harness.mjs";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

const drawingOnly = process.argv[2] === "drawing";
const startOnly = process.argv[2] === "start";
// --NAME=VALUE among the arguments, else `fallback`.
const option = (name, fallback) => {
  const given = process.argv.find((arg) => arg.startsWith(`--${name}=`));
  return given ? given.slice(name.length + 3) : fallback;
};
const startSamples = startOnly && Number(process.argv[3]) > 0 ? Number(process.argv[3]) : 5;
const tracing = startOnly && process.argv.includes("--trace");
const server = await serve();
const chromium = await launch();
try {
  async function run(query, waitForPrompt = true) {
    const page = await chromium.browser.newPage();
    await page.goto(`${server.url}index.html?${query}`);
    if (waitForPrompt) {
      await waitForState(page, () => window.sixteenState.phase === "waiting", undefined, 300000);
    }
    return page;
  }

  // First frame against the floor, an empty page that paints one canvas, served as the site is
  // (a server of its own, the same kind): a first load with a fresh profile (a browser of its
  // own, its cache empty), then two reloads; and where the page's time goes until its first frame.
  const floorPage = "<!doctype html><canvas width=640 height=480></canvas><script>" +
    "const c = document.querySelector('canvas').getContext('2d'); c.fillStyle = '#00a';" +
    "c.fillRect(0, 0, 640, 480); window.floorMs = performance.now();</script>";
  // From a trace of the load: when the page's HTML was parsed, the one script's background compile
  // ended and its run began, and how long it took (with the module's run where that is ready), and the page's longest style and layout before its first
  // contentful paint (ms from the navigation's start, as performance.now).
  function mainThread(events, until) {
    const start = events.filter((e) => e.name === "navigationStart" &&
      e.args?.data?.documentLoaderURL?.includes("index.html")).pop();
    if (!start) return {};
    const at = (e) => (e.ts - start.ts) / 1000, length = (e) => e.dur / 1000;
    const own = events.filter((e) => e.pid === start.pid && e.ph === "X" && e.ts >= start.ts && at(e) <= until);
    const main = own.filter((e) => e.tid === start.tid);
    const script = main.find((e) => e.name === "EvaluateScript" && e.args?.data?.url?.endsWith("sixteen.js"));
    const streamed = own.find((e) => e.name === "v8.parseOnBackground" && e.args?.data?.url?.endsWith("sixteen.js"));
    const longest = (name) => main.filter((e) => e.name === name).reduce((a, e) => (a && a.dur >= e.dur ? a : e), null);
    const parsed = longest("ParseHTML");
    const style = longest("UpdateLayoutTree"), layout = longest("Layout");
    return { parsed: parsed ? at(parsed) + length(parsed) : NaN, streamed: streamed ? at(streamed) + length(streamed) : NaN,
      evaluated: script ? at(script) : NaN, evaluation: script ? length(script) : NaN,
      style: style ? at(style) : NaN, styleMs: style ? length(style) : NaN,
      layout: layout ? at(layout) : NaN, layoutMs: layout ? length(layout) : NaN };
  }
  const traced = ["devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "blink", "blink.user_timing", "loading"];
  async function firstFrame(browser, url) {
    const page = await browser.newPage();
    const times = [];
    const trace = tracing && url.includes("program=");
    for (let load = 0; load < 3; load++) {
      // The third load is a reload of a page that the site's worker controls by then (the first
      // reload comes before the worker has its files); the floor page has no worker.
      if (load === 2) {
        await page.waitForFunction(() => !window.sixteenState || navigator.serviceWorker.controller,
          { polling: 50, timeout: 60000 });
      }
      if (trace) await page.tracing.start({ categories: traced });
      if (load === 0) await page.goto(url);
      else await page.reload();
      times.push(await page.waitForFunction(() => {
        const s = window.sixteenState;
        if (!s) return window.floorMs ? { frame: window.floorMs } : null;
        const paint = performance.getEntriesByName("first-contentful-paint")[0];
        // The first rendering may come after the first frame, the picture in it.
        if (s.firstFrameMs === null || !paint) return null;
        const entry = (name) => performance.getEntriesByName(new URL(name, location.href).href)[0];
        const arrived = (name) => (entry(name) ? entry(name).responseEnd : NaN);
        const navigation = performance.getEntriesByType("navigation")[0];
        return { html: navigation.responseEnd, served: navigation.workerFinalSourceType ||
          navigation.deliveryType || "network", scripts: arrived("sixteen.js"),
          wasm: arrived("sixteen.wasm"), compiled: window.sixteenCompiledMs ?? NaN, script: s.loadedMs,
          instantiated: s.instantiatedMs ?? NaN, ready: s.moduleReadyMs, run: s.runStartMs,
          frame: s.firstFrameMs, contentfulPaint: paint ? paint.startTime : NaN };
      }, { polling: 10, timeout: 120000 }).then((handle) => handle.jsonValue()));
      if (trace) {
        const { traceEvents } = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8"));
        Object.assign(times[load], mainThread(traceEvents, times[load].contentfulPaint ?? Infinity));
      }
    }
    await page.close();
    return times;
  }
  if (!drawingOnly) {
    const floorSite = mkdtempSync(path.join(os.tmpdir(), "sixteen-floor-"));
    writeFileSync(path.join(floorSite, "index.html"), floorPage);
    const floorServer = await serve(floorSite);
    const samples = startSamples, floors = [[], [], []], pages = [[], [], []];
    try {
      for (let i = 0; i < samples; i++) {
        for (const [url, into] of [[`${floorServer.url}index.html`, floors],
          [`${server.url}index.html?program=face&start-tick=0`, pages]]) {
          const fresh = await launch();
          try {
            (await firstFrame(fresh.browser, url)).forEach((times, load) => into[load].push(times));
          } finally {
            await fresh.close();
          }
        }
      }
    } finally {
      await floorServer.stop();
      rmSync(floorSite, { recursive: true, force: true });
    }
    // Where the page came from: the network, the HTTP cache ("cache"), the worker's cache ("cache-storage"
    // through its fetch handler), or the source of the worker's route that answered, with how often.
    const servedBy = (times) => Object.entries(times.reduce((counts, t) => ({ ...counts, [t.served]: (counts[t.served] ?? 0) + 1 }), {}))
      .map(([how, count]) => `${how} ${count}`).join(", ");
    const spread = (values) => `${ms(median(values))} (${Math.min(...values).toFixed(1)} to ${Math.max(...values).toFixed(1)})`;
    for (const [load, name] of [[0, "first load, fresh profile"], [1, "reload"],
      [2, "reload, the worker serving the page"]]) {
      const floor = floors[load].map((t) => t.frame), frame = pages[load].map((t) => t.frame);
      const part = (key) => ms(median(pages[load].map((t) => t[key] ?? NaN)));
      console.log(`${name}: face's first frame ${spread(frame)}, the floor page's ${spread(floor)}, ratio ` +
        `${(median(frame) / median(floor)).toFixed(2)}; the page's HTML arrived by ${part("html")}, its ` +
        `script by ${part("scripts")}, sixteen.wasm by ${part("wasm")}, compiled by ${part("compiled")}; ` +
        `the page's script ran at ${part("script")}, the module instantiated by ${part("instantiated")}, ` +
        `ready ${part("ready")}, the run began ${part("run")}; first contentful paint ` +
        `${part("contentfulPaint")}; the page from ${servedBy(pages[load])} (medians of ${samples}, range in ` +
        `brackets, from navigation start)`);
      if (tracing) {
        console.log(`  ${name}, traced: HTML parsed by ${part("parsed")}, the script compiled in the background by ` +
          `${part("streamed")}, run from ${part("evaluated")} for ${part("evaluation")} (with the module's run where ` +
          `it was ready); the longest style ` +
          `${part("styleMs")} at ${part("style")}, layout ${part("layoutMs")} at ${part("layout")}`);
      }
    }
  }

  // First frame: from the navigation's start (performance.now's origin), and from the load of the
  // page's script; the first load has a cold cache, the others are reloads.
  const firstFrames = [], fromScript = [];
  for (let i = 0; i < (drawingOnly || startOnly ? 0 : 7); i++) {
    const page = await run("program=face&start-tick=0");
    const state = await page.evaluate(() => window.sixteenState);
    firstFrames.push(state.firstFrameMs);
    fromScript.push(state.firstFrameMs - state.loadedMs);
    await page.close();
  }
  if (!drawingOnly && !startOnly) console.log(`first frame (face), from navigation start: first load ${ms(firstFrames[0])}, ` +
    `median of ${firstFrames.length - 1} more ${ms(median(firstFrames.slice(1)))}; ` +
    `from the page's script: median ${ms(median(fromScript))}`);

  // Drawing: the time from a run's start to its first wait for a key, in the page and natively
  // in one process (drawing_time of a Release tree: the same routine from the same start tick,
  // no keys). Each sample is a browser of its own with a fresh profile: its first page's first
  // run is a first visit's (the module compiled for the first time, every function in the
  // browser's baseline code until its optimized code is ready), the runs after it in the page
  // the later runs; that page then stays open past the engine's wait before it caches the
  // module's optimized code, and a second page's first run is a revisit's. The share of the
  // first visit's first run that the canvas's putImageData takes is said too, and how many of
  // those first runs gave the browser its turn, the browser's first rendering of the screen,
  // which comes inside a first run that passes the turn's 16.7 ms and after one that does not.
  const pages = Number(option("pages", 5)), runsInPage = 6, lingerMs = 3000;
  const stats = (values) => `${ms(median(values))} (${Math.min(...values).toFixed(1)} to ` +
    `${Math.max(...values).toFixed(1)})`;
  const ratios = (values, native) => `${(median(values) / native).toFixed(2)}x ` +
    `(${(Math.min(...values) / native).toFixed(2)} to ${(Math.max(...values) / native).toFixed(2)})`;
  // The page's runs, and the putImageData time of its first one.
  async function runs(page, count) {
    const times = [];
    let put = NaN, turned = false;
    for (let r = 0; r < count; r++) {
      if (r > 0) {
        // The page's route again, as its Again button: the waiting run ends, a new one begins.
        await page.evaluate(() => window.dispatchEvent(new PopStateEvent("popstate")));
      }
      await waitForState(page, () => window.sixteenState.phase === "waiting", undefined, 300000);
      const state = await page.evaluate(() => window.sixteenState);
      times.push(state.firstKeyWaitMs - state.runStartMs);
      if (r === 0) {
        put = await page.evaluate(() => window.putImageDataMs);
        turned = await page.evaluate(() => (window.turnTimes ?? []).some((t) =>
          t >= window.sixteenState.runStartMs && t <= window.sixteenState.firstKeyWaitMs));
      }
    }
    return { times, put, turned };
  }
  // The engine's compiles in a traced first run: those of its baseline compiler, on the main
  // thread at each function's first call, and the optimizing compiler's, in the background.
  const traceCategories = ["devtools.timeline", "toplevel", "blink", "blink.user_timing", "v8.wasm",
    "disabled-by-default-v8.wasm.detailed", "disabled-by-default-devtools.timeline"];
  function compiles(file, state) {
    const events = JSON.parse(readFileSync(file, "utf8")).traceEvents;
    const lazy = events.filter((e) => e.name === "wasm.CompileLazy");
    if (lazy.length === 0) return "no compiles in the trace";
    // performance.now()'s origin is the page's navigation start, in the renderer that compiled.
    const origin = events.filter((e) => e.name === "navigationStart" && e.pid === lazy[0].pid).pop().ts;
    const during = (e) => e.pid === lazy[0].pid && (e.ts - origin) / 1000 >= state.runStartMs &&
      (e.ts - origin) / 1000 <= state.firstKeyWaitMs;
    const sum = (list) => ms(list.reduce((total, e) => total + (e.dur ?? 0), 0) / 1000);
    const baseline = lazy.filter(during);
    const optimized = events.filter((e) => e.name === "wasm.TopTierCompilation" && during(e));
    return `run ${ms(state.firstKeyWaitMs - state.runStartMs)} (traced), ${baseline.length} functions ` +
      `compiled at their first call in it, ${sum(baseline)}; ${optimized.length} optimizing compiles ` +
      `begun in it, ${sum(optimized)} in the background`;
  }
  const programs = option("program", null) ? [[option("program"), option("program") === "rays" ? 77 : 1000]] :
    [["rings", 1000], ["rays", 77]];
  for (const [program, tick] of startOnly ? [] : programs) {
    const first = [], later = [], revisit = [], nativeLater = [], putShare = [];
    let turns = 0;
    // A traced first run comes from a browser of its own, before the samples: the trace slows it.
    for (let i = option("trace", null) ? -1 : 0; i < pages; i++) {
      const fresh = await launch();
      try {
        const page = await fresh.browser.newPage();
        await page.evaluateOnNewDocument(() => {
          const put = CanvasRenderingContext2D.prototype.putImageData;
          window.putImageDataMs = 0;
          // The turns the run gives the browser: each is a message through a channel of the page.
          window.turnTimes = [];
          const post = MessagePort.prototype.postMessage;
          MessagePort.prototype.postMessage = function (...args) {
            window.turnTimes.push(performance.now());
            return post.apply(this, args);
          };
          CanvasRenderingContext2D.prototype.putImageData = function (...args) {
            const begun = performance.now();
            put.apply(this, args);
            window.putImageDataMs += performance.now() - begun;
          };
        });
        if (i < 0) {
          const traceFile = `${option("trace")}-${program}.json`;
          await page.tracing.start({ path: traceFile, categories: traceCategories });
          await page.goto(`${server.url}index.html?program=${program}&start-tick=${tick}`);
          await runs(page, 1);
          const state = await page.evaluate(() => window.sixteenState);
          await page.tracing.stop();
          console.log(`${program}, a first run traced in ${traceFile}: ${compiles(traceFile, state)}`);
          continue;
        }
        await page.goto(`${server.url}index.html?program=${program}&start-tick=${tick}`);
        const { times, put, turned } = await runs(page, runsInPage);
        first.push(times[0]);
        if (turned) turns++;
        putShare.push(put / times[0]);
        later.push(...times.slice(1));
        await new Promise((resolve) => setTimeout(resolve, lingerMs));
        const again = await fresh.browser.newPage();
        await again.goto(`${server.url}index.html?program=${program}&start-tick=${tick}`);
        revisit.push((await runs(again, 1)).times[0]);
      } finally {
        await fresh.close();
      }
      const native = execFileSync(path.join(nativeBin, "drawing_time"),
        [program, String(tick), String(runsInPage)], { encoding: "utf8" }).trim().split("\n").map(Number);
      nativeLater.push(...native.slice(1));
    }
    const nl = median(nativeLater);
    console.log(`${program} drawing (${pages} browsers of ${runsInPage} runs; medians, ranges in brackets): ` +
      `native later runs ${stats(nativeLater)}; page's first run ${stats(first)}, ${ratios(first, nl)} ` +
      `native, of it putImageData ${(100 * median(putShare)).toFixed(1)} %, ${turns} of ${pages} giving the ` +
      `browser its turn; later runs ${stats(later)}, ` +
      `${ratios(later, nl)}; a revisit's first run ${stats(revisit)}, ${ratios(revisit, nl)}`);
  }

  // Sizes.
  let total = 0;
  for (const file of startOnly ? [] : ["sixteen.wasm", "sixteen.js"]) {
    const bytes = readFileSync(path.join(site, file));
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    total += gzipped;
    console.log(`${file}: ${bytes.length} bytes, ${gzipped} gzipped`);
  }
  if (!startOnly) console.log(`sixteen.wasm + sixteen.js gzipped: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);

  // CPU: the main thread's busy time (CDP's TaskDuration) over 10 s, at face's prompt and on
  // the list page that runs nothing.
  async function busy(page) {
    const before = (await page.metrics()).TaskDuration;
    await new Promise((resolve) => setTimeout(resolve, 10000));
    return ((await page.metrics()).TaskDuration - before) * 1000;
  }
  if (!drawingOnly && !startOnly) {
    const prompt = await run("program=face&start-tick=0");
    const atPrompt = await busy(prompt);
    await prompt.close();
    const idle = await run("", false);
    const idleMs = await busy(idle);
    await idle.close();
    console.log(`main thread busy over 10 s: face at its prompt ${ms(atPrompt)}, the idle list page ${ms(idleMs)}`);
  }
} finally {
  await chromium.close();
  await server.stop();
}
