// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The start page as a user without a command line meets it: `tavrix start`
// in a fresh settings folder, the system's headless chromium choosing an
// emulated unit's port, its calibration record and opentrack's address;
// tracking starts (datagrams arrive), links to the live view, recentres and
// stops; calibration starts from the page and links to its page. Relative
// paths typed there are taken from the home folder, not the program's. The
// settings are kept and the next start tracks with them at once; actions
// without the run's key are refused, and a broken settings file is named and
// kept.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  check, contextForOnly, exitOf, firstLine, launchBrowser, listenForDatagrams, printChildErrors, runTest, sleep,
  startChild, stopChildren, until, WAIT_MS,
} from "./browser_support.mjs";

const TOOL = process.env.TAVRIX_TOOL;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tavrix-start-"));
const config = path.join(dir, "config");
const settingsPath = path.join(config, "tavrix", "settings.toml");
// Where a program started from the desktop runs: not the user's home.
const binDir = path.join(dir, "bin");
fs.mkdirSync(binDir);

function start(args, cwd = dir) {
  return startChild(TOOL, args, { cwd, env: { ...process.env, HOME: dir, XDG_CONFIG_HOME: config } });
}

// The page a run serves, as the start page links to it.
async function runPage(page, what) {
  await page.waitForFunction(() => window.tavrixStart.state.run_page, null, { timeout: WAIT_MS });
  const link = await page.getAttribute("#run-page", "href");
  check(await page.isVisible("#run-page"), "the page links to " + what + ": " + link);
  return (await fetch(link)).text();
}

async function startPage() {
  const tool = start(["start", "--no-browser"], binDir);
  const [, url] = await firstLine(tool.stderr, /start page is at (\S+)/);
  return { tool, url };
}

async function post(url, action, headers, body = "{}") {
  const r = await fetch(url + action, { method: "POST", headers, body });
  return r.status;
}

