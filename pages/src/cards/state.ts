import { callNative, callReply, isReply, onPageEvent } from "../common/bridge";
import { createStore } from "../common/store";

export interface CardsState {
    ambienceOpen: boolean;
    imageOpen: boolean;
    available: boolean;
    progress: string;
    /** A generation (from a description or a picture) is running. */
    busy: boolean;
    image: { name: string; preview: string } | null;
    imageMessage: string;
    maxBytes: number;
    tooLargeMessage: string;
}

export const cards = createStore<CardsState>({
    ambienceOpen: false, imageOpen: false, available: true, progress: "", busy: false,
    image: null, imageMessage: "", maxBytes: 5000000, tooLargeMessage: "Choose an image under 5 MB",
});

function update(change: Partial<CardsState>): void {
    cards.set((previous) => ({ ...previous, ...change }));
}

/** Hovering shows the element's help text in the editor; leaving clears it. */
export function showInfo(key: string): void {
    callNative("showAmbienceGeneratorInfo", key);
}

export function generateAmbience(text: string): void {
    const description = text.trim();
    if (description === "" || cards.get().busy || !cards.get().available)
        return;
    update({ busy: true });
    callNative("generateAmbience", description);
}

export function cancelGeneration(): void {
    callNative("cancelAmbienceGeneration");
}

export function toggleAmbience(): void {
    update({ ambienceOpen: !cards.get().ambienceOpen });
}

export function toggleImage(): void {
    update({ imageOpen: !cards.get().imageOpen });
}

export function chooseImage(): void {
    callNative("openImageForPreset");
}

function toBase64(bytes: Uint8Array): string {
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000)
        text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(text);
}

export async function dropImage(file: File): Promise<void> {
    const { maxBytes, tooLargeMessage } = cards.get();
    if (file.size > maxBytes) {
        update({ imageMessage: tooLargeMessage });
        return;
    }
    update({ imageMessage: "" });
    const bytes = new Uint8Array(await file.arrayBuffer());
    callNative("loadDroppedImageForPreset", toBase64(bytes), file.name);
}

export function createFromImage(): void {
    if (cards.get().image === null || cards.get().busy || !cards.get().available)
        return;
    update({ busy: true });
    callNative("createPresetFromImage");
}

export function openLibrarySettings(): void {
    callNative("openLibrarySettings");
}

/** A file that another program dropped on the page reaches the editor, not the page (a window
    manager's drag source sends its drops to the program's window): the editor holds it and
    says where it landed. Landing on the image drop zone, it is taken as a chosen one is. */
export function takeDroppedFilesAt(x: number, y: number): boolean {
    const zone = document.elementFromPoint(x, y)?.closest("#image-drop");
    const { available, busy } = cards.get();
    if (!(zone instanceof HTMLButtonElement) || zone.disabled || !available || busy)
        return false;
    update({ imageMessage: "" });
    callNative("takeDroppedImageForPreset");
    return true;
}

export function listenForCards(): void {
    onPageEvent("filesDropped", (detail) => {
        if (typeof detail === "object" && detail !== null) {
            const { x, y } = detail as { x?: unknown; y?: unknown };
            if (typeof x === "number" && typeof y === "number")
                takeDroppedFilesAt(x, y);
        }
    });
    onPageEvent("aagGenerationFinished", () => update({ busy: false }));
    onPageEvent("aagSetOpen", (detail) => update({ ambienceOpen: detail === true }));
    onPageEvent("aagAvailabilityChanged", (detail) => {
        if (typeof detail === "object" && detail !== null) {
            const { available, progress } = detail as { available?: unknown; progress?: unknown };
            update({ available: available === true, progress: typeof progress === "string" ? progress : "" });
        }
    });
    onPageEvent("imageForPresetTaken", (detail) => {
        if (!isReply<{ name: string; preview: string }>(detail))
            return;
        if (!detail.ok)
            update({ imageMessage: detail.error?.message ?? "" });
        else if (detail.data && typeof detail.data.preview === "string" && detail.data.preview.startsWith("data:image/"))
            update({ image: { name: String(detail.data.name ?? ""), preview: detail.data.preview }, imageMessage: "" });
    });
}

export function requestCardData(): void {
    callNative("getAmbienceGeneratorAvailability").then((value) => {
        if (typeof value === "boolean")
            update({ available: value });
    });
    callReply<{ maxBytes: number; tooLargeMessage: string }>("getImageToPresetLimits").then((reply) => {
        if (reply.ok && reply.data && typeof reply.data.maxBytes === "number")
            update({ maxBytes: reply.data.maxBytes, tooLargeMessage: String(reply.data.tooLargeMessage ?? "") });
    });
}
