// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The calibration page in the system's headless chromium: it loads with
// nothing from the network, refuses to offer a record while the field has
// been seen in too few directions, shows the sphere filling and the fit
// improving as the dance arrives, and its button writes the same record the
// recorded calibration writes, to the --out path and nowhere else. The map
// of the sphere shows the directions still missing, the still poses are
// counted against those needed and the change from CAL is shown; "start
// again" throws the readings away. Requests naming another host, and a write
// or restart without the page's key, are refused. The unit's line is shown
// apart from the page's connection: a unit that goes shows as lost. Saves a
// screenshot on the way.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { check, contextForOnly, exitOf, firstLine, launchBrowser, runTest, WAIT_MS } from "./browser_support.mjs";

const TOOL = process.env.TAVRIX_TOOL;
const SCREENSHOT = process.env.TAVRIX_SCREENSHOT;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tavrix-calibrate-page-"));
const children = [];
function tool(args) {
  const done = spawnSync(TOOL, args, { cwd: dir, encoding: "utf8" });
  if (done.status !== 0) throw new Error(args.join(" ") + " failed: " + done.stderr);
  return done;
}

// A raw HTTP request with headers of our choosing (a browser sets Host itself).
function request(url, method, headers) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => { res.resume(); resolve(res.statusCode); });
    req.on("error", reject);
    req.end();
  });
}

async function main() {
  tool(["simulate", "--profile", "dance", "--seconds", "180", "--mag-distortion", "1", "--out", "dance"]);
  tool(["calibrate", "dance.raw", "dance.cal", "--out", "recorded.cal"]);
  const raw = fs.readFileSync(path.join(dir, "dance.raw"));
  const before = new Set(fs.readdirSync(dir));

  const calibrate = spawn(TOOL, ["calibrate", "--input", "-", "dance.cal", "--http", "0", "--out", "page.cal"],
                          { cwd: dir, stdio: ["pipe", "pipe", "pipe"] });
  children.push(calibrate);
  calibrate.stdout.resume();
  const [, url] = await firstLine(calibrate.stderr, /calibration page at (\S+)/);
  // The first ten seconds: held still, then the tumble's start.
  calibrate.stdin.write(raw.subarray(0, 20 * 160 * 10));

  const browser = await launchBrowser();
  try {
    const { context, elsewhere } = await contextForOnly(browser, url);
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.tavrixCalibrate.last && window.tavrixCalibrate.last.samples >= 1600, null,
                               { timeout: WAIT_MS });
    const early = await page.evaluate(() => window.tavrixCalibrate.last);
    check(!early.usable && early.refusal.length > 0, "too little motion: no record offered (" + early.refusal + ")");
    check(await page.isDisabled("#write"), "the write button is disabled");
    const earlyGaps = await page.locator("#gaps rect.gap").count();
    check(earlyGaps === [...early.cells].filter((c) => c === "0").length && earlyGaps > 200,
          "the map shows the " + earlyGaps + " cells still missing");

    // The rest of the dance: the sphere fills and the fit settles.
    calibrate.stdin.write(raw.subarray(20 * 160 * 10));
    await page.waitForFunction(() => window.tavrixCalibrate.last.samples === 28800 &&
                                     window.tavrixCalibrate.last.verdict === "good", null, { timeout: WAIT_MS });
    const done = await page.evaluate(() => window.tavrixCalibrate.last);
    check(done.coverage > early.coverage && done.coverage >= 0.7, "coverage grew to " + done.coverage);
    check(done.points.length / 3 > 500, "the sphere shows " + done.points.length / 3 + " directions");
    check(Math.abs(done.dip - 60) < 0.5 && done.residual < 0.01, "dip " + done.dip + ", residual " + done.residual);
    check(await page.textContent("#verdict") === "good", "the page shows the verdict");
    const gaps = await page.locator("#gaps rect.gap").count();
    check(gaps < earlyGaps / 2 && gaps === [...done.cells].filter((c) => c === "0").length,
          "the map's gaps shrank from " + earlyGaps + " to " + gaps);
    check(done.still_poses >= done.still_poses_needed && await page.textContent("#poses-needed") === "9",
          "still poses " + done.still_poses + " of " + done.still_poses_needed + " needed");
    check(/^change from CAL: magnetometer offset \d/.test(await page.textContent("#change")),
          "the change from CAL is shown: " + await page.textContent("#change"));
    check(elsewhere.length === 0, "the page asks nothing of the network: " + JSON.stringify(elsewhere));
    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT, fullPage: true });

    const port = new URL(url).port;
    check(await request(url + "state", "GET", { Host: "attacker.example:" + port }) === 403,
          "a request naming another host is refused");
    check(await request(url + "write", "POST", { "Content-Length": "0" }) === 403,
          "a write without the page's key is refused");
    check(await request(url + "restart", "POST", { "Content-Length": "0" }) === 403,
          "a restart without the page's key is refused");
    check(!fs.existsSync(path.join(dir, "page.cal")), "nothing written before the button");

    await page.click("#write");
    await page.waitForFunction(() => /^wrote /.test(window.tavrixCalibrate.last.written), null, { timeout: WAIT_MS });
    const written = fs.readFileSync(path.join(dir, "page.cal"));
    check(written.length === 336, "the record has 336 bytes");
    check(written.equals(fs.readFileSync(path.join(dir, "recorded.cal"))),
          "the page's record is the one calibrating the recording gives");
    const after = fs.readdirSync(dir).filter((name) => !before.has(name));
    check(after.length === 1 && after[0] === "page.cal", "nothing written elsewhere: " + JSON.stringify(after));

    await page.click("#restart");
    await page.waitForFunction(() => window.tavrixCalibrate.last.samples === 0, null, { timeout: WAIT_MS });
    const fresh = await page.evaluate(() => window.tavrixCalibrate.last);
    check(!fresh.usable && fresh.still_poses === 0 && !/1/.test(fresh.cells) && fresh.written === "",
          "start again: no readings, no poses, every cell missing");
    check(await page.locator("#gaps rect.gap").count() === fresh.cells.length && await page.isDisabled("#write"),
          "the map is empty again and nothing is offered");
    await context.close();
  } finally {
    await browser.close();
  }
  calibrate.stdin.end();
  const code = await exitOf(calibrate);
  check(code === 0, "calibrate exits 0 at the end of its input (" + code + ")");
  await aUnitThatGoes();
}

