// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The live page in the system's headless chromium: it loads with nothing from
// the network, receives updates, shows the result the tool sent with its
// three axes in sight, and the angles opentrack got and whether it is fed;
// "zero here" brings the box to the identity, says so and can be undone; a
// unit that goes shows as lost. Without WebGL the flat drawing is seen from
// the same place. Saves screenshots on the way.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  check, contextForOnly, exitOf, firstLine, launchBrowser, listenForDatagrams, printChildErrors, runTest, startChild,
  stopChildren, WAIT_MS,
} from "./browser_support.mjs";

const TOOL = process.env.TAVRIX_TOOL;
const SCREENSHOT = process.env.TAVRIX_SCREENSHOT;
const DEG = Math.PI / 180;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tavrix-page-"));

function start(args) {
  return startChild(TOOL, args, { cwd: dir });
}


// The rotation of the library's convention, Rz(azimuth) Ry(elevation) Rx(roll),
// built from the three turns.
function rotation(az, el, roll) {
  const mul = (a, b) => a.map((row) => [0, 1, 2].map((c) => row[0] * b[0][c] + row[1] * b[1][c] + row[2] * b[2][c]));
  const [ca, sa, ce, se, cr, sr] = [Math.cos(az), Math.sin(az), Math.cos(el), Math.sin(el), Math.cos(roll), Math.sin(roll)];
  const rz = [[ca, -sa, 0], [sa, ca, 0], [0, 0, 1]];
  const ry = [[ce, 0, se], [0, 1, 0], [-se, 0, ce]];
  const rx = [[1, 0, 0], [0, cr, -sr], [0, sr, cr]];
  return mul(mul(rz, ry), rx);
}

function quaternionMatrix([w, x, y, z]) {
  return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
          [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
          [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]];
}

function largestDifference(a, b) {
  let d = 0;
  for (let r = 0; r < 3; r++) for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a[r][c] - b[r][c]));
  return d;
}


// For each sensor axis, how far the drawing's colour at its arrow's head is
// from the axis's own colour (the closest of the pixels around it).
function axesOnScreen() {
  const drawn = document.querySelector("#view canvas");
  const copy = document.createElement("canvas");
  copy.width = drawn.width; copy.height = drawn.height;
  const g = copy.getContext("2d");
  g.drawImage(drawn, 0, 0);
  return window.tavrixView.axes.map((a) => {
    const want = [1, 3, 5].map((i) => parseInt(a.color.slice(i, i + 2), 16));
    let off = 255;
    for (let dx = -2; dx <= 2; dx++) for (let dy = -2; dy <= 2; dy++) {
      const p = g.getImageData(Math.round(a.x) + dx, Math.round(a.y) + dy, 1, 1).data;
      off = Math.min(off, Math.max(...[0, 1, 2].map((k) => Math.abs(p[k] - want[k]))));
    }
    return { name: a.name, off, on: a.x >= 0 && a.y >= 0 && a.x < drawn.width && a.y < drawn.height };
  });
}

