// The page on a phone: a 390x844 touch screen at three device pixels a CSS pixel, typed on
// through the text field as a soft keyboard types (keydown 229 and the text inserted, input
// method compositions), and the page's key row; against the native headless tool.
//
//   node --test tests/web/touch_test.mjs    (settings: browser_harness.mjs)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  compareCanvas, launch, nativeKeyTicks, nativeRun, serve, waitForPage, waitForState,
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

const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function openPhone(query, viewport = phone) {
  const page = await chromium.browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto(`${server.url}index.html?${query}`, { waitUntil: "domcontentloaded" });
  await waitForPage(page);
  page.cdp = await page.createCDPSession();
  return page;
}

const waiting = (page, count) =>
  waitForState(page, (n) => window.sixteenState.phase === "waiting" && window.sixteenState.keyWaits.length >= n, count);
const ended = (page) => waitForState(page, () => window.sixteenState.phase === "ended");
const state = (page) => page.evaluate(() => window.sixteenState);

// A soft keyboard's text: a keydown with no key (229), the text inserted, the keyup.
async function softType(page, text) {
  const key = { key: "Unidentified", code: "", windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 };
  await page.cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key });
  await page.cdp.send("Input.insertText", { text });
  await page.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
}
// Enter as a soft keyboard sends it: a key event of its own.
async function softEnter(page) {
  const key = { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13 };
  await page.cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key });
  await page.cdp.send("Input.dispatchKeyEvent", { type: "char", text: "\r", ...key });
  await page.cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
}
const tapKey = (page, key) => page.tap(`#key-row button[data-key="${key}"]`);

// The codes of the keys the run was given, as the bridge numbers them.
async function codes(page, script) {
  const { keyKinds: kind } = await page.evaluate(() => SIXTEEN_CONSTANTS);
  const named = { enter: kind.enter, backspace: kind.backspace, esc: kind.escape, left: kind.left };
  return (script.match(/\{[a-z]+\}|./gu) || []).map((part) => (part.length > 1 && part.startsWith("{")
    ? named[part.slice(1, -1)] << 8
    : part.codePointAt(0) <= 126 ? (kind.character << 8) | part.codePointAt(0) : kind.other << 8));
}

