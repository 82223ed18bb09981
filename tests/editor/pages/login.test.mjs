// The sign-in page (the "login" route of pages/dist) in headless Chromium against
// vardel_bridge_host's fixture mode, whose sign-in natives answer what each test scripts: the
// calls the page makes, one screen per event of the sign-in window, and the browser sign-in
// button only where the program offers it.
import { after, afterEach, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { chromiumArguments, findChromium, FixtureHost } from "./support.mjs";
import { writeFixture } from "./make-fixture.mjs";

const snapshots = process.env.VARDEL_SNAPSHOT_DIR;
const size = { width: 800, height: 600 };

let fixtureFolder;
let host;
let browser;
const openPages = new Set();

before(async () => {
    fixtureFolder = mkdtempSync(path.join(os.tmpdir(), "vardel-login-fixture-"));
    writeFixture(fixtureFolder);
    host = new FixtureHost(process.env.VARDEL_BRIDGE_HOST, process.env.VARDEL_APP_DIST, fixtureFolder);
    browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArguments });
});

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

function script(replies) {
    for (const [name, reply] of Object.entries(replies))
        host.send(`login-reply ${name} ${JSON.stringify(reply)}`);
}

async function openLogin(replies = {}) {
    script({ getSSOButtonsVisibility: [true], getVersionString: ["3.2.1"], getUserEmail: [""], getShouldShowMarketingConsent: [false], ...replies });
    const from = host.mark();
    const address = await host.open("login");
    const page = await browser.newPage({ viewport: size });
    openPages.add(page);
    page.errors = [];
    page.on("pageerror", (error) => page.errors.push(error.message));
    assert.equal((await page.goto(address)).status(), 200);
    await host.waitForCall("getSSOButtonsVisibility", from);
    await page.waitForSelector("#login[data-screen='signin']");
    return { page, from };
}

const screen = (page) => page.evaluate(() => document.querySelector("#login").dataset.screen);

test("the page lists the sign-in window's natives and asks only those", async () => {
    const { page, from } = await openLogin();
    const listed = await page.evaluate(() => window.__JUCE__.initialisationData.__juce__functions);
    assert.deepEqual(listed, await host.natives("login"));
    for (const name of ["getSSOButtonsVisibility", "getVersionString", "getUserEmail"])
        assert.equal(host.calls(name, from).length, 1, name);
    assert.deepEqual(page.errors, []);
});

test("the browser sign-in button shows only on [true]", async () => {
    let { page } = await openLogin({ getSSOButtonsVisibility: [true] });
    await page.waitForSelector("#sso");
    ({ page } = await openLogin({ getSSOButtonsVisibility: [false] }));
    await page.waitForTimeout(300);
    assert.equal(await page.$("#sso"), null);
});

test("a password sign-in sends both fields and shows the refusal's detail", async () => {
    const { page, from } = await openLogin({ loginWithEmail: [false, 401, "No active account found", "auth_failed"] });
    await page.fill("input[name=email]", "ann@example.com");
    await page.fill("input[name=password]", "s3cret");
    await page.click("button[type=submit]");
    await page.waitForSelector(".login-notice.error");
    assert.deepEqual(host.calls("loginWithEmail", from), [["ann@example.com", "s3cret"]]);
    assert.equal(await page.textContent(".login-notice"), "No active account found");
    assert.equal(await page.inputValue("input[name=password]"), "");
});

test("one screen per event of the sign-in window", async () => {
    const { page, from } = await openLogin({ requestMagicLink: [true, "Check your inbox"], getShouldShowMarketingConsent: [true] });
    await page.fill("input[name=email]", "ann@example.com");
    await page.click("#magic-link");
    await host.waitForCall("requestMagicLink", from);   // the call reaches the host after the click returns
    assert.equal(host.calls("requestMagicLink", from).length, 1);

    host.event("login", "magicLinkSuccess", "Check your inbox");
    await page.waitForSelector("#link-sent");
    assert.equal(await page.textContent(".login-notice"), "Check your inbox");

    host.event("login", "magicLinkError", "Too many requests");
    await page.waitForFunction(() => document.querySelector(".login-notice.error")?.textContent === "Too many requests");

    host.event("login", "signInStarted");
    await page.waitForSelector("#waiting");

    host.event("login", "notification", "That link has expired.");
    await page.waitForSelector("#login[data-screen='signin']");
    assert.equal(await page.textContent(".login-notice.error"), "That link has expired.");

    host.event("login", "loginSuccess");
    await page.waitForSelector("#consent");
    assert.equal(await screen(page), "consent");
    assert.equal(await page.$(".login-notice"), null);
    if (snapshots !== undefined) {
        mkdirSync(snapshots, { recursive: true });
        await page.screenshot({ path: path.join(snapshots, "login-page-consent.png") });
    }

    script({ saveMarketingPreference: [true], marketingConsentComplete: [true] });
    const beforeConsent = host.mark();
    await page.click("#consent .login-primary");
    await host.waitForCall("marketingConsentComplete", beforeConsent);
    assert.deepEqual(host.calls("saveMarketingPreference", beforeConsent), [[true]]);

    host.event("login", "closeModals");
    await page.waitForSelector("#login[data-screen='signin']");
    assert.deepEqual(page.errors, []);
});

test("the sign-in screen's picture", async () => {
    const { page } = await openLogin();
    await page.waitForSelector("#sso");
    await page.waitForFunction(() => document.querySelector(".login-footer")?.textContent?.includes("3.2.1"));
    if (snapshots !== undefined) {
        mkdirSync(snapshots, { recursive: true });
        await page.screenshot({ path: path.join(snapshots, "login-page-signin.png") });
    }
    const box = await page.$eval(".login-card", (card) => card.getBoundingClientRect().toJSON());
    assert.ok(box.width > 200 && box.height > 200, JSON.stringify(box));
});
