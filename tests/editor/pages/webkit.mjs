// The editor's pages in the real web view, driven by vardel_bridge_host's "window" command on
// the display that pages-webkit.test.sh started: screenshots with `import -window root`, keys
// and clicks with xdotool, timings from the pages' performance marks.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { FixtureHost } from "./support.mjs";
import { writeFixture } from "./make-fixture.mjs";

const snapshots = process.env.VARDEL_SNAPSHOT_DIR;
const sizes = { presets: [414, 537], sounds: [1104, 537], current: [275, 40] };

let fixtureFolder;
let host;

before(() => {
    fixtureFolder = mkdtempSync(path.join(os.tmpdir(), "vardel-page-fixture-"));
    writeFixture(fixtureFolder);
    host = new FixtureHost(process.env.VARDEL_BRIDGE_HOST, process.env.VARDEL_APP_DIST, fixtureFolder);
    mkdirSync(snapshots, { recursive: true });
});

after(async () => {
    host?.send("close-window");
    await host?.stop();
    rmSync(fixtureFolder, { recursive: true, force: true });
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Shows the route in a window and waits for its page to report ready (the preset browser:
    and to have laid out its tabs). */
async function showWindow(route, [width, height], measure = false) {
    const from = host.mark();
    host.send(`window ${route} ${width} ${height}${measure ? " measure" : ""}`);
    if (route !== "static-list")
        await host.waitForCall("pageReady", from, () => true, 60000);
    if (route === "preset-browser")
        await host.waitForCall("setSoundsTabBounds", from, () => true, 60000);
    return from;
}

function xdotool(...args) {
    execFileSync("xdotool", args);
}

/** Clicks at the point until the page makes the call (a page still laying out misses clicks). */
async function clickUntilCall(x, y, name, from, accept = () => true) {
    for (let attempt = 0; ; ++attempt) {
        xdotool("mousemove", String(x), String(y), "click", "1");
        try {
            return await host.waitForCall(name, from, accept, 2000);
        } catch (error) {
            if (attempt === 9)
                throw error;
        }
    }
}

function screenshot(name, [width, height]) {
    const file = path.join(snapshots, name);
    execFileSync("import", ["-window", "root", "-crop", `${width}x${height}+0+0`, "+repage", file]);
    return file;
}

function theme(route, name) {
    host.event(route, "setThemeBackground", name === "halloween" ? "#170E22" : "#252D37");
    host.event(route, "setThemeAccent", "");
    host.event(route, "setThemeName", name);
}

test("screenshots of both tabs and the current preset in classic and halloween", async () => {
    host.send("current Heavy Rain Roof");
    for (const name of ["classic", "halloween"]) {
        await showWindow("preset-browser", sizes.presets);
        theme("preset-browser", name);
        await pause(1500);
        screenshot(`pages-webkit-presets-${name}.png`, sizes.presets);

        const from = await showWindow("preset-browser", sizes.sounds);
        theme("preset-browser", name);
        await clickUntilCall(108, 20, "setBrowserTab", from, ([id]) => id === "sfx");
        await clickUntilCall(300, 93, "prepareSFXAudio", from);
        await pause(1200);
        screenshot(`pages-webkit-sounds-${name}.png`, sizes.sounds);

        await showWindow("current-preset", sizes.current);
        theme("current-preset", name);
        await pause(1200);
        screenshot(`pages-webkit-current-preset-${name}.png`, sizes.current);
    }
    host.send("close-window");
});

test("a click, then keys alone, load a preset", async () => {
    const from = await showWindow("preset-browser", sizes.presets);
    await pause(500);
    xdotool("mousemove", "280", "20", "click", "1");
    await pause(300);
    xdotool("type", "--delay", "60", "rain");
    // The list filters after the last key; a loaded machine takes longer.
    await pause(1500);
    for (let i = 0; i < 3; ++i)
        xdotool("key", "Down");
    xdotool("key", "Return");
    assert.deepEqual(await host.waitForCall("loadPreset", from, () => true, 10000), ["Rain Shelter"]);
    host.send("close-window");
});

function percentile(values, p) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

test("timings of the presets page beside a static list, five runs each", async () => {
    const figures = {};
    for (const route of ["preset-browser", "static-list"]) {
        const runs = [];
        for (let run = 0; run < 5; ++run) {
            const from = host.mark();
            await showWindow(route, sizes.presets, true);
            const line = await host.waitForLine((l) => l.startsWith(`marks ${route} `), from, 60000);
            runs.push(JSON.parse(line.slice(`marks ${route} `.length)));
            host.send("close-window");
            await pause(300);
        }
        const keystrokes = runs.flatMap((r) => r.keystrokes);
        figures[route] = {
            interactiveMs: runs.map((r) => Math.round(r.interactive)),
            responseEndMs: runs.map((r) => (r.responseEnd === null ? null : Math.round(r.responseEnd))),
            scriptStartMs: runs.map((r) => (r.scriptStart === undefined || r.scriptStart === null ? null : Math.round(r.scriptStart))),
            dataInMs: runs.map((r) => (r.dataIn === null ? null : Math.round(r.dataIn))),
            firstRenderMs: runs.map((r) => (r.firstRender === null ? null : Math.round(r.firstRender))),
            keystrokeMedianMs: percentile(keystrokes, 50),
            keystrokeP95Ms: percentile(keystrokes, 95),
            keystrokeMaxMs: Math.max(...keystrokes),
            keystrokesMs: runs.map((r) => r.keystrokes.map(Math.round)),
        };
        assert.ok(runs.every((r) => r.keystrokes.length === "quiet harbour".length));
        const { keystrokesMs, ...summary } = figures[route];
        console.log(`# ${route}: ${JSON.stringify(summary)}`);
    }
    writeFileSync(path.join(snapshots, "pages-webkit-timings.json"), JSON.stringify(figures, null, 2));
});