describe("typing on a touch screen", () => {
  test("a tap on the screen gives the focus to the text field; the key row is shown", async () => {
    const page = await openPhone("program=guess&start-tick=999");
    await waiting(page, 1);
    await page.tap("#screen");
    assert.equal(await page.evaluate(() => document.activeElement.id), "typing");
    const field = await page.$eval("#typing", (e) =>
      [e.getAttribute("autocomplete"), e.getAttribute("autocorrect"), e.getAttribute("autocapitalize"), e.spellcheck]);
    assert.deepEqual(field, ["off", "off", "off", false]);
    assert.ok(await page.$eval("#key-row", (e) => e.getBoundingClientRect().height > 0));
    // The hint tells of tapping and of the key row, not of clicks and Tab.
    const shown = (id) => page.$eval(id, (e) => e.getBoundingClientRect().height > 0);
    assert.deepEqual([await shown("#touch-hint"), await shown("#desk-hint")], [true, false]);
    // A tap on the key row leaves the focus, and so the soft keyboard, where it is.
    await tapKey(page, "Backspace");
    assert.equal(await page.evaluate(() => document.activeElement.id), "typing");
    await page.close();
  });

  test("guess played to its end through the soft keyboard, every guess typed ahead at once", async () => {
    // The guesses up to the right one, so that the run takes every key typed.
    const all = Array.from({ length: 10 }, (_, i) => String(i + 1));
    const prompts = nativeKeyTicks(nativeRun("guess", 999, all.map((g) => `${g}{enter}`).join("")).trace).length;
    const guesses = all.slice(0, prompts - 1);
    const page = await openPhone("program=guess&start-tick=999");
    await waiting(page, 1);
    await page.tap("#screen");
    // As fast as the browser takes them, the program still drawing the answer to the last.
    for (const guess of guesses) {
      await softType(page, guess);
      await softEnter(page);
    }
    await softEnter(page);
    await ended(page);
    const keys = guesses.map((g) => `${g}{enter}`).join("") + "{enter}";
    const native = nativeRun("guess", 999, keys);
    const end = await state(page);
    assert.equal(end.status, native.status);
    assert.deepEqual(end.given, await codes(page, keys));
    assert.deepEqual(await compareCanvas(page, native.png), { size: "640x400", box: null });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("greeting with an hour, edited with the key row's Backspace and ended with its Enter", async () => {
    const page = await openPhone("program=greeting&start-tick=0");
    await waiting(page, 1);
    await page.tap("#screen");
    await softType(page, "1");
    await tapKey(page, "Backspace");
    await softType(page, "13");
    await tapKey(page, "Enter");
    await waiting(page, 2);
    await tapKey(page, "Enter");
    await ended(page);
    const keys = "1{backspace}13{enter}{enter}";
    const native = nativeRun("greeting", 0, keys);
    assert.equal((await state(page)).status, native.status);
    assert.deepEqual((await state(page)).given, await codes(page, keys));
    assert.deepEqual(await compareCanvas(page, native.png), { size: "640x400", box: null });
    await page.close();
  });

  test("a Cyrillic word composed through an input method arrives once, letter by letter", async () => {
    const page = await openPhone("program=greeting&start-tick=0");
    await waiting(page, 1);
    await page.tap("#screen");
    for (const text of ["п", "пр", "при", "прив", "приве"]) {
      await page.cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    }
    assert.deepEqual((await state(page)).given, [], "a composition under way is not yet typed");
    await page.cdp.send("Input.insertText", { text: "привет" });  // the composition's end
    await softType(page, "7");
    await softEnter(page);
    await waiting(page, 2);
    assert.deepEqual((await state(page)).given, await codes(page, "привет7{enter}"));
    assert.equal(await page.$eval("#typing", (e) => e.value), "", "the field keeps what was sent");
    await page.close();
  });

  test("slider with a start value", async () => {
    const page = await openPhone("program=slider&start-tick=0");
    await waiting(page, 1);
    await page.tap("#screen");
    await softType(page, "40");
    await softEnter(page);
    await waitForState(page, () => window.sixteenState.frames > 2);
    assert.deepEqual((await state(page)).given, await codes(page, "40{enter}"));
    await page.click("#stop");
    await ended(page);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe("the layout", () => {
  const sizes = [
    { name: "portrait phone", viewport: phone },
    { name: "landscape phone", viewport: { ...phone, width: 844, height: 390 } },
    { name: "desktop", viewport: { width: 1280, height: 800 } },
  ];
  const box = (page, selector) => page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });
  for (const { name, viewport } of sizes) {
    test(`${name} (${viewport.width}x${viewport.height}): the screen inside the viewport, text rows of 12 px or more, cards of one height`, async () => {
      const { width, height } = viewport;
      const inside = (b, what) => assert.ok(b.left >= 0 && b.top >= 0 && b.right <= width + 0.5 && b.bottom <= height + 0.5,
        `${what} ${JSON.stringify(b)} is not inside ${width}x${height}`);
      const graphics = await openPhone("program=face&start-tick=0", viewport);
      await waiting(graphics, 1);
      const picture = await box(graphics, "#screen");
      inside(picture, "face's screen");
      // Each kind of screen told how it types.
      const hints = await graphics.$$eval(".hint", (all) => all.filter((e) => e.getBoundingClientRect().height > 0).map((e) => e.id));
      assert.deepEqual(hints, [viewport.hasTouch ? "touch-hint" : "desk-hint"]);
      // No black box much larger than the picture.
      const stage = await box(graphics, "#stage");
      assert.ok(stage.height <= picture.height + 1, `the stage is ${stage.height} px tall, the picture ${picture.height}`);
      // Whole device pixels a frame pixel where that fills most of the width.
      const ratio = viewport.deviceScaleFactor || 1;
      const factor = (picture.width * ratio) / 640;
      assert.ok(Number.isInteger(Math.round(factor * 1000) / 1000) || picture.width >= stage.width - 1,
        `face shown at ${factor} device pixels a pixel in a ${stage.width} px stage`);
      await graphics.close();

      const text = await openPhone("program=greeting&start-tick=0", viewport);
      await waiting(text, 1);
      const screen = await box(text, "#screen");
      assert.ok(screen.height / 25 >= 12, `greeting's rows are ${screen.height / 25} px tall`);
      inside(await box(text, "#stage"), "greeting's stage");
      assert.ok(screen.bottom <= height, "greeting's screen reaches below the viewport");
      await text.close();

      const list = await openPhone("", viewport);
      await list.waitForFunction(() => [...document.querySelectorAll("#programs pre")].every((p) => p.textContent));
      const heights = await list.$$eval("#programs a", (cards) => cards.map((c) => Math.round(c.getBoundingClientRect().height)));
      assert.equal(new Set(heights).size, 1, `cards of heights ${heights}`);
      await list.close();
    });
  }
});

// Each lit pixel of a gallery picture against the pixel of its thumbnail under its centre.
test("the list's thumbnails on a phone, at its device pixels, lose no lit pixel of face's or slider's lines", async () => {
  const page = await openPhone("", { ...phone, deviceScaleFactor: 1 });
  for (const name of ["face", "slider"]) {
    const selector = `#programs a[href="?program=${name}"] img`;
    await page.waitForFunction((s) => document.querySelector(s).src.startsWith("data:"), {}, selector);
    const result = await page.$eval(selector, async (img, src) => {
      const pixels = async (url) => {
        const image = new Image();
        image.src = url;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        return { width: image.width, height: image.height, data: new Uint32Array(context.getImageData(0, 0, image.width, image.height).data.buffer) };
      };
      const frame = await pixels(src), shown = await pixels(img.src);
      let lost = 0, lit = 0;
      for (let y = 0; y < frame.height; y++) {
        for (let x = 0; x < frame.width; x++) {
          if (frame.data[y * frame.width + x] === 0xff000000) continue;
          lit++;
          const at = Math.floor((2 * y + 1) * shown.height / (2 * frame.height)) * shown.width +
            Math.floor((2 * x + 1) * shown.width / (2 * frame.width));
          if (shown.data[at] === 0xff000000) lost++;
        }
      }
      const shownSize = `${shown.width}x${shown.height}`, box = `${img.clientWidth}x${img.clientHeight}`;
      return { lost, lit: lit > 0, shownAtItsSize: shownSize === box };
    }, `gallery/${name}.png`);
    assert.deepEqual(result, { lost: 0, lit: true, shownAtItsSize: true }, name);
  }
  await page.close();
});

describe("for a screen reader", () => {
  test("guess's prompts and answers in the accessibility tree, the screen named with its state, the buttons named", async () => {
    const page = await openPhone("program=guess&start-tick=999");
    await waiting(page, 1);
    await page.tap("#screen");
    await softType(page, "3");
    await softEnter(page);
    await waiting(page, 2);
    const nodes = [];
    const walk = (node) => { nodes.push(node); for (const child of node.children || []) walk(child); };
    walk(await page.accessibility.snapshot());
    const texts = nodes.map((n) => n.name).filter(Boolean).join("\n");
    assert.match(texts, /ugadai parol' ot 1 do 10/);
    assert.match(texts, /parol'\? 3/, "the answer typed is read with its prompt");
    assert.ok(nodes.some((n) => /^guess's screen: waiting for a key/.test(n.name || "")), texts);
    const unnamed = nodes.filter((n) => n.role === "button" && !n.name);
    assert.deepEqual(unnamed, []);
    for (const key of ["Enter", "Backspace", "Escape", "Left arrow", "Stop"]) {
      assert.ok(nodes.some((n) => n.role === "button" && n.name === key), `no button named ${key}`);
    }
    assert.equal(await page.$eval("#screen-text", (e) => e.getAttribute("aria-live")), "polite");
    await page.close();
  });
});
