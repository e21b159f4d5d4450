// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A page of another origin, open in the user's own browser (the system's
// headless chromium), tries the tool's actions: "zero here" and its undo on
// the live view and "write" on the calibration page, plainly, as a form, and with a whole
// request hidden in a body the server refuses (even with the run's key in the
// hidden request, as if the attacker had learned it). Nothing changes; the
// tool's own page still can.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { check, exitOf, firstLine, launchBrowser, runTest, WAIT_MS } from "./browser_support.mjs";

const TOOL = process.env.TAVRIX_TOOL;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tavrix-foreign-page-"));
const children = [];
let foreignServer = null;

function start(args, stdin = "ignore") {
  const child = spawn(TOOL, args, { cwd: dir, stdio: [stdin, "pipe", "pipe"] });
  children.push(child);
  return child;
}

function tool(args) {
  const done = spawnSync(TOOL, args, { cwd: dir, encoding: "utf8" });
  if (done.status !== 0) throw new Error(args.join(" ") + " failed: " + done.stderr);
}

function request(url, method = "GET", headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (s) => { body += s; });
      res.on("end", () => resolve({ status: res.statusCode, body }));
    });
    req.on("error", reject);
    req.end();
  });
}

async function keyOf(url) {
  return (await request(url)).body.match(/name="tavrix-key" content="([0-9a-f]+)"/)[1];
}

// The attacker's page: every way a page elsewhere has to send the action.
function attackPage(target, action, key) {
  const host = new URL(target).host;
  const hidden = `POST /${action} HTTP/1.1\r\nHost: ${host}\r\nX-Tavrix-Key: ${key}\r\nContent-Length: 0\r\n\r\n`;
  return `<!doctype html><html><body>
<form id="form" method="POST" action="${target}${action}" target="sink"><input name="a" value="1"></form>
<iframe name="sink"></iframe>
<script>
const target = ${JSON.stringify(target)}, action = ${JSON.stringify(action)}, hidden = ${JSON.stringify(hidden)};
window.results = [];
async function attempt(what, run) {
  try { await run(); window.results.push(what + ": sent"); } catch (e) { window.results.push(what + ": " + e); }
}
(async () => {
  await attempt("plain", () => fetch(target + action, { method: "POST", mode: "no-cors" }));
  await attempt("guessed key", () => fetch(target + action, { method: "POST", headers: { "X-Tavrix-Key": "0".repeat(32) } }));
  // A body declared larger than the server takes (413), then one it refuses for its origin (403).
  await attempt("hidden after 413", () => fetch(target + action, { method: "POST", mode: "no-cors",
    headers: { "Content-Type": "text/plain" }, body: hidden + "y".repeat(1084) }));
  await attempt("hidden after 403", () => fetch(target + action, { method: "POST", mode: "no-cors",
    headers: { "Content-Type": "text/plain" }, body: hidden }));
  await attempt("read the page for its key", async () => { await (await fetch(target)).text(); });
  document.getElementById("form").submit();
  await new Promise((r) => setTimeout(r, 1500));
  window.done = true;
})();
</script></body></html>`;
}

async function attackFrom(browser, target, action, key) {
  foreignServer = http.createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(attackPage(target, action, key));
  });
  await new Promise((resolve) => foreignServer.listen(0, "127.0.0.1", resolve));
  const foreign = `http://127.0.0.1:${foreignServer.address().port}/`;
  const context = await browser.newContext();
  context.setDefaultTimeout(WAIT_MS);
  const page = await context.newPage();
  await page.goto(foreign);
  await page.waitForFunction(() => window.done === true, null, { timeout: WAIT_MS });
  const results = await page.evaluate(() => window.results);
  check(results.some((r) => r.startsWith("read the page for its key: TypeError")),
        "the foreign page cannot read the tool's page: " + JSON.stringify(results));
  await context.close();
  foreignServer.close();
}

async function main() {
  const browser = await launchBrowser();
  try {
    // The live view: a unit held still, not zeroed at start.
    const emulator = start(["emulate", "--simulate", "still", "--loop", "--tcp-listen", "0", "--out-cal", "still.cal"]);
    const [, where] = await firstLine(emulator.stdout, /^(\S+)$/);
    const live = start(["live", "still.cal", "--tcp", where, "--http", "0", "--no-zero-at-start"]);
    live.stdout.resume();
    const [, liveUrl] = await firstLine(live.stderr, /live view at (\S+)/);
    const liveKey = await keyOf(liveUrl);
    await attackFrom(browser, liveUrl, "zero", liveKey);
    await new Promise((r) => setTimeout(r, 500));
    check(JSON.parse((await request(liveUrl + "state")).body).zeroed === false, "the live view was not zeroed");
    const own = await request(liveUrl + "zero", "POST", { "X-Tavrix-Key": liveKey, "Content-Length": "0" });
    check(own.status === 204, "the page's own request is taken (" + own.status + ")");
    // Its undo, once the view is zeroed: a page elsewhere cannot take the zero away either.
    const zeroed = async () => JSON.parse((await request(liveUrl + "state")).body).zeroed === true;
    const zeroDeadline = Date.now() + WAIT_MS;
    while (!(await zeroed()) && Date.now() < zeroDeadline) await new Promise((r) => setTimeout(r, 100));
    await attackFrom(browser, liveUrl, "unzero", liveKey);
    await new Promise((r) => setTimeout(r, 500));
    check(await zeroed(), "the live view is still zeroed");
    const undo = await request(liveUrl + "unzero", "POST", { "X-Tavrix-Key": liveKey, "Content-Length": "0" });
    check(undo.status === 204, "the page's own undo is taken (" + undo.status + ")");
    live.kill("SIGTERM");
    check(await exitOf(live) === 0, "live exits 0");
    emulator.kill("SIGTERM");

    // The calibration page, with a whole dance read so that a record could be written.
    tool(["simulate", "--profile", "dance", "--seconds", "180", "--mag-distortion", "1", "--out", "dance"]);
    const calibrate = start(["calibrate", "--input", "-", "dance.cal", "--http", "0", "--out", "new.cal"], "pipe");
    calibrate.stdout.resume();
    const [, calUrl] = await firstLine(calibrate.stderr, /calibration page at (\S+)/);
    calibrate.stdin.write(fs.readFileSync(path.join(dir, "dance.raw")));
    const usable = async () => JSON.parse((await request(calUrl + "state")).body).usable === true;
    const deadline = Date.now() + WAIT_MS;
    while (!(await usable()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
    check(await usable(), "a record could be written");
    const calKey = await keyOf(calUrl);
    await attackFrom(browser, calUrl, "write", calKey);
    await new Promise((r) => setTimeout(r, 1000));
    check(!fs.existsSync(path.join(dir, "new.cal")), "nothing was written");
    const write = await request(calUrl + "write", "POST", { "X-Tavrix-Key": calKey, "Content-Length": "0" });
    check(write.status === 202, "the page's own write is taken (" + write.status + ")");
    const written = Date.now() + WAIT_MS;
    while (!fs.existsSync(path.join(dir, "new.cal")) && Date.now() < written) await new Promise((r) => setTimeout(r, 100));
    check(fs.existsSync(path.join(dir, "new.cal")), "then the record is written");
    calibrate.stdin.end();
    check(await exitOf(calibrate) === 0, "calibrate exits 0");
  } finally {
    await browser.close();
  }
}

function cleanup() {
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
  if (foreignServer) foreignServer.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
runTest(main, cleanup);