async function main() {
  // A unit held still at a pose that is not the identity (no zero at start),
  // over TCP: a peer that goes is waited for, so the page can show it quiet.
  const emulator = start(["emulate", "--simulate", "still", "--loop", "--tcp-listen", "0", "--out-cal", "still.cal"]);
  const [, where] = await firstLine(emulator.stdout, /^(\S+)$/);
  const csvPath = path.join(dir, "live.csv");
  const opentrack = await listenForDatagrams();
  const live = start(["live", "still.cal", "--tcp", where, "--http", "0", "--no-zero-at-start", "--out", csvPath,
                      "--opentrack", "127.0.0.1:" + opentrack.address().port]);
  const [, url] = await firstLine(live.stderr, /live view at (\S+)/);

  const browser = await launchBrowser();
  try {
    const { context, elsewhere } = await contextForOnly(browser, url);
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.tavrixView.updates > 20, null, { timeout: WAIT_MS });
    const seen = await page.evaluate(() => JSON.parse(JSON.stringify(window.tavrixView)));
    check(elsewhere.length === 0, "the page asks nothing of the network: " + JSON.stringify(elsewhere));
    console.log("     drawn with " + seen.renderer);

    // The box shows the event's angles ...
    const ev = seen.event;
    const wanted = rotation(ev.azimuth * DEG, ev.elevation * DEG, ev.roll * DEG);
    const difference = largestDifference(quaternionMatrix(seen.quaternion), wanted);
    check(difference < 1e-6, "the box's orientation is the event's pose (" + difference.toExponential(2) + ")");
    check(Math.abs(ev.azimuth) + Math.abs(ev.elevation) + Math.abs(ev.roll) > 1, "a pose away from the identity");
    // ... and the event is the result the tool wrote for that record.
    const rows = fs.readFileSync(csvPath, "utf8").trim().split("\n").map((l) => l.split(","));
    const row = rows.find((r) => r[1] === ev.time_s.toFixed(5) && r[2] === "1");
    check(row !== undefined, "the event's record is in the CSV (time " + ev.time_s + ")");
    if (row) {
      const gap = Math.max(...[3, 4, 5].map((i, k) => Math.abs(Number(row[i]) - [ev.azimuth, ev.elevation, ev.roll][k])));
      check(gap <= 1e-6, "the event's angles are the record's result (" + gap + ")");
    }
    check(ev.rate > 100 && ev.dropped === 0, "record rate " + ev.rate + ", dropped " + ev.dropped);

    // The angles shown are opentrack's, said so, and opentrack is fed.
    await page.waitForFunction(() => window.tavrixView.event.opentrack.state === "sending", null, { timeout: WAIT_MS });
    const shown = await page.evaluate(() => JSON.parse(JSON.stringify(window.tavrixView)));
    const o = shown.event.opentrack;
    check(shown.shown.convention === "opentrack" && (await page.textContent("#n0")) === "yaw" &&
          (await page.textContent("#convention")).startsWith("as opentrack gets them"),
          "the angles are named as opentrack's: " + await page.textContent("#convention"));
    check(o.yaw === -shown.event.azimuth && o.pitch === -shown.event.elevation && o.roll === -shown.event.roll,
          "opentrack's angles are the library's negated");
    check((await page.textContent("#a0")) === (o.yaw >= 0 ? "+" : "") + o.yaw.toFixed(1) + "°",
          "the page shows opentrack's yaw: " + await page.textContent("#a0"));
    check(/^fed: \d+ poses sent to 127\.0\.0\.1:\d+$/.test(await page.textContent("#opentrack")) && opentrack.count > 0,
          "opentrack's delivery is shown: " + await page.textContent("#opentrack"));
    check(/: open \(bytes arriving\)$/.test(await page.textContent("#source")),
          "the unit's line is shown open: " + await page.textContent("#source"));
    const axes = await page.evaluate(axesOnScreen);
    check(axes.length === 3 && axes.every((a) => a.on && a.off < 48),
          "each axis's arrow head shows in its colour: " + JSON.stringify(axes));

    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT });

    // "zero here": the box comes to the identity and stays near it (the unit is still).
    const updates = seen.updates;
    await page.click("#zero");
    await page.waitForFunction((n) => window.tavrixView.zeroed && window.tavrixView.updates > n + 5, updates,
                                { timeout: WAIT_MS });
    const zeroed = await page.evaluate(() => JSON.parse(JSON.stringify(window.tavrixView)));
    const turn = 2 * Math.acos(Math.min(1, Math.abs(zeroed.quaternion[0]))) / DEG;
    check(turn < 0.05, "after zero here the box is at the identity (" + turn.toFixed(4) + " degrees off)");
    check(await page.isVisible("#zeroed") && await page.isVisible("#unzero"), "the page says it is zeroed");
    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT.replace(/\.png$/, "-zeroed.png") });

    // Undo: the box goes back to the unit's pose, and the page says it is not zeroed.
    await page.click("#unzero");
    await page.waitForFunction(() => !window.tavrixView.zeroed, null, { timeout: WAIT_MS });
    const undone = await page.evaluate(() => window.tavrixView.event);
    check(Math.abs(undone.azimuth - ev.azimuth) + Math.abs(undone.elevation - ev.elevation) < 1,
          "undo brings the pose back (azimuth " + undone.azimuth + ")");
    check(!(await page.isVisible("#zeroed")), "the zeroed note is gone");

    // The unit goes: the page says since when, not "live", and that its line is lost.
    emulator.kill("SIGTERM");
    await page.waitForFunction(() => document.getElementById("link").textContent.startsWith("no records since"), null,
                               { timeout: WAIT_MS });
    check(true, "a quiet unit shows as: " + await page.textContent("#link"));
    await page.waitForFunction(
      () => /: lost( for \d+ s)?, retrying/.test(document.getElementById("source").textContent), null, { timeout: WAIT_MS });
    check(true, "its line shows as: " + await page.textContent("#source"));
    await page.waitForFunction(
      () => /^waiting for poses: /.test(document.getElementById("opentrack").textContent), null, { timeout: WAIT_MS });
    check(true, "opentrack shows as: " + await page.textContent("#opentrack"));
    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT.replace(/\.png$/, "-lost.png") });
    await context.close();
  } finally {
    await browser.close();
  }
  live.kill("SIGINT");
  const code = await exitOf(live);
  check(code === 0, "live exits 0 on SIGINT (" + code + ")");
  opentrack.close();
  await nonFiniteResults();
}

