// The page client in headless Chromium, against pages served by vardel_bridge_host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";
import { chromiumArguments, findChromium } from "./support.mjs";

const hostProgram = process.env.VARDEL_BRIDGE_HOST;
const dist = process.env.VARDEL_PAGE_DIST;
const snapshots = process.env.VARDEL_SNAPSHOT_DIR;

class BridgeHost {
    start() {
        this.process = spawn(hostProgram, ["--dist", dist], { stdio: ["pipe", "pipe", "inherit"] });
        this.waiting = [];
        createInterface({ input: this.process.stdout }).on("line", (line) => {
            const next = this.waiting.shift();
            if (next)
                next(line);
        });
        const fail = (why) => {
            this.failure = why;
            this.waiting.splice(0).forEach((next) => next(`error ${why}`));
        };
        this.process.on("error", (error) => fail(error.message));
        this.process.on("exit", (code, signal) => fail(`bridge host ended (${signal ?? code})`));
    }

    open(route) {
        if (this.failure)
            return Promise.reject(new Error(this.failure));
        return new Promise((resolve, reject) => {
            this.waiting.push((line) => (line.startsWith("url ") ? resolve(line.slice(4)) : reject(new Error(line))));
            this.process.stdin.write(`open ${route}\n`);
        });
    }

    stop() {
        if (this.process.exitCode !== null || this.process.signalCode !== null)
            return Promise.resolve();
        return new Promise((resolve) => {
            this.process.on("exit", resolve);
            this.process.stdin.end("quit\n");
        });
    }
}

const host = new BridgeHost();
let browser;

before(async () => {
    host.start();
    browser = await chromium.launch({
        executablePath: findChromium(),
        args: chromiumArguments,
    });
});

after(async () => {
    await browser?.close();
    await host.stop();
});

async function openPage(route = "preset-browser") {
    const address = await host.open(route);
    const page = await browser.newPage({ viewport: { width: 900, height: 600 } });
    const response = await page.goto(address);
    assert.equal(response.status(), 200);
    await page.waitForFunction(() => window.fixture?.ready === true);
    return { page, address };
}

function stillPending(page, expression, waitMs) {
    return page.evaluate(([code, ms]) => Promise.race([
        window[code].then(() => "settled"),
        new Promise((resolve) => setTimeout(() => resolve("pending"), ms)),
    ]), [expression, waitMs]);
}

test("the ticket opens the page once and leaves the address", async () => {
    const { page, address } = await openPage();
    assert.ok(!page.url().includes("?t="));
    assert.ok(page.url().endsWith("/preset-browser"));

    const refused = await fetch(address, { redirect: "manual" });
    assert.equal(refused.status, 403);
    await page.close();
});

test("natives answer by their completion rule", async () => {
    const { page } = await openPage();

    assert.deepEqual(await page.evaluate(() => fixture.call("echo", "hello")), { ok: true, data: "hello" });
    assert.equal(await page.evaluate(async () => (await fixture.call("acknowledge")) === undefined), true);
    assert.equal(await page.evaluate(() => fixture.call("pageReady")), null);

    const started = Date.now();
    assert.deepEqual(await page.evaluate(() => fixture.call("later", 300)), { ok: true, data: "later" });
    assert.ok(Date.now() - started >= 250);

    assert.equal(await page.evaluate(() => fixture.call("probe")), true);
    await page.close();
});

test("an unanswered call stays pending while later ones resolve, also after its channel closes", async () => {
    const { page } = await openPage();
    await page.evaluate(() => { window.neverAnswered = fixture.call("never"); });
    assert.deepEqual(await page.evaluate(() => fixture.call("echo", 1)), { ok: true, data: 1 });
    assert.equal(await stillPending(page, "neverAnswered", 300), "pending");

    await page.evaluate(() => fixture.call("closeChannel"));
    await page.waitForTimeout(500);
    await page.evaluate(() => { window.afterClose = fixture.call("echo", 2); });
    assert.equal(await stillPending(page, "neverAnswered", 500), "pending");
    assert.equal(await stillPending(page, "afterClose", 500), "pending");
    await page.close();
});

test("text with quotes and backslashes round-trips as argument and as event detail", async () => {
    const { page } = await openPage();
    const text = `it's \\ "q"`;

    assert.deepEqual(await page.evaluate((t) => fixture.call("echo", t), text), { ok: true, data: text });

    const detail = await page.evaluate(async (t) => {
        fixture.watch("quoted");
        await fixture.call("dispatch", "quoted", t);
        return (await fixture.nextEvent("quoted")).detail;
    }, text);
    assert.equal(typeof detail, "string");
    assert.equal(JSON.parse(detail), text);

    const objectDetail = await page.evaluate(async () => {
        fixture.watch("shaped");
        await fixture.call("dispatch", "shaped", { available: true, progress: "1 / 2" });
        return (await fixture.nextEvent("shaped")).detail;
    });
    assert.deepEqual(JSON.parse(objectDetail), { available: true, progress: "1 / 2" });
    await page.close();
});

test("an event without detail has null", async () => {
    const { page } = await openPage();
    const detail = await page.evaluate(async () => {
        fixture.watch("presetChanged");
        await fixture.call("dispatch", "presetChanged");
        return (await fixture.nextEvent("presetChanged")).detail;
    });
    assert.equal(detail, null);
    await page.close();
});

test("the page lists the natives in registry order, and is photographed", async () => {
    const { page } = await openPage();
    const data = await page.evaluate(() => window.__JUCE__.initialisationData);
    assert.deepEqual(data.__juce__functions,
                     ["echo", "acknowledge", "pageReady", "later", "never", "dispatch", "probe", "closeChannel"]);
    assert.deepEqual(data.__juce__platform, ["linux"]);

    await page.evaluate(async () => {
        fixture.watch("setThemeName");
        await fixture.call("echo", "hello");
        await fixture.call("acknowledge");
        await fixture.call("dispatch", "setThemeName", "classic");
        await fixture.nextEvent("setThemeName");
    });

    mkdirSync(snapshots, { recursive: true });
    await page.screenshot({ path: path.join(snapshots, "page-bridge-chromium.png") });
    await page.close();
});
