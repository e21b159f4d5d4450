// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What every page test does the same way: report checks, start the system's
// headless chromium with a page that may reach only the tool's own address,
// wait for a child's line, and end with every child stopped and one exit
// status, within a deadline.
import { chromium } from "playwright-core";
import { spawn } from "node:child_process";
import dgram from "node:dgram";
import readline from "node:readline";

export const CHROMIUM = process.env.TAVRIX_CHROMIUM || "/usr/bin/chromium";
// Every wait's bound: generous, for a loaded two-core machine.
export const WAIT_MS = 60000;

let failures = 0;

export function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures += 1;
}

// The first line a child prints on `stream` that matches `pattern`.
export function firstLine(stream, pattern, waitMs = WAIT_MS) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("timed out waiting for " + pattern)), waitMs);
    readline.createInterface({ input: stream }).on("line", (line) => {
      const m = line.match(pattern);
      if (m) { clearTimeout(timer); resolve(m); }
    });
  });
}

export function exitOf(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) resolve(child.exitCode);
    else child.on("exit", (code) => resolve(code));
  });
}

// `extraArgs`, e.g. ["--disable-webgl"] for a browser without WebGL.
export function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
           ...extraArgs],
    // playwright starts the browser with a fresh profile folder of its own.
  });
}

// A browser context whose pages reach only `url`; every other request is
// refused and listed in the returned `elsewhere`.
export async function contextForOnly(browser, url, viewport = { width: 960, height: 600 }) {
  const context = await browser.newContext({ viewport });
  context.setDefaultTimeout(WAIT_MS);
  const elsewhere = [];
  await context.route("**/*", (route) => {
    const target = route.request().url();
    if (target.startsWith(url)) return route.continue();
    elsewhere.push(target);
    return route.abort();
  });
  return { context, elsewhere };
}

// Runs `main`, then `cleanup`, and exits 0 only when every check passed and
// nothing threw, within `deadlineMs`.
export function runTest(main, cleanup = () => {}, deadlineMs = 4 * WAIT_MS, onError = () => {}) {
  const deadline = setTimeout(() => { console.log("FAIL timed out"); cleanup(); process.exit(1); }, deadlineMs);
  main().then(() => {
    clearTimeout(deadline);
    cleanup();
    process.exit(failures === 0 ? 0 : 1);
  }, (error) => {
    console.log("FAIL " + (error && error.stack ? error.stack : error));
    onError();
    clearTimeout(deadline);
    cleanup();
    process.exit(1);
  });
}

// Children started with startChild(), killed by stopChildren() at the end.
const children = [];

// Starts `command` with its standard error collected in `stderrText`.
export function startChild(command, args, options) {
  const child = spawn(command, args, { ...options, stdio: ["ignore", "pipe", "pipe"] });
  children.push(child);
  child.stderr.setEncoding("utf8");
  child.stderrText = "";
  child.stderr.on("data", (s) => { child.stderrText += s; });
  return child;
}

export function stopChildren() {
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
}

export function printChildErrors() {
  for (const child of children) if (child.stderrText) console.log(child.stderrText);
}

// A loopback UDP socket counting the datagrams opentrack would get (six doubles each).
export function listenForDatagrams() {
  const socket = dgram.createSocket("udp4");
  socket.count = 0;
  socket.on("message", (m) => { if (m.length === 48) socket.count += 1; });
  return new Promise((resolve) => socket.bind(0, "127.0.0.1", () => resolve(socket)));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until `condition` (maybe async) holds, within WAIT_MS; checks it.
export async function until(condition, what) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline && !(await condition())) await sleep(50);
  check(await condition(), what);
}
