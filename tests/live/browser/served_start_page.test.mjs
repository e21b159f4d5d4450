// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A start page some other program serves (tavrix.exe under wine), driven as
// a user would in the system's headless chromium: the unit's port is one of
// those listed (or typed), tracking starts into a UDP socket this test listens on
// (datagrams arrive), recentres and stops (datagrams stop).
import {
  check, contextForOnly, launchBrowser, listenForDatagrams, runTest, sleep, until, WAIT_MS,
} from "./browser_support.mjs";

const URL_TO_LOAD = process.env.TAVRIX_PAGE_URL;
const PORT_NAME = process.env.TAVRIX_PORT_NAME;
const CALIBRATION = process.env.TAVRIX_CALIBRATION;

async function main() {
  const udp = await listenForDatagrams();
  const browser = await launchBrowser();
  try {
    const { context, elsewhere } = await contextForOnly(browser, URL_TO_LOAD);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(URL_TO_LOAD, { timeout: WAIT_MS });
    await page.waitForFunction(() => window.tavrixStart.states > 0, null, { timeout: WAIT_MS });
    const listed = await page.evaluate(() => [...document.querySelectorAll("#ports option")].map((o) => o.value));
    // Wine lists only the ports its own mount manager made, not one linked
    // into the prefix by hand: there the port is typed, as a user may.
    if (process.env.TAVRIX_PORT_UNLISTED) {
      check(listed.length > 0 && !listed.includes(PORT_NAME), "the ports the system lists are offered: " +
            JSON.stringify(listed) + "; " + PORT_NAME + " is typed");
    } else {
      check(listed.includes(PORT_NAME), PORT_NAME + " is listed: " + JSON.stringify(listed));
    }
    await page.fill("#device", PORT_NAME);
    await page.fill("#calibration", CALIBRATION);
    await page.fill("#opentrack", "127.0.0.1:" + udp.address().port);
    await page.click("#start");
    await until(() => udp.count > 50, "datagrams arrive at opentrack's address");
    await page.waitForFunction(() => window.tavrixStart.state.tracking, null, { timeout: WAIT_MS });
    check(true, "the page says it is tracking");
    const recentred = page.waitForResponse((r) => r.url().endsWith("/recentre"));
    await page.click("#recentre");
    check((await recentred).status() === 202, "recentre is taken");
    const before = udp.count;
    await until(() => udp.count > before + 20, "datagrams go on after recentring");
    await page.click("#stop");
    await page.waitForFunction(() => !window.tavrixStart.state.tracking, null, { timeout: WAIT_MS });
    const stopped = udp.count;
    await sleep(500);
    check(udp.count === stopped, "no datagram after stop (" + stopped + " in all)");
    check(elsewhere.length === 0, "the page asks nothing of the network: " + JSON.stringify(elsewhere));
    check(errors.length === 0, "no script errors: " + JSON.stringify(errors.slice(0, 3)));
    await context.close();
  } finally {
    await browser.close();
    udp.close();
  }
}

runTest(main, () => {}, 3 * WAIT_MS);
