// What the browser tests and the measurements share: the site served on 127.0.0.1, Debian's
// headless chromium driven by puppeteer-core, the native headless tool's run of the same keys.
//
// Settings: SIXTEEN_SITE (the site, default build/web/site), SIXTEEN_NATIVE_BIN (the native
// headless, default build/test/bin), SIXTEEN_CHROMIUM (the browser, default chromium on PATH).
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const site = path.resolve(process.env.SIXTEEN_SITE || path.join(root, "build/web/site"));
export const nativeBin = path.resolve(process.env.SIXTEEN_NATIVE_BIN || path.join(root, "build/test/bin"));

// The names of programs/programs.list, in its order.
export function listedNames() {
  return readFileSync(path.join(root, "programs/programs.list"), "utf8").split("\n")
    .filter((line) => line.trim() && !line.startsWith("#")).map((line) => line.split(" ")[0]);
}

function chromiumPath() {
  if (process.env.SIXTEEN_CHROMIUM) return process.env.SIXTEEN_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    const candidate = path.join(dir, "chromium");
    if (dir && existsSync(candidate)) return candidate;
  }
  throw new Error("no chromium on PATH (Debian's package chromium), and SIXTEEN_CHROMIUM is not set");
}

// The site (or a copy of it) on a free port of 127.0.0.1, served as scripts/web serves it (scripts/site_server.py,
// which says the port it got); stop() ends it by its id.
export async function serve(directory = site) {
  if (!existsSync(path.join(directory, "index.html"))) throw new Error(`no site in ${directory}: scripts/web builds it`);
  const server = spawn("python3", [path.join(root, "scripts/site_server.py"), "browser tests", directory, "0"],
    { stdio: ["ignore", "pipe", "ignore"] });
  let exited = false;
  server.once("exit", () => { exited = true; });
  const url = await new Promise((resolve, reject) => {
    let said = "";
    const timer = setTimeout(() => fail("the file server did not start"), 20000);
    function fail(message) {
      clearTimeout(timer);
      if (!exited) server.kill();
      reject(new Error(said ? `${message}: ${said}` : message));
    }
    server.stdout.setEncoding("utf8");
    server.stdout.on("data", (text) => {
      said += text;
      const address = /http:\/\/127\.0\.0\.1:\d+\//.exec(said);
      if (address) {
        clearTimeout(timer);
        resolve(address[0]);
      }
    });
    server.once("exit", () => fail("the file server ended"));
  });
  return {
    url,
    stop: () => new Promise((resolve) => {
      if (exited) return resolve();
      server.once("exit", resolve);
      process.kill(server.pid, "SIGTERM");
    }),
  };
}

// Headless chromium with a fresh profile; sound may play without a gesture. Its pages are large
// enough that the screen is shown at least at its frame's size, where the canvas holds the frame
// itself; a test of a smaller screen sets its own. With `throttling`, hidden tabs are throttled as
// in a user's browser: puppeteer turns that off by default.
export async function launch({ throttling = false } = {}) {
  const profile = mkdtempSync(path.join(os.tmpdir(), "sixteen-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
    "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
    ignoreDefaultArgs: ["--enable-automation", ...(throttling ? ["--disable-background-timer-throttling",
      "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"] : [])],
    defaultViewport: { width: 1024, height: 768 } });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The native headless tool's run: its status, its trace's lines and the last screen as a PNG,
// or the screen as call number `shotBefore` found it; in the 4:3 shape when `shape` is "4:3".
export function nativeRun(program, startTick, keys, shotBefore, shape) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "sixteen-native-"));
  try {
    let status = 0;
    try {
      execFileSync(path.join(nativeBin, "headless"), [program, "--start-tick", String(startTick),
        "--keys", keys, "--trace", "trace",
        ...(shotBefore ? ["--shot-before", String(shotBefore)] : ["--screen"]), "screen.png",
        ...(shape ? ["--screen-shape", shape] : [])],
      { cwd: dir, stdio: "ignore" });
    } catch (error) {
      if (typeof error.status !== "number") throw error;
      status = error.status;
    }
    return {
      status,
      trace: readFileSync(path.join(dir, "trace"), "latin1").split("\n").filter(Boolean),
      png: readFileSync(path.join(dir, "screen.png")).toString("base64"),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The ticks at which the native run's input_number calls began.
export function nativeKeyTicks(trace) {
  return trace.filter((line) => / input_number /.test(line)).map((line) => Number(line.split(" ")[0]));
}

// The page's canvas and a PNG, pixel for pixel: the size, and the box around the pixels that
// differ (null when none do).
export function compareCanvas(page, pngBase64) {
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.getElementById("screen");
    const width = canvas.width, height = canvas.height;
    if (image.width !== width || image.height !== height) {
      return { size: `${width}x${height} against ${image.width}x${image.height}`, box: null };
    }
    const scratch = new OffscreenCanvas(width, height);
    const context = scratch.getContext("2d");
    context.drawImage(image, 0, 0);
    const want = context.getImageData(0, 0, width, height).data;
    const have = canvas.getContext("2d").getImageData(0, 0, width, height).data;
    let box = null;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = 4 * (y * width + x);
        if (want[i] === have[i] && want[i + 1] === have[i + 1] && want[i + 2] === have[i + 2]) continue;
        if (!box) box = { left: x, top: y, right: x, bottom: y };
        box.left = Math.min(box.left, x); box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y);
      }
    }
    return { size: `${width}x${height}`, box };
  }, pngBase64);
}

// Waits until the page has its state, which a program's page sets once the module has compiled.
export function waitForPage(page, timeout = 120000) {
  return page.waitForFunction(() => window.sixteenState !== undefined, { timeout, polling: 10 });
}

// Waits until the page's state satisfies `predicate` (a function of sixteenState).
export async function waitForState(page, predicate, arg, timeout = 120000) {
  await waitForPage(page, timeout).then(() => page.waitForFunction(predicate, { timeout, polling: 50 }, arg))
    .catch(async (error) => {
      const state = await page.evaluate(() => JSON.stringify(window.sixteenState));
      throw new Error(`${error.message}; the page's state: ${state}`);
    });
}
