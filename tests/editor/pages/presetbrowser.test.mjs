// The preset-browser page's natives as the page sees them, against vardel_bridge_host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const chromiumPath = process.env.VARDEL_CHROMIUM || "/usr/bin/chromium";

/** The names as the registry lists them (src/bridge/PresetBrowserFunctions.cpp). */
function registryNames() {
    const source = readFileSync(path.join(here, "../../../src/bridge/PresetBrowserFunctions.cpp"), "utf8");
    const list = source.slice(source.indexOf("static const juce::StringArray names {"), source.indexOf("pageReadyName,"));
    return [...list.matchAll(/"([A-Za-z]+)"/g)].map((m) => m[1]).concat(["pageReady"]);
}

let host, browser;
const waiting = [];

before(async () => {
    host = spawn(process.env.VARDEL_BRIDGE_HOST, ["--dist", process.env.VARDEL_PAGE_DIST], { stdio: ["pipe", "pipe", "inherit"] });
    createInterface({ input: host.stdout }).on("line", (line) => waiting.shift()?.(line));
    browser = await chromium.launch({
        executablePath: chromiumPath,
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync"],
    });
});

after(async () => {
    await browser?.close();
    await new Promise((resolve) => { host.on("exit", resolve); host.stdin.end("quit\n"); });
});

async function openPresetBrowser() {
    const address = await new Promise((resolve, reject) => {
        waiting.push((line) => (line.startsWith("url ") ? resolve(line.slice(4)) : reject(new Error(line))));
        host.stdin.write("open-preset-browser preset-browser\n");
    });
    const page = await browser.newPage();
    await page.goto(address);
    await page.waitForFunction(() => window.fixture?.ready === true);
    return page;
}

test("the preset browser lists its 64 natives in order, and an unbound one settles", async () => {
    const page = await openPresetBrowser();
    const names = await page.evaluate(() => window.__JUCE__.initialisationData.__juce__functions);
    assert.equal(names.length, 64);
    assert.deepEqual(names, registryNames());
    assert.equal(names[0], "generateAmbience");
    assert.equal(names[62], "takeDroppedImageForPreset");
    assert.equal(names[63], "pageReady");

    assert.deepEqual(await page.evaluate(() => fixture.call("getPresets")),
                     { ok: false, error: { code: "INTERNAL_ERROR", message: "getPresets isn't available yet" } });
    assert.deepEqual(await page.evaluate(() => fixture.call("setSoundsTabBounds", 100, 50, 500, 20, 200, 400)), { ok: true, data: null });
    assert.equal(await page.evaluate(() => fixture.call("pageReady")), null);
    await page.close();
});