async function main() {
  const emulator = start(["emulate", "--simulate", "still", "--loop", "--out-cal", "unit.cal"]);
  const [, pty] = await firstLine(emulator.stdout, /^(\/\S+)$/);
  const calibration = path.join(dir, "unit.cal");
  const csvPath = path.join(dir, "head.csv");
  const udp = await listenForDatagrams();
  const opentrack = "127.0.0.1:" + udp.address().port;

  let { tool, url } = await startPage();
  // Actions come from the page as served, with this run's key.
  const chosen = JSON.stringify({ device: pty, calibration, opentrack, out: csvPath });
  const refusals = [
    ["no key", "start", { "Content-Type": "application/json" }],
    ["a wrong key", "start", { "X-Tavrix-Key": "0".repeat(32) }],
    ["another site's page", "stop", { "X-Tavrix-Key": "0".repeat(32), "Origin": "http://example.com" }],
  ];
  for (const [what, action, headers] of refusals) {
    check((await post(url, action, headers, chosen)) === 403, "an action with " + what + " is refused");
  }
  const got = await fetch(url + "start");
  check(got.status === 405 || got.status === 404, "GET changes nothing (" + got.status + ")");
  check(!fs.existsSync(settingsPath) && udp.count === 0, "nothing was written or started by them");

  const browser = await launchBrowser();
  try {
    const { context, elsewhere } = await contextForOnly(browser, url);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(url);
    await page.waitForFunction(() => window.tavrixStart.states > 0, null, { timeout: WAIT_MS });
    check((await page.textContent("#status")) === "not tracking", "a first start waits for the user");
    await page.fill("#device", pty);
    // Relative names, as a user types them: taken from the home folder.
    await page.fill("#calibration", "unit.cal");
    await page.fill("#opentrack", opentrack);
    await page.fill("#out", "head.csv");
    await page.click("#start");
    await until(() => udp.count > 50, "datagrams arrive at opentrack's address");
    await page.waitForFunction(() => window.tavrixStart.state.tracking, null, { timeout: WAIT_MS });
    check(true, "the page says it is tracking");
    check((await runPage(page, "the live view")).includes("<html"), "the live view is served");

    await page.click("#recentre");
    await until(() => tool.stderrText.includes("recentred"), "recentre reached the live run");

    await page.click("#stop");
    await page.waitForFunction(() => !window.tavrixStart.state.tracking, null, { timeout: WAIT_MS });
    const afterStop = udp.count;
    await sleep(500);
    check(udp.count === afterStop, "no datagram after stop");
    const rows = fs.readFileSync(csvPath, "utf8").trim().split("\n");
    check(rows.length > 50, "the CSV in the home folder holds " + rows.length + " rows");
    check(!fs.existsSync(path.join(binDir, "head.csv")), "and none was written beside the program");

    // Calibration on the same port, from the same page; the old record stays.
    await page.click("#calibrate-unit");
    await page.waitForFunction(() => window.tavrixStart.state.calibrating, null, { timeout: WAIT_MS });
    const calibrationPage = await runPage(page, "the calibration page");
    check(calibrationPage.includes("write the new record"), "it is the calibration page");
    const newRecord = await page.evaluate(() => window.tavrixStart.state.new_record);
    check(newRecord === path.join(dir, "unit-new.cal"), "the new record goes beside the old one: " + newRecord);
    await page.click("#stop");
    await page.waitForFunction(() => !window.tavrixStart.state.calibrating, null, { timeout: WAIT_MS });
    check(!(await page.isVisible("#run-page")), "the link goes with the run");
    check((await page.textContent("#problem")) === "", "calibration stopped without a problem");
    check(elsewhere.length === 0, "the page asks nothing of the network: " + JSON.stringify(elsewhere));
    check(errors.length === 0, "no script errors: " + JSON.stringify(errors.slice(0, 3)));
    await context.close();

    const kept = fs.readFileSync(settingsPath, "utf8");
    check(kept.includes(`device = "${pty}"`) && kept.includes(`opentrack = "${opentrack}"`),
          "the settings file holds the choices:\n" + kept);
    tool.kill("SIGINT");
    check((await exitOf(tool)) === 0, "start exits 0 on SIGINT");

    // The next start tracks at once with what was kept, and shows it.
    ({ tool, url } = await startPage());
    const before = udp.count;
    await until(() => udp.count > before + 50, "the next start tracks with the kept settings");
    const again = await (await browser.newContext()).newPage();
    await again.goto(url);
    await again.waitForFunction(() => window.tavrixStart.states > 0, null, { timeout: WAIT_MS });
    check((await again.inputValue("#calibration")) === calibration, "the page shows the kept record");
    check((await again.textContent("#status")) === "tracking", "and that it is tracking");
    tool.kill("SIGTERM");
    check((await exitOf(tool)) === 0, "start exits 0 on SIGTERM");

    // A settings file the user broke is named with its line and never written over.
    const broken = kept + "opentrack 127.0.0.1:4242\n";
    fs.writeFileSync(settingsPath, broken);
    ({ tool, url } = await startPage());
    const brokenLine = broken.trim().split("\n").length;
    const page3 = await (await browser.newContext()).newPage();
    await page3.goto(url);
    await page3.waitForFunction(() => window.tavrixStart.states > 0, null, { timeout: WAIT_MS });
    const problem = await page3.textContent("#problem");
    check(problem.includes(settingsPath + ":" + brokenLine + ":"), "the page names the file and line: " + problem);
    check(tool.stderrText.includes(settingsPath + ":" + brokenLine + ":"), "so does the console");
    await page3.fill("#device", pty);
    await page3.fill("#calibration", calibration);
    await page3.fill("#opentrack", opentrack);
    await page3.click("#start");
    await page3.waitForFunction(() => window.tavrixStart.state.tracking, null, { timeout: WAIT_MS });
    check(fs.readFileSync(settingsPath, "utf8") === broken, "the broken file is left as it was");
    tool.kill("SIGINT");
    check((await exitOf(tool)) === 0, "start exits 0 while tracking");
  } finally {
    await browser.close();
    udp.close();
  }
  emulator.kill("SIGTERM");
}

function cleanup() {
  stopChildren();
  fs.rmSync(dir, { recursive: true, force: true });
}
runTest(main, cleanup, 4 * WAIT_MS, printChildErrors);
