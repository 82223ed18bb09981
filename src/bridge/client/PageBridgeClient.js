// The page side of the editor's loopback page bridge. The program serves this script to each
// page view as __bridge/client.js, with the view's configuration in place of the marker below:
// its address prefix and its native functions in registration order.
//
// Native functions become functions returning promises (window.__JUCE__.getNativeFunction);
// a call waits until the event stream is open, is posted to __bridge/call and settles when its
// completion arrives on the stream. Page events arrive on the same stream and are dispatched as
// window CustomEvents whose detail is the event's JSON text (null for an event without one).
// Probes on the stream are answered with whether window.__JUCE__ is there.
(function () {
    "use strict";

    const config = /*bridge-config*/ null;
    if (config === null || (typeof window.__JUCE__ === "object" && window.__JUCE__ !== null
                            && typeof window.__JUCE__.getNativeFunction === "function"))
        return;

    const base = config.base;
    const pageId = randomHex(8);
    const pending = new Map();
    const waiting = [];
    let nextCall = 1;
    let streamOpen = false;

    function randomHex(count) {
        const bytes = new Uint8Array(count);
        crypto.getRandomValues(bytes);
        return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    }

    function post(route, body) {
        return fetch(base + "__bridge/" + route, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(body),
            credentials: "same-origin",
            cache: "no-store",
        });
    }

    function send(call) {
        post("call", call)
            .then((response) => {
                if (response.status !== 202)
                    console.warn(`Native function '${call.name}' was refused (${response.status})`);
            })
            .catch(() => {});
    }

    function call(name, args) {
        return new Promise((resolve) => {
            // Ids are unique to this page, so that a reloaded page never takes an older one's reply.
            const id = pageId + "." + nextCall++;
            pending.set(id, resolve);
            const message = { id, name, args };
            if (streamOpen)
                send(message);
            else
                waiting.push(message);
        });
    }

    function getNativeFunction(name) {
        if (!config.functions.includes(name))
            console.warn(`Creating a binding for native function '${name}', which the program does not know`);
        return (...args) => call(name, args);
    }

    const stream = new EventSource(base + "__bridge/events");

    stream.addEventListener("open", () => {
        streamOpen = true;
        waiting.splice(0).forEach(send);
    });

    stream.addEventListener("error", () => {
        streamOpen = false;
    });

    stream.addEventListener("complete", (e) => {
        const message = JSON.parse(e.data);
        const resolve = pending.get(message.id);
        if (resolve !== undefined) {
            pending.delete(message.id);
            resolve(message.value);
        }
    });

    stream.addEventListener("event", (e) => {
        const message = JSON.parse(e.data);
        window.dispatchEvent("detail" in message ? new CustomEvent(message.name, { detail: message.detail })
                                                 : new CustomEvent(message.name));
    });

    stream.addEventListener("probe", (e) => {
        const probe = JSON.parse(e.data);
        post("probe", { seq: probe.seq, ok: typeof window.__JUCE__ === "object" }).catch(() => {});
    });

    window.__JUCE__ = {
        initialisationData: {
            __juce__functions: config.functions.slice(),
            __juce__platform: [config.platform],
        },
        getNativeFunction,
    };
})();
