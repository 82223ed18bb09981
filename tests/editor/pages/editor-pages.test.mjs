// The editor's two pages (pages/dist) in headless Chromium, against vardel_bridge_host's fixture
// mode: the natives they call, the events they follow, the keyboard, and their pictures.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { deflateSync } from "node:zlib";
import { chromium } from "playwright-core";
import { chromiumArguments, findChromium, FixtureHost } from "./support.mjs";
import { writeFixture } from "./make-fixture.mjs";

const snapshots = process.env.VARDEL_SNAPSHOT_DIR;
const appDist = process.env.VARDEL_APP_DIST;
const sizes = { presets: { width: 414, height: 537 }, sounds: { width: 1104, height: 537 }, current: { width: 275, height: 40 } };

let fixtureFolder;
let host;
let browser;

before(async () => {
    fixtureFolder = mkdtempSync(path.join(os.tmpdir(), "vardel-page-fixture-"));
    writeFixture(fixtureFolder);
    host = new FixtureHost(process.env.VARDEL_BRIDGE_HOST, appDist, fixtureFolder);
    browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArguments });
});

// A test that failed leaves no page behind to answer the next one's events.
const openPages = new Set();
afterEach(async () => {
    for (const page of openPages)
        await page.close();
    openPages.clear();
});

after(async () => {
    await browser?.close();
    await host?.stop();
    rmSync(fixtureFolder, { recursive: true, force: true });
});

// Any change of the history is recorded, and so is every warning the page client
// gives (a native the program does not register, a refused call).
function watchPage() {
    window.__historyChanges = [];
    for (const name of ["pushState", "replaceState"]) {
        const original = History.prototype[name];
        History.prototype[name] = function (...args) {
            window.__historyChanges.push(name);
            return original.apply(this, args);
        };
    }
    // The location's own properties cannot be wrapped: a hash change shows as an event, a
    // longer history or a hash left in the address.
    window.addEventListener("hashchange", () => window.__historyChanges.push("hashchange"));
    window.addEventListener("popstate", () => window.__historyChanges.push("popstate"));
    window.__historyLength = history.length;
}

async function openRoute(route, { size = sizes.presets, hidden = false } = {}) {
    const address = await host.open(route, hidden);
    const page = await browser.newPage({ viewport: size });
    openPages.add(page);
    page.warnings = [];
    page.on("console", (message) => {
        if (message.type() === "warning" || message.type() === "error")
            page.warnings.push(message.text());
    });
    page.on("pageerror", (error) => page.warnings.push(error.message));
    await page.addInitScript(watchPage);
    const response = await page.goto(address);
    assert.equal(response.status(), 200);
    return page;
}

/** Closes a page after checking that it changed no history and had nothing to warn about. */
async function closePage(page) {
    assert.deepEqual(await page.evaluate(() => [window.__historyChanges, history.length === window.__historyLength, location.hash]),
                     [[], true, ""]);
    assert.deepEqual(page.warnings, []);
    openPages.delete(page);
    await page.close();
}

async function openBrowser(size = sizes.presets) {
    const from = host.mark();
    const page = await openRoute("preset-browser", { size });
    await host.waitForCall("pageReady", from);
    await page.waitForSelector(".preset-row");
    return { page, from };
}

async function waitForText(page, selector, text) {
    await page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent?.includes(t), [selector, text]);
}

const row = (name) => `.preset-row[data-preset="${name.replace(/"/g, '\\"')}"]`;

test("the pages call only natives the program registers, and list them in its order", async () => {
    for (const route of ["preset-browser", "current-preset"]) {
        const page = await openRoute(route, { size: route === "current-preset" ? sizes.current : sizes.presets });
        const listed = await page.evaluate(() => window.__JUCE__.initialisationData.__juce__functions);
        assert.deepEqual(listed, await host.natives(route));
        await page.waitForTimeout(300);
        await closePage(page);
    }
});

