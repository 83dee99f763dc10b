// The page in a real browser against the native headless tool: for the same keys and start
// tick, the canvas holds the native run's last picture pixel for pixel (at a prompt, the input
// cursor's cell aside), the keys typed on the page reach the program in order, the program waits
// for keys at the native run's ticks (within one), and its end is shown on the page.
//
//   node --test tests/web/browser_test.mjs    (settings: browser_harness.mjs)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { compareCanvas, launch, nativeKeyTicks, nativeRun, serve, waitForState } from "./browser_harness.mjs";

let server, chromium;
before(async () => {
  server = await serve();
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.stop();
});

async function open(query) {
  const page = await chromium.browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${server.url}index.html?${query}`);
  page.errors = errors;
  return page;
}

const waiting = (page, count) =>
  waitForState(page, (n) => window.sixteenState.phase === "waiting" && window.sixteenState.keyWaits.length >= n, count);
const ended = (page) => waitForState(page, () => window.sixteenState.phase === "ended");
const state = (page) => page.evaluate(() => window.sixteenState);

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
      assert.match(await page.$eval("#status", (e) => e.textContent), new RegExp(`^${program} has ended \\(status 0\\)`));
      assert.equal(await page.$eval("#again", (e) => e.hidden), false);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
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

describe("the page", () => {
  test("each of the twelve starts, shows its screen and stops when asked", async () => {
    const page = await open("");
    const names = await page.evaluate(() => SIXTEEN_PROGRAMS.map((p) => p.name));
    for (const name of names) {
      await page.goto(`${server.url}index.html?program=${name}&start-tick=0`);
      await waitForState(page, () => window.sixteenState.frames > 0);
      await page.click("#stop");
      await ended(page);
      assert.equal((await state(page)).status, 0, name);
      assert.match(await page.$eval("#status", (e) => e.textContent), new RegExp(`^${name} has ended`));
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

  test("the list: the twelve from programs.list, each with its picture and link", async () => {
    const page = await open("");
    const items = await page.$$eval("#programs a", (links) => links.map((a) => ({
      href: a.getAttribute("href"), name: a.querySelector("strong").textContent,
      picture: a.querySelector(".picture").tagName,
    })));
    assert.equal(items.length, 12);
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
