// Measures the page, and says what it found (it asserts nothing): page load to first frame, the
// drawing time of rings and rays in the browser against the native headless tool of a Release
// tree (the same run: start tick and keys), the sizes of the module, and the page's CPU while a
// program waits 10 s at its prompt against an idle page.
//
//   SIXTEEN_NATIVE_BIN=build/release/bin node tests/web/measure.mjs
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";

import { launch, nativeBin, serve, site, waitForState } from "./browser_harness.mjs";

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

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
  for (let i = 0; i < 7; i++) {
    const page = await run("program=face&start-tick=0");
    const state = await page.evaluate(() => window.sixteenState);
    firstFrames.push(state.firstFrameMs);
    fromScript.push(state.firstFrameMs - state.loadedMs);
    await page.close();
  }
  console.log(`first frame (face), from navigation start: first load ${ms(firstFrames[0])}, ` +
    `median of ${firstFrames.length - 1} more ${ms(median(firstFrames.slice(1)))}; ` +
    `from the page's script: median ${ms(median(fromScript))}`);

  // Drawing: the browser's time from the run's start to its first wait for a key, against the
  // native tool's whole run of the same program, start tick and no keys (which ends there).
  for (const [program, tick] of [["rings", 1000], ["rays", 77]]) {
    const browserMs = [], nativeMs = [];
    for (let i = 0; i < 5; i++) {
      const page = await run(`program=${program}&start-tick=${tick}`);
      const state = await page.evaluate(() => window.sixteenState);
      browserMs.push(state.firstKeyWaitMs - state.runStartMs);
      await page.close();
      const start = process.hrtime.bigint();
      execFileSync(path.join(nativeBin, "headless"), [program, "--start-tick", String(tick)], { stdio: "ignore" });
      nativeMs.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    const b = median(browserMs), n = median(nativeMs);
    console.log(`${program} drawing: browser ${ms(b)}, native headless ${ms(n)} ` +
      `(${nativeBin}), ratio ${(b / n).toFixed(2)} (medians of 5)`);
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
  const prompt = await run("program=face&start-tick=0");
  const atPrompt = await busy(prompt);
  await prompt.close();
  const idle = await run("", false);
  const idleMs = await busy(idle);
  await idle.close();
  console.log(`main thread busy over 10 s: face at its prompt ${ms(atPrompt)}, the idle list page ${ms(idleMs)}`);
} finally {
  await chromium.close();
  await server.stop();
}