test("the theme sent as pageReady arrives, before its answer, reaches the pixels", async () => {
    host.send(`onready preset-browser setThemeBackground "#3A1F5C"`);
    host.send(`onready preset-browser setThemeAccent "#33CC66"`);
    host.send(`onready preset-browser setThemeName "halloween"`);
    const { page } = await openBrowser();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "halloween");

    const shot = (await page.screenshot()).toString("base64");
    const pixels = await page.evaluate(async (png) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d", { willReadFrequently: true });
        context.drawImage(image, 0, 0);
        const at = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3));
        const tab = document.querySelector(".library-tab.active").getBoundingClientRect();
        return { background: at(Math.floor(image.width / 2), 2), underline: at(Math.round(tab.left + tab.width / 2), Math.round(tab.bottom - 1)) };
    }, shot);
    assert.deepEqual(pixels.background, [0x3a, 0x1f, 0x5c]);
    assert.deepEqual(pixels.underline, [0x33, 0xcc, 0x66]);

    // An empty accent is the theme's own.
    host.event("preset-browser", "setThemeAccent", "");
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue("--accent") === "");
    await closePage(page);
});

test("a click and Enter load the preset; favourites show after the program says they changed", async () => {
    const { page } = await openBrowser();
    let from = host.mark();
    await page.click(row("Rain's Edge"));
    assert.deepEqual(await host.waitForCall("loadPreset", from), ["Rain's Edge"]);

    from = host.mark();
    await page.fill("#search", "edge");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    assert.deepEqual(await host.waitForCall("loadPreset", from), ["Rain's Edge"]);

    await page.fill("#search", "");
    from = host.mark();
    await page.click(`${row("Rain's Edge")} .star`);
    assert.deepEqual(await host.waitForCall("setPresetFavourite", from), ["Rain's Edge", true]);
    await host.waitForCall("getFavourites", from);
    await page.waitForSelector(`${row("Rain's Edge")} .star.on`);

    // A locked preset says so.
    await page.click(row("Thunder Vault"));
    await waitForText(page, "#preset-notice", "Preset is locked");
    await closePage(page);
});

test("the search shows what searchPresets answers, then the presets of a matching subcategory, best first", async () => {
    const { page } = await openBrowser();
    await page.fill("#search", "RAIN");
    await page.waitForFunction(() => !document.querySelector(".category-row"));
    const shown = await page.$$eval(".preset-row", (rows) => rows.map((r) => r.dataset.preset));
    const answered = await page.evaluate(() => window.__JUCE__.getNativeFunction("searchPresets")("RAIN"));
    assert.ok(answered.ok);
    assert.ok(answered.data.length >= 3);
    assert.deepEqual(shown, [...answered.data.map((m) => m.presetName), "Drizzle Window"]);

    // A preset with both words comes first.
    await page.fill("#search", "rain window");
    await page.waitForFunction(() => document.querySelector(".preset-row")?.dataset.preset === "Drizzle Window");

    // Synonyms widen the search: "gust" finds the wind presets.
    await page.fill("#search", "gust");
    await page.waitForSelector(row("Coastal Wind"));

    const from = host.mark();
    await page.fill("#search", "");
    await page.waitForTimeout(1300);
    assert.ok(host.calls("logPresetSearch", from).every(([term]) => term !== ""));
    await closePage(page);
});

test("tabs, list changes and the current preset follow the program", async () => {
    const { page } = await openBrowser();
    let from = host.mark();
    await page.click("#tab-sounds");
    await page.click("#tab-presets");
    await host.waitForCall("setBrowserTab", from, ([id]) => id === "presets");
    assert.deepEqual(host.calls("setBrowserTab", from), [["sfx"], ["presets"]]);

    from = host.mark();
    host.event("preset-browser", "presetListChanged");
    await host.waitForCall("getPresets", from);
    await page.waitForTimeout(400);
    assert.equal(host.calls("getPresets", from).length, 1);

    host.event("preset-browser", "currentPresetChanged", { ok: true, data: "Rain Shelter" });
    await page.waitForSelector(`${row("Rain Shelter")}.current`);
    assert.equal(await page.$$eval(".preset-row.current", (rows) => rows.length), 1);

    // While the walkthrough dims the editor the page veils itself and takes no input.
    host.event("preset-browser", "setInteractive", false);
    await page.waitForSelector("#veil");
    from = host.mark();
    await page.mouse.click(100, 300);
    await page.keyboard.press("Tab");
    await page.waitForTimeout(300);
    assert.deepEqual(host.calls("loadPreset", from), []);
    assert.deepEqual(host.calls("toggleViewShortcut", from), []);
    host.event("preset-browser", "setInteractive", true);
    await page.waitForSelector("#veil", { state: "detached" });
    await closePage(page);
});

