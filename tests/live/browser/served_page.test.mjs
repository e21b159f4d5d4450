// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A live page some other program serves (the Windows tool under wine), seen
// from the system's headless chromium: it loads with nothing from the
// network, draws with the three.js built into the program, and receives
// updates whose angles are finite and drawn as sent. Prints the last event
// it saw as JSON on a line of its own, for the caller to compare.
import { check, contextForOnly, launchBrowser, runTest, WAIT_MS } from "./browser_support.mjs";

const URL_TO_LOAD = process.env.TAVRIX_PAGE_URL;

async function main() {
  const browser = await launchBrowser();
  try {
    const { context, elsewhere } = await contextForOnly(browser, URL_TO_LOAD, { width: 800, height: 500 });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(URL_TO_LOAD, { timeout: WAIT_MS });
    await page.waitForFunction(() => window.tavrixView.updates > 20, null, { timeout: WAIT_MS });
    const seen = await page.evaluate(() => JSON.parse(JSON.stringify(window.tavrixView)));
    check(elsewhere.length === 0, "the page asks nothing of the network: " + JSON.stringify(elsewhere));
    check(seen.renderer === "three.js", "drawn with the built-in three.js (" + seen.renderer + ")");
    check(seen.updates > 20, seen.updates + " updates received");
    const ev = seen.event;
    check([ev.azimuth, ev.elevation, ev.roll].every(Number.isFinite), "the angles are finite");
    check(errors.length === 0, "no script errors: " + JSON.stringify(errors.slice(0, 3)));
    console.log("event " + JSON.stringify(ev));
    await context.close();
  } finally {
    await browser.close();
  }
}

runTest(main, () => {}, 2 * WAIT_MS);
