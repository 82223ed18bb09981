// A page of the bridge's browser tests: it lets the test call natives through the page
// client and records the events it is asked to watch, showing both on the page.
import { getNativeFunction } from "./__bridge/index.js";

const log = document.getElementById("log");

function show(text, kind) {
    const item = document.createElement("li");
    item.textContent = text;
    if (kind)
        item.className = kind;
    log.appendChild(item);
}

const events = [];

window.fixture = {
    call(name, ...args) {
        return getNativeFunction(name)(...args).then((value) => {
            show(`${name}(${args.map((a) => JSON.stringify(a)).join(", ")}) → ${value === undefined ? "undefined" : JSON.stringify(value)}`);
            return value;
        });
    },

    watch(name) {
        window.addEventListener(name, (e) => {
            events.push({ name, detail: e.detail });
            show(`event ${name}: ${e.detail === null ? "null" : e.detail}`, "event");
        });
    },

    nextEvent(name, timeoutMs = 5000) {
        return new Promise((resolve, reject) => {
            const started = Date.now();
            const look = () => {
                const at = events.findIndex((e) => e.name === name);
                if (at >= 0)
                    resolve(events.splice(at, 1)[0]);
                else if (Date.now() - started > timeoutMs)
                    reject(new Error(`no event ${name}`));
                else
                    setTimeout(look, 10);
            };
            look();
        });
    },

    ready: true,
};

document.getElementById("functions").textContent =
    "Natives: " + window.__JUCE__.initialisationData.__juce__functions.join(", ");