test("the current preset counts only the newest call's answer", async () => {
    host.send("current Heavy Rain Roof");
    const from = host.mark();
    const page = await openRoute("current-preset", { size: sizes.current, hidden: true });
    await host.waitForCall("getCurrentPresetInfo", from);
    await host.waitForCall("pageReady", from);
    await page.waitForTimeout(300);
    assert.equal(await page.$("#current-label"), null);

    const shown = host.mark();
    host.send("show current-preset");
    host.event("current-preset", "presetChanged");
    await host.waitForCall("getCurrentPresetInfo", shown);
    await waitForText(page, "#current-label", "Heavy rain");
    assert.equal(await page.textContent("#current-name"), "Heavy Rain Roof");

    host.send(`release current-preset {"name": "Stale", "label": "Stale", "thumbnailUrl": ""}`);
    await page.waitForTimeout(400);
    assert.equal(await page.textContent("#current-label"), "Heavy rain");
    await closePage(page);
});

/** A size x size RGB PNG as a data address, the form the factory catalogue gives category pictures. */
function pngDataAddress(size, pixel) {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; ++k)
            c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (bytes) => {
        let c = 0xffffffff;
        for (const b of bytes)
            c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
        const length = Buffer.alloc(4), sum = Buffer.alloc(4);
        length.writeUInt32BE(data.length);
        sum.writeUInt32BE(crc(body));
        return Buffer.concat([length, body, sum]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header.set([8, 2, 0, 0, 0], 8);
    const rows = [];
    for (let y = 0; y < size; ++y) {
        rows.push(0);
        for (let x = 0; x < size; ++x)
            rows.push(...pixel(x, y));
    }
    const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
                               chunk("IDAT", deflateSync(Buffer.from(rows))), chunk("IEND", Buffer.alloc(0))]);
    return "data:image/png;base64," + png.toString("base64");
}

test("the current preset shows its category's picture from a data address", async () => {
    const picture = pngDataAddress(32, (x, y) => [40 + x * 6, 60 + y * 4, 160]);
    for (const name of ["classic", "halloween"]) {
        const from = host.mark();
        const page = await openRoute("current-preset", { size: sizes.current, hidden: true });
        await host.waitForCall("getCurrentPresetInfo", from);
        await theme("current-preset", name);
        await page.waitForFunction((n) => document.documentElement.dataset.theme === n, name);
        host.send(`release current-preset {"name": "Rain Shelter", "label": "Rain Shelter", "thumbnailUrl": "${picture}"}`);
        await waitForText(page, "#current-label", "Rain Shelter");
        await page.waitForFunction(() => document.querySelector("#current-preset img.thumb")?.complete);
        const shown = await page.$eval("#current-preset img.thumb", (img) => ({ width: img.naturalWidth, box: img.getBoundingClientRect().width }));
        assert.equal(shown.width, 32);
        assert.ok(shown.box > 0);
        assert.equal(await page.$("#current-preset .thumb.empty"), null);
        if (snapshots) {
            mkdirSync(snapshots, { recursive: true });
            await page.screenshot({ path: path.join(snapshots, `pages-current-preset-picture-${name}.png`) });
        }
        await closePage(page);
    }
});

test("the current preset is asked again once showing the page settles its ready call", async () => {
    host.send("current Heavy Rain Roof");
    const from = host.mark();
    const page = await openRoute("current-preset", { size: sizes.current, hidden: true });
    await host.waitForCall("pageReady", from);

    // The editor shows the page and sends no event: the held question stays unanswered.
    const shown = host.mark();
    host.send("show current-preset");
    await host.waitForCall("getCurrentPresetInfo", shown);
    await waitForText(page, "#current-label", "Heavy rain");
    await closePage(page);
});

