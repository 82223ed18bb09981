// Module form of the page bridge (__bridge/index.js), for pages that import their native
// functions: getNativeFunction(name) returns a function whose calls return promises.
import "./client.js";

export function getNativeFunction(name) {
    return window.__JUCE__.getNativeFunction(name);
}
