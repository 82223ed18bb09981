import { callNative, isReply, onPageEvent } from "../common/bridge";
import { createStore, useStore } from "../common/store";

// The small page in the editor's top bar: the preset in use.
interface Info {
    name: string;
    label: string;
    thumbnailUrl: string;
}

/** undefined until the first answer; null when no preset is current. */
const info = createStore<Info | null | undefined>(undefined);

// A call made while the page is hidden never settles: only the newest call's answer counts.
let latestCall = 0;

export function requestCurrentPresetInfo(): void {
    const call = ++latestCall;
    callNative("getCurrentPresetInfo").then((reply) => {
        if (call !== latestCall || !isReply<Info>(reply) || !reply.ok)
            return;
        const data = reply.data;
        info.set(data && typeof data.name === "string"
            ? { name: data.name, label: String(data.label ?? data.name), thumbnailUrl: String(data.thumbnailUrl ?? "") }
            : null);
    });
}

export function listenForCurrentPreset(): void {
    onPageEvent("presetChanged", requestCurrentPresetInfo);
}

export function CurrentPresetPage() {
    const current = useStore(info);
    return (
        <div class="current-preset" id="current-preset">
            {current?.thumbnailUrl ? <img class="thumb" src={current.thumbnailUrl} alt="" /> : <span class="thumb empty" />}
            <div class="current-text">
                {current === undefined ? <span class="current-label muted"> </span>
                    : current === null ? <span class="current-label muted">No preset</span>
                    : <>
                        <span class="current-label" id="current-label">{current.label}</span>
                        {current.label !== current.name && <span class="current-name" id="current-name">{current.name}</span>}
                      </>}
            </div>
        </div>
    );
}