test("sounds: pages on scroll, the preview transport, drag readiness and sending", async () => {
    const { page, from: opened } = await openBrowser(sizes.sounds);
    // The first listing's answer says whether sounds can be used; the tab button's box is told.
    assert.deepEqual(await host.waitForCall("setSoundsAvailable", opened), [true]);
    const bounds = await host.waitForCall("setSoundsTabBounds", opened);
    assert.equal(bounds.length, 6);
    assert.ok(bounds[1] > 0 && bounds[4] > 0 && bounds[2] === sizes.sounds.height && bounds[5] === sizes.sounds.width);

    let from = host.mark();
    await page.click("#tab-sounds");
    await page.waitForSelector(".sound-row");
    await page.$eval("#sound-list", (list) => { list.scrollTop = list.scrollHeight; });
    await host.waitForCall("getSFXAssets", from, ([number]) => number === 2);
    await page.$eval("#sound-list", (list) => { list.scrollTop = list.scrollHeight - list.clientHeight - 40; });
    await page.waitForTimeout(400);
    assert.equal(host.calls("getSFXAssets", from).filter(([number]) => number === 2).length, 1);

    await page.$eval("#sound-list", (list) => { list.scrollTop = 0; });
    from = host.mark();
    const clicked = from;
    await page.click('.sound-row[data-sound="1"]');
    assert.deepEqual(await host.waitForCall("prepareSFXAudio", from), [1]);
    await page.waitForSelector('#waveform[data-peaks="2048"]');
    const drawn = await page.$eval("#waveform", (canvas) => {
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let painted = 0;
        for (let i = 3; i < data.length; i += 4)
            painted += data[i] > 0 ? 1 : 0;
        return painted / (canvas.width * canvas.height);
    });
    assert.ok(drawn > 0.2, `the waveform covers ${drawn} of its canvas`);

    // Hovering the waveform shows the time under the pointer and the length in the editor; a seek moves the playhead.
    from = host.mark();
    const box = await page.$eval("#waveform", (canvas) => { const r = canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
    await page.mouse.move(box[0] + box[2] / 2, box[1] + box[3] / 2);
    const [time, length] = await host.waitForCall("showWaveformInfo", from);
    assert.ok(Math.abs(time - 3.25) < 0.05 && length === 6.5, `${time} / ${length}`);
    await page.mouse.click(box[0] + box[2] / 4, box[1] + box[3] / 2);
    const [seekTo] = await host.waitForCall("sfxPreviewSeek", from);
    assert.ok(Math.abs(seekTo - 1.625) < 0.05, `${seekTo}`);
    await page.mouse.move(0, 0);
    await host.waitForCall("showWaveformInfo", from, (args) => args.length === 0);

    from = host.mark();
    await page.$eval("#waveform", (canvas) => canvas.dispatchEvent(new MouseEvent("click", { clientX: canvas.getBoundingClientRect().left, bubbles: true })));
    await host.waitForCall("sfxPreviewSeek", from);
    from = host.mark();
    await page.click("#preview-play");
    const [assetId, start, generation] = await host.waitForCall("sfxPreviewPlay", from);
    assert.deepEqual([assetId, start], [1, 0]);
    const state = (position, gen = generation) => ({ assetId: 1, generation: gen, interval: 0.05, position, playing: true });
    host.event("preset-browser", "sfxPreviewState", state(3.25));
    await page.waitForSelector('#waveform[data-position="3.250"]');
    host.event("preset-browser", "sfxPreviewState", state(1, generation + 7));
    await page.waitForTimeout(300);
    assert.equal(await page.getAttribute("#waveform", "data-position"), "3.250");
    host.event("preset-browser", "sfxPreviewEnded", { assetId: 1, generation });
    await page.waitForSelector('#waveform[data-position="0.000"]');
    assert.equal(await page.getAttribute("#preview-play", "aria-label"), "Play");

    const drag = (id) => page.$eval(`.sound-row[data-sound="${id}"]`, (element) => {
        const transfer = new DataTransfer();
        const event = new DragEvent("dragstart", { bubbles: true, cancelable: true, dataTransfer: transfer });
        element.dispatchEvent(event);
        return { refused: event.defaultPrevented, uri: transfer.getData("text/uri-list") };
    });
    const master = { refused: false, uri: "file:///tmp/Vardel%20Masters/Door%20Slam%20001.wav" };

    // The selected sound's prefetch is followed until its master is stored: its first drag goes.
    assert.deepEqual(await host.waitForCall("prefetchSFXMaster", clicked), [1, "Door Slam 001.wav"]);
    await host.waitForCall("getSFXMasterStatus", clicked, () => host.calls("getSFXMasterStatus", clicked).length === 3);
    assert.deepEqual(host.calls("getSFXMasterStatus", clicked)[0], [1, "Door Slam 001.wav", 0]);
    assert.deepEqual(await drag(1), master);

    // A sound never selected: its first drag finds the master missing and is refused, the page
    // asks until the master is ready, and the next drag goes.
    from = host.mark();
    assert.deepEqual(await drag(2), { refused: true, uri: "" });
    // (The first sound's drag reports itself too, maybe only now.)
    assert.deepEqual(await host.waitForCall("startSFXDrag", from, ([id]) => id === 2), [2, "Footsteps Gravel 002.wav", 0]);
    await page.waitForSelector('.sound-row[data-sound="2"] [data-drag="preparing"]');
    await page.waitForSelector('.sound-row[data-sound="2"] [data-drag="ready"]');
    assert.equal(host.calls("getSFXMasterStatus", from).length, 3);
    assert.deepEqual(await drag(2), master);

    from = host.mark();
    await page.click("#send-button");
    assert.deepEqual(await host.waitForCall("sendSFXToHost", from), [1, "Door Slam 001.wav", 0, "protools"]);
    await page.waitForSelector('[data-send="preparing"]');
    await page.waitForSelector('[data-send="sent"]');

    // Another host and a pitch past the limit: the program's word on the host is asked again.
    from = host.mark();
    await page.selectOption("#send-host", "resolve");
    assert.deepEqual(await host.waitForCall("setSendHost", from), ["resolve"]);
    await host.waitForCall("getSendHosts", from);
    await page.fill("#preview-pitch", "30");
    await page.press("#preview-pitch", "Enter");
    await page.waitForFunction(() => document.querySelector("#preview-pitch").value === "24");
    from = host.mark();
    await page.click("#send-button");
    assert.deepEqual(await host.waitForCall("sendSFXToHost", from), [1, "Door Slam 001.wav", 24, "resolve"]);
    await page.waitForSelector('[data-send="sent"]');
    await closePage(page);
});

test("the presets by keyboard alone", async () => {
    const { page } = await openBrowser();
    await page.keyboard.press("Control+f");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "search");
    await page.keyboard.type("rain");
    await page.waitForFunction(() => !document.querySelector(".category-row"));
    const third = await page.$$eval(".preset-row", (rows) => rows[2].dataset.preset);
    let from = host.mark();
    for (let i = 0; i < 3; ++i)
        await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    assert.deepEqual(await host.waitForCall("loadPreset", from), [third]);

    await page.keyboard.press("Escape");
    from = host.mark();
    await page.keyboard.press("Tab");
    await host.waitForCall("toggleViewShortcut", from);
    await closePage(page);
});

// A 2 x 2 PNG.
const smallPng = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DwHwyBNAOQ/s/AAAA9lgj4wGXHWwAAAABJRU5ErkJggg==";

test("the cards: a description generates on Enter, a dropped picture shows its preview", async () => {
    const { page } = await openBrowser();
    await page.click("#ambience-card .card-head");
    let from = host.mark();
    await page.fill("#ambience-description", "a quiet harbour at dawn");
    await page.keyboard.press("Enter");
    assert.deepEqual(await host.waitForCall("generateAmbience", from), ["a quiet harbour at dawn"]);
    await page.waitForSelector("#ambience-busy");
    host.event("preset-browser", "aagGenerationFinished");
    await page.waitForSelector("#ambience-busy", { state: "detached" });

    from = host.mark();
    await page.hover("#ambience-generate");
    await host.waitForCall("showAmbienceGeneratorInfo", from, ([key]) => key === "generate");

    await page.click("#image-card .card-head");
    from = host.mark();
    await page.$eval("#image-drop", (zone, png) => {
        const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], "scene.png", { type: "image/png" }));
        zone.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }, smallPng);
    assert.deepEqual(await host.waitForCall("loadDroppedImageForPreset", from), [smallPng, "scene.png"]);
    await page.waitForSelector("#image-preview");
    assert.equal(await page.getAttribute("#image-preview", "src"), `data:image/png;base64,${smallPng}`);

    // Outside the drop zone a file is refused, so the view never opens it in place of the page.
    const outside = await page.$eval("#ambience-card", (card, png) => {
        const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], "scene.png", { type: "image/png" }));
        const over = new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: transfer });
        card.dispatchEvent(over);
        const drop = new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer });
        card.dispatchEvent(drop);
        return { effect: transfer.dropEffect, dropRefused: drop.defaultPrevented };
    }, smallPng);
    assert.deepEqual(outside, { effect: "none", dropRefused: true });
    await closePage(page);
});

