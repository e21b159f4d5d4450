// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The live page in the system's headless chromium: it loads with nothing from
// the network, receives updates, shows the result the tool sent, and "zero
// here" brings the box to the identity. Saves a screenshot on the way.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  check, contextForOnly, exitOf, firstLine, launchBrowser, printChildErrors, runTest, startChild, stopChildren, WAIT_MS,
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


async function main() {
  // A unit held still at a pose that is not the identity (no zero at start),
  // over TCP: a peer that goes is waited for, so the page can show it quiet.
  const emulator = start(["emulate", "--simulate", "still", "--loop", "--tcp-listen", "0", "--out-cal", "still.cal"]);
  const [, where] = await firstLine(emulator.stdout, /^(\S+)$/);
  const csvPath = path.join(dir, "live.csv");
  const live = start(["live", "still.cal", "--tcp", where, "--http", "0", "--no-zero-at-start", "--out", csvPath]);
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

    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT });

    // "zero here": the box comes to the identity and stays near it (the unit is still).
    const updates = seen.updates;
    await page.click("#zero");
    await page.waitForFunction((n) => window.tavrixView.zeroed && window.tavrixView.updates > n + 5, updates,
                                { timeout: WAIT_MS });
    const zeroed = await page.evaluate(() => JSON.parse(JSON.stringify(window.tavrixView)));
    const turn = 2 * Math.acos(Math.min(1, Math.abs(zeroed.quaternion[0]))) / DEG;
    check(turn < 0.05, "after zero here the box is at the identity (" + turn.toFixed(4) + " degrees off)");

    // The unit goes quiet: the page says since when, not "live".
    emulator.kill("SIGTERM");
    await page.waitForFunction(() => document.getElementById("link").textContent.startsWith("no records since"), null,
                               { timeout: WAIT_MS });
    check(true, "a quiet unit shows as: " + await page.textContent("#link"));
    await context.close();
  } finally {
    await browser.close();
  }
  live.kill("SIGINT");
  const code = await exitOf(live);
  check(code === 0, "live exits 0 on SIGINT (" + code + ")");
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
    check((await page.textContent("#azimuth")) === "not finite", "the page shows it as not finite");
    check(errors.length === 0, "no script errors: " + JSON.stringify(errors.slice(0, 3)));
  } finally {
    await browser.close();
  }
  live.kill("SIGTERM");
  check((await exitOf(live)) === 0, "live exits 0 on SIGTERM");
  emulator.kill("SIGTERM");
}

function cleanup() {
  stopChildren();
  fs.rmSync(dir, { recursive: true, force: true });
}
runTest(main, cleanup, 4 * WAIT_MS, printChildErrors);
