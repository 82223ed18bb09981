// What the page tests share: the Chromium to drive and the fixture host of the editor's pages.
import { spawn } from "node:child_process";
import { accessSync, constants } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";

/** Chromium from the setting VARDEL_CHROMIUM, else the first "chromium" on PATH. */
export function findChromium() {
    if (process.env.VARDEL_CHROMIUM)
        return process.env.VARDEL_CHROMIUM;
    for (const folder of (process.env.PATH || "").split(":")) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(folder, name);
            try {
                accessSync(candidate, constants.X_OK);
                return candidate;
            } catch {}
        }
    }
    throw new Error("no chromium on PATH (or set VARDEL_CHROMIUM)");
}

export const chromiumArguments = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync"];

/** vardel_bridge_host in its fixture mode: every line it prints is kept, so that a test can wait
    for a native call ("call <name> <arguments>") made after a given point. */
export class FixtureHost {
    constructor(program, dist, fixture) {
        this.lines = [];
        this.waiters = [];
        this.process = spawn(program, ["--dist", dist, "--fixture", fixture], { stdio: ["pipe", "pipe", "inherit"] });
        createInterface({ input: this.process.stdout }).on("line", (line) => {
            this.lines.push(line);
            this.waiters = this.waiters.filter((waiter) => !waiter());
        });
        this.ended = new Promise((resolve) => this.process.on("exit", resolve));
    }

    send(command) {
        this.process.stdin.write(`${command}\n`);
    }

    /** The first line from `from` on that `match` accepts, waiting up to `timeoutMs` for it. */
    waitForLine(match, from = 0, timeoutMs = 5000) {
        return new Promise((resolve, reject) => {
            const look = () => {
                for (let at = from; at < this.lines.length; ++at)
                    if (match(this.lines[at]))
                        return resolve(this.lines[at]), true;
                return false;
            };
            if (look())
                return;
            const timer = setTimeout(() => {
                this.waiters = this.waiters.filter((waiter) => waiter !== look);
                reject(new Error(`no line matched within ${timeoutMs} ms; the last lines:\n${this.lines.slice(-15).join("\n")}`));
            }, timeoutMs);
            this.waiters.push(() => look() && (clearTimeout(timer), true));
        });
    }

    mark() {
        return this.lines.length;
    }

    /** The arguments of each call of `name` printed from `from` on. */
    calls(name, from = 0) {
        const prefix = `call ${name} `;
        return this.lines.slice(from).filter((line) => line.startsWith(prefix)).map((line) => JSON.parse(line.slice(prefix.length)));
    }

    async waitForCall(name, from = 0, accept = () => true, timeoutMs = 5000) {
        const prefix = `call ${name} `;
        const line = await this.waitForLine((l) => l.startsWith(prefix) && accept(JSON.parse(l.slice(prefix.length))), from, timeoutMs);
        return JSON.parse(line.slice(prefix.length));
    }

    async open(route, hidden = false) {
        const from = this.mark();
        this.send(`open ${route}${hidden ? " hidden" : ""}`);
        const line = await this.waitForLine((l) => l.startsWith("url ") || l.startsWith("error "), from);
        if (!line.startsWith("url "))
            throw new Error(line);
        return line.slice(4);
    }

    async natives(route) {
        const from = this.mark();
        this.send(`natives ${route}`);
        const line = await this.waitForLine((l) => l.startsWith(`natives ${route} `), from);
        return JSON.parse(line.slice(`natives ${route} `.length));
    }

    event(route, name, detail) {
        this.send(`event ${route} ${name}${detail === undefined ? "" : ` ${JSON.stringify(detail)}`}`);
    }

    stop() {
        if (this.process.exitCode !== null || this.process.signalCode !== null)
            return Promise.resolve();
        this.process.stdin.end("quit\n");
        return this.ended;
    }
}