// Another program's file drop reaches the editor, which says where it landed: only a landing on
// the open, enabled drop zone takes the held file, and its preview then shows as a chosen one's.
test("the cards: a file dropped from another program is taken only on the drop zone", async () => {
    const { page } = await openBrowser();
    await page.click("#image-card .card-head");
    const zone = await page.locator("#image-drop").boundingBox();
    const card = await page.locator("#ambience-card").boundingBox();
    const centre = (box) => ({ x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) });
    // The takes since `from`, counted after a hover's call, which comes after any the drops made.
    let hoverOn = "#ambience-card .card-head";
    const takes = async (from) => {
        const hovered = host.mark();
        await page.hover(hoverOn);
        await host.waitForCall("showAmbienceGeneratorInfo", hovered);
        hoverOn = hoverOn === "#image-card .card-head" ? "#ambience-card .card-head" : "#image-card .card-head";
        return host.calls("takeDroppedImageForPreset", from).length;
    };

    let from = host.mark();
    host.event("preset-browser", "filesDropped", centre(card));
    host.event("preset-browser", "filesDropped", { x: "12", y: 40 });
    host.event("preset-browser", "filesDropped", centre(zone));
    await host.waitForCall("takeDroppedImageForPreset", from);
    assert.equal(await takes(from), 1);

    host.event("preset-browser", "imageForPresetTaken", { ok: true, data: { name: "scene.png", preview: `data:image/png;base64,${smallPng}` } });
    await page.waitForSelector("#image-preview");
    assert.equal(await page.getAttribute("#image-preview", "src"), `data:image/png;base64,${smallPng}`);

    // While a preset is being made the zone is disabled: a drop on it takes nothing.
    await page.click("#image-generate");
    await page.waitForSelector("#image-drop[disabled]");
    from = host.mark();
    host.event("preset-browser", "filesDropped", centre(zone));
    host.event("preset-browser", "aagGenerationFinished");
    await page.waitForSelector("#image-drop:not([disabled])");
    host.event("preset-browser", "filesDropped", centre(zone));
    await host.waitForCall("takeDroppedImageForPreset", from);
    assert.equal(await takes(from), 1);
    await closePage(page);
});

