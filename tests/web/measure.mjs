// Measures the page, and says what it found (it asserts nothing): page load to first frame, the
// drawing time of rings and rays in the browser against the same routine natively in one process,
// the sizes of the module, and the page's CPU while a program waits 10 s at its prompt against an
// idle page. The native drawing_time from a Release tree with the tests:
//
//   cmake -S . -B build/measure -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/measure --target drawing_time -j4
//   SIXTEEN_NATIVE_BIN=build/measure/bin node tests/web/measure.mjs [drawing]
//
// With `drawing`, only the drawing times and the sizes.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";

import { launch, nativeBin, serve, site, waitForState } from "./browser_harness.mjs";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

const drawingOnly = process.argv[2] === "drawing";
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

  // First frame: from the navigation's start (performance.now's origin), and from the load of the
  // page's script; the first load has a cold cache, the others are reloads.
  const firstFrames = [], fromScript = [];
  for (let i = 0; i < (drawingOnly ? 0 : 7); i++) {
    const page = await run("program=face&start-tick=0");
    const state = await page.evaluate(() => window.sixteenState);
    firstFrames.push(state.firstFrameMs);
    fromScript.push(state.firstFrameMs - state.loadedMs);
    await page.close();
  }
  if (!drawingOnly) console.log(`first frame (face), from navigation start: first load ${ms(firstFrames[0])}, ` +
    `median of ${firstFrames.length - 1} more ${ms(median(firstFrames.slice(1)))}; ` +
    `from the page's script: median ${ms(median(fromScript))}`);

  // Drawing: the time from a run's start to its first wait for a key, in the page and natively
  // in one process (drawing_time of a Release tree: the same routine from the same start tick,
  // no keys), the first run apart from the later ones: a page's first run also compiles the
  // module's code, and the native first run warms the caches.
  const pages = 5, runsInPage = 6;
  for (const [program, tick] of [["rings", 1000], ["rays", 77]]) {
    const browserFirst = [], browserLater = [], nativeFirst = [], nativeLater = [];
    for (let i = 0; i < pages; i++) {
      const page = await run(`program=${program}&start-tick=${tick}`);
      for (let r = 0; r < runsInPage; r++) {
        if (r > 0) {
          // The page's route again, as its Again button: the waiting run ends, a new one begins.
          await page.evaluate(() => window.dispatchEvent(new PopStateEvent("popstate")));
          await waitForState(page, () => window.sixteenState.phase === "waiting", undefined, 300000);
        }
        const state = await page.evaluate(() => window.sixteenState);
        (r === 0 ? browserFirst : browserLater).push(state.firstKeyWaitMs - state.runStartMs);
      }
      await page.close();
      const native = execFileSync(path.join(nativeBin, "drawing_time"),
        [program, String(tick), String(runsInPage)], { encoding: "utf8" }).trim().split("\n").map(Number);
      nativeFirst.push(native[0]);
      nativeLater.push(...native.slice(1));
    }
    const bf = median(browserFirst), bl = median(browserLater);
    const nf = median(nativeFirst), nl = median(nativeLater);
    console.log(`${program} drawing, first run: browser ${ms(bf)}, native ${ms(nf)}, ratio ` +
      `${(bf / nl).toFixed(2)} to native's later runs; later runs: browser ${ms(bl)}, native ` +
      `${ms(nl)}, ratio ${(bl / nl).toFixed(2)} (medians of ${pages} pages of ${runsInPage} runs)`);
  }

  // Sizes.
  let total = 0;
  for (const file of ["sixteen.wasm", "sixteen.js"]) {
    const bytes = readFileSync(path.join(site, file));
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    total += gzipped;
    console.log(`${file}: ${bytes.length} bytes, ${gzipped} gzipped`);
  }
  console.log(`sixteen.wasm + sixteen.js gzipped: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);

  // CPU: the main thread's busy time (CDP's TaskDuration) over 10 s, at face's prompt and on
  // the list page that runs nothing.
  async function busy(page) {
    const before = (await page.metrics()).TaskDuration;
    await new Promise((resolve) => setTimeout(resolve, 10000));
    return ((await page.metrics()).TaskDuration - before) * 1000;
  }
  if (!drawingOnly) {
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