// An emulated unit over TCP that goes away while the page is open: the page
// says its line is lost and retried, where it used to say "connected" over a
// count that had stopped.
async function aUnitThatGoes() {
  const emulator = spawn(TOOL, ["emulate", "--simulate", "still", "--loop", "--tcp-listen", "0"],
                         { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
  children.push(emulator);
  emulator.stderr.resume();
  const [, where] = await firstLine(emulator.stdout, /^(\S+)$/);
  const calibrate = spawn(TOOL, ["calibrate", "--tcp", where, "dance.cal", "--http", "0", "--out", "tcp.cal"],
                          { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
  children.push(calibrate);
  calibrate.stdout.resume();
  const [, url] = await firstLine(calibrate.stderr, /calibration page at (\S+)/);
  const browser = await launchBrowser();
  try {
    const { context } = await contextForOnly(browser, url);
    const page = await context.newPage();
    await page.goto(url);
    const lineIs = (pattern) => page.waitForFunction(
      (p) => new RegExp(p).test(document.getElementById("source").textContent), pattern, { timeout: WAIT_MS });
    await lineIs("^127\\.0\\.0\\.1:\\d+: open \\(bytes arriving\\)$");
    check(true, "the unit's line shows as: " + await page.textContent("#source"));
    emulator.kill("SIGTERM");
    await lineIs(": lost( for \\d+ s)?, retrying");
    const samples = await page.evaluate(() => window.tavrixCalibrate.last.samples);
    check(/trying again every second/.test(await page.textContent("#source")) &&
          (await page.getAttribute("#source", "class")) === "off",
          "a unit that went shows as: " + await page.textContent("#source") + " (" + samples + " records)");
    if (SCREENSHOT) await page.screenshot({ path: SCREENSHOT.replace(/\.png$/, "-lost.png"), fullPage: true });
    await context.close();
  } finally {
    await browser.close();
  }
  calibrate.kill("SIGINT");
  check(await exitOf(calibrate) === 0, "calibrate exits 0 on SIGINT");
}

function cleanup() {
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
  fs.rmSync(dir, { recursive: true, force: true });
}
runTest(main, cleanup);