async function theme(route, name) {
    const background = name === "halloween" ? "#170E22" : "#252D37";
    host.event(route, "setThemeBackground", background);
    host.event(route, "setThemeAccent", "");
    host.event(route, "setThemeName", name);
}

test("pictures of both tabs and the current preset, in classic and halloween", async () => {
    mkdirSync(snapshots, { recursive: true });
    host.send("current Heavy Rain Roof");
    for (const name of ["classic", "halloween"]) {
        const presets = await openBrowser();
        await theme("preset-browser", name);
        await presets.page.waitForFunction((n) => document.documentElement.dataset.theme === n, name);
        host.event("preset-browser", "currentPresetChanged", { ok: true, data: "Heavy Rain Roof" });
        await presets.page.click("#ambience-card .card-head");
        await presets.page.waitForSelector(".preset-row.current");
        await presets.page.screenshot({ path: path.join(snapshots, `pages-presets-${name}.png`) });
        await closePage(presets.page);

        const sounds = await openBrowser(sizes.sounds);
        await theme("preset-browser", name);
        await sounds.page.waitForFunction((n) => document.documentElement.dataset.theme === n, name);
        await sounds.page.click("#tab-sounds");
        await sounds.page.click('.sound-row[data-sound="3"]');
        await sounds.page.waitForSelector('#waveform[data-peaks="2048"]');
        host.event("preset-browser", "sfxPreviewState", { assetId: 3, generation: 0, interval: 0.05, position: 0, playing: false });
        await sounds.page.screenshot({ path: path.join(snapshots, `pages-sounds-${name}.png`) });
        await closePage(sounds.page);

        const current = await openRoute("current-preset", { size: sizes.current });
        await theme("current-preset", name);
        await current.waitForFunction((n) => document.documentElement.dataset.theme === n, name);
        await current.waitForSelector("#current-label");
        await current.screenshot({ path: path.join(snapshots, `pages-current-preset-${name}.png`) });
        await closePage(current);
    }
});