// A calibration value that is not finite makes every result NaN: the events
// stay valid JSON (null), and the page says so instead of throwing.
async function nonFiniteResults() {
  const cal = fs.readFileSync(path.join(dir, "still.cal"));
  cal.writeFloatLE(NaN, 160);
  fs.writeFileSync(path.join(dir, "nan.cal"), cal);
  const emulator = start(["emulate", "--simulate", "still", "--loop"]);
  const [, pty] = await firstLine(emulator.stdout, /^(\S+)$/);
  const live = start(["live", "nan.cal", "--device", pty, "--http", "0"]);
  const [, url] = await firstLine(live.stderr, /live view at (\S+)/);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(url, { waitUntil: "domcontentloaded", timeout: WAIT_MS });
    await page.waitForFunction(() => window.tavrixView.updates > 20, null, { timeout: WAIT_MS });
    const seen = await page.evaluate(() => JSON.parse(JSON.stringify(window.tavrixView)));
    check(seen.event.azimuth === null, "a NaN result arrives as null");
    check((await page.textContent("#a0")) === "not finite", "the page shows it as not finite");
    check((await page.textContent("#n0")) === "azimuth" &&
          (await page.textContent("#convention")).startsWith("the library's signs") &&
          (await page.textContent("#opentrack")) === "not an output of this run",
          "without opentrack the library's angles are shown, and said so");
    check(errors.length === 0, "no script errors: " + JSON.stringify(errors.slice(0, 3)));
    await sameViewWithoutWebgl(url, await page.evaluate(() => window.tavrixView.axes));
  } finally {
    await browser.close();
  }
  live.kill("SIGTERM");
  check((await exitOf(live)) === 0, "live exits 0 on SIGTERM");
  emulator.kill("SIGTERM");
}

// Without WebGL the page draws the box flat, seen from the same place: each
// axis points the same way on the screen as in the 3D drawing (the box is at
// the identity in both, as no finite pose comes), not as in its mirror image.
async function sameViewWithoutWebgl(url, axes3d) {
  const browser = await launchBrowser(["--disable-webgl"]);
  try {
    const page = await browser.newPage();
    await page.goto(url, { waitUntil: "domcontentloaded", timeout: WAIT_MS });
    await page.waitForFunction(() => window.tavrixView.updates > 5, null, { timeout: WAIT_MS });
    const flat = await page.evaluate(() => ({ renderer: window.tavrixView.renderer, axes: window.tavrixView.axes,
                                              size: [document.querySelector("#view canvas").width,
                                                     document.querySelector("#view canvas").height] }));
    const direction = (a) => {
      const d = [a.x - flat.size[0] / 2, a.y - flat.size[1] / 2];
      return d.map((v) => v / Math.hypot(...d));
    };
    const agree = flat.axes.map((a, i) => {
      const [d, e] = [direction(a), direction(axes3d[i])];
      return d[0] * e[0] + d[1] * e[1];
    });
    check(flat.renderer === "canvas" && agree.every((c) => c > 0.9),
          "the flat drawing's axes point as the 3D drawing's (cosines " +
          agree.map((c) => c.toFixed(3)).join(", ") + ")");
  } finally {
    await browser.close();
  }
}

function cleanup() {
  stopChildren();
  fs.rmSync(dir, { recursive: true, force: true });
}
runTest(main, cleanup, 4 * WAIT_MS, printChildErrors);
