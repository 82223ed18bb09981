// Calls into the program and the events it sends. The page client that the program puts
// first in the head provides window.__JUCE__; replies are bridge replies unless noted.

export interface BridgeError {
    code: string;
    message: string;
    details?: unknown;
}

export interface BridgeReply<T> {
    ok: boolean;
    data?: T | null;
    error?: BridgeError;
}

type NativeFunction = (...args: unknown[]) => Promise<unknown>;

declare global {
    interface Window {
        __JUCE__?: {
            getNativeFunction(name: string): NativeFunction;
            initialisationData: Record<string, unknown>;
        };
    }
}

const bound = new Map<string, NativeFunction>();

/** Calls a native; without the page client (a page opened outside the program) the promise never settles. */
export function callNative(name: string, ...args: unknown[]): Promise<unknown> {
    const juce = window.__JUCE__;
    if (juce === undefined)
        return new Promise(() => {});
    let fn = bound.get(name);
    if (fn === undefined) {
        fn = juce.getNativeFunction(name);
        bound.set(name, fn);
    }
    return fn(...args);
}

export function isReply<T>(value: unknown): value is BridgeReply<T> {
    return typeof value === "object" && value !== null && typeof (value as BridgeReply<T>).ok === "boolean";
}

/** A native answering a bridge reply: the reply, or a failure reply for anything else. */
export async function callReply<T>(name: string, ...args: unknown[]): Promise<BridgeReply<T>> {
    const value = await callNative(name, ...args);
    if (isReply<T>(value))
        return value;
    return { ok: false, error: { code: "INTERNAL_ERROR", message: `${name} gave no reply` } };
}

/** The parsed detail of a page event: the program sends JSON text, and no detail is null. */
export function eventDetail(event: Event): unknown {
    const detail = (event as CustomEvent).detail;
    if (typeof detail !== "string")
        return null;
    try {
        return JSON.parse(detail);
    } catch {
        return null;
    }
}

export function onPageEvent(name: string, handler: (detail: unknown) => void): void {
    window.addEventListener(name, (event) => handler(eventDetail(event)));
}
