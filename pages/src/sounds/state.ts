import { callNative, callReply, onPageEvent } from "../common/bridge";
import { createStore } from "../common/store";
import { readListing, soundKey, type SoundRecord } from "./listing";

export const sounds = createStore<SoundRecord[]>([]);
export const soundsHaveMore = createStore<boolean>(false);
export const soundsLoading = createStore<boolean>(true);
export const soundsError = createStore<string>("");
export const soundsQuery = createStore<string>("");

// One listing at a time: a new search drops the answers of the older one.
let listingSearch = 0;
let nextPage = 1;
let pageInFlight = false;
let availabilityReported = false;

function requestPage(page: number): void {
    const search = listingSearch;
    pageInFlight = true;
    soundsLoading.set(true);
    callReply<unknown>("getSFXAssets", page, soundsQuery.get(), [], [], false).then((reply) => {
        if (search !== listingSearch)
            return;
        pageInFlight = false;
        soundsLoading.set(false);
        if (!availabilityReported) {
            availabilityReported = true;
            callNative("setSoundsAvailable", reply.ok || reply.error?.code !== "AUTH_REQUIRED");
        }
        if (!reply.ok) {
            soundsError.set(reply.error?.message ?? "The sounds couldn't be listed");
            return;
        }
        const listing = readListing(reply.data);
        soundsError.set("");
        nextPage = page + 1;
        sounds.set((previous) => (page === 1 ? listing.results : [...previous, ...listing.results]));
        soundsHaveMore.set(listing.has_more);
    });
}

export function requestFirstSounds(): void {
    ++listingSearch;
    nextPage = 1;
    requestPage(1);
}

/** The next page, once, while more are there and none is on its way. */
export function requestMoreSounds(): void {
    if (!pageInFlight && soundsHaveMore.get())
        requestPage(nextPage);
}

let searchTimer: number | undefined;
export function searchSounds(text: string): void {
    soundsQuery.set(text);
    window.clearTimeout(searchTimer);
    searchTimer = window.setTimeout(() => {
        requestFirstSounds();
        if (text !== "")
            callNative("logSoundSearch", { "Search Term": text });
    }, 300);
}

// The preview of the selected sound.
export interface Preview {
    sound: SoundRecord | null;
    duration: number;
    peaks: number[][];
    preparing: boolean;
    error: string;
    playing: boolean;
    position: number;
    rate: number;
    gain: number;
    pitch: number;
}

export const preview = createStore<Preview>({
    sound: null, duration: 0, peaks: [], preparing: false, error: "", playing: false, position: 0, rate: 1, gain: 0.75, pitch: 0,
});

// Play and seek carry a generation; the program's state events of another one are old.
let generation = 0;

function updatePreview(change: Partial<Preview>): void {
    preview.set((previous) => ({ ...previous, ...change }));
}

export function selectSound(sound: SoundRecord): void {
    const current = preview.get();
    if (current.sound !== null && soundKey(current.sound) === soundKey(sound))
        return;
    ++generation;
    updatePreview({ sound, duration: sound.duration, peaks: [], preparing: true, error: "", playing: false, position: 0 });
    callReply<{ duration: number; peaks: number[][] }>("prepareSFXAudio", sound.id).then((reply) => {
        const now = preview.get();
        if (now.sound === null || soundKey(now.sound) !== soundKey(sound))
            return;
        if (reply.ok && reply.data) {
            updatePreview({ preparing: false, duration: Number(reply.data.duration) || sound.duration,
                            peaks: Array.isArray(reply.data.peaks) ? reply.data.peaks : [] });
        } else if (reply.error?.code !== "PREVIEW_SUPERSEDED") {
            updatePreview({ preparing: false, error: reply.error?.message ?? "The preview couldn't be prepared" });
            callNative("logSoundError", { "Error": reply.error?.code ?? "" });
        }
    });
    prefetchMaster(sound);
}

export function play(): void {
    const current = preview.get();
    if (current.sound === null || current.preparing || current.error !== "")
        return;
    const start = current.position >= current.duration ? 0 : current.position;
    callNative("sfxPreviewPlay", current.sound.id, start, ++generation);
    updatePreview({ playing: true, position: start });
    callNative("logSoundPreviewed", { "Sound Name": current.sound.name });
}

export function pause(): void {
    callNative("sfxPreviewPause");
    updatePreview({ playing: false });
}

export function togglePlay(): void {
    if (preview.get().playing)
        pause();
    else
        play();
}

export function seek(seconds: number): void {
    const position = Math.max(0, Math.min(seconds, preview.get().duration));
    callNative("sfxPreviewSeek", position, ++generation);
    updatePreview({ position });
}

export function setRate(rate: number): void {
    callNative("sfxPreviewSetRate", rate);
    updatePreview({ rate });
}

export function setGain(gain: number): void {
    callNative("sfxPreviewSetGain", gain);
    updatePreview({ gain });
}

export function setPitch(pitch: number): void {
    updatePreview({ pitch: Math.max(-24, Math.min(24, Math.round(pitch))) });
}

interface PreviewState {
    assetId: number;
    generation: number;
    position: number;
    playing: boolean;
}

function isOurs(detail: unknown): detail is PreviewState {
    if (typeof detail !== "object" || detail === null)
        return false;
    const state = detail as PreviewState;
    const sound = preview.get().sound;
    return state.generation === generation && sound !== null && String(state.assetId) === soundKey(sound);
}

// Drag-out: the master's file address once it is stored, per sound and pitch.
export const masterAddresses = createStore<Map<string, string>>(new Map());
export const dragState = createStore<{ key: string; status: "idle" | "preparing" | "ready" | "failed"; message: string }>(
    { key: "", status: "idle", message: "" });

export function masterKey(sound: SoundRecord, pitch: number): string {
    return `${soundKey(sound)}@${pitch}`;
}

function rememberAddress(key: string, uri: unknown): boolean {
    if (typeof uri !== "string" || uri === "")
        return false;
    masterAddresses.set((previous) => new Map(previous).set(key, uri));
    return true;
}

let prefetchTimer: number | undefined;

function isSelected(sound: SoundRecord): boolean {
    const current = preview.get().sound;
    return current !== null && soundKey(current) === soundKey(sound);
}

/** Follows a prefetch of the selected sound until its master is stored, so that the first drag
    after it carries the file. */
function followPrefetch(sound: SoundRecord): void {
    window.clearTimeout(prefetchTimer);
    prefetchTimer = window.setTimeout(() => {
        if (!isSelected(sound))
            return;
        callReply<{ status: string; uri?: string }>("getSFXMasterStatus", sound.id, sound.file_name, 0).then((reply) => {
            if (!reply.ok || !isSelected(sound))
                return;
            if (reply.data?.status === "ready")
                rememberAddress(masterKey(sound, 0), reply.data.uri);
            else if (reply.data?.status === "preparing")
                followPrefetch(sound);
        });
    }, 400);
}

export function prefetchMaster(sound: SoundRecord): void {
    callReply<{ status: string; uri?: string }>("prefetchSFXMaster", sound.id, sound.file_name).then((reply) => {
        if (!reply.ok)
            return;
        if (reply.data?.status === "ready")
            rememberAddress(masterKey(sound, 0), reply.data.uri);
        else if (reply.data?.status === "preparing")
            followPrefetch(sound);
    });
}

let pollTimer: number | undefined;

/** Asks for the master's status until it is ready or has failed. */
function pollMaster(sound: SoundRecord, pitch: number): void {
    window.clearTimeout(pollTimer);
    const key = masterKey(sound, pitch);
    pollTimer = window.setTimeout(() => {
        callReply<{ status: string; uri?: string }>("getSFXMasterStatus", sound.id, sound.file_name, pitch).then((reply) => {
            if (dragState.get().key !== key)
                return;
            if (!reply.ok)
                dragState.set({ key, status: "failed", message: reply.error?.message ?? "" });
            else if (reply.data?.status === "ready" && rememberAddress(key, reply.data.uri))
                dragState.set({ key, status: "ready", message: "" });
            else if (reply.data?.status === "preparing")
                pollMaster(sound, pitch);
            else
                dragState.set({ key, status: "idle", message: "" });
        });
    }, 400);
}

/** The start of a drag of a sound row: carries the master's address, or starts the master and
    refuses this drag when it is not stored yet. */
export function startDrag(sound: SoundRecord, transfer: DataTransfer | null): boolean {
    const pitch = preview.get().pitch;
    const key = masterKey(sound, pitch);
    const uri = masterAddresses.get().get(key);
    callReply<{ status: string }>("startSFXDrag", sound.id, sound.file_name, pitch).then((reply) => {
        if (!reply.ok)
            dragState.set({ key, status: "failed", message: reply.error?.message ?? "" });
        else if (reply.data?.status === "preparing" || (reply.data?.status === "dragging" && uri === undefined)) {
            // A master stored while the page did not know its file: it is asked for at once.
            dragState.set({ key, status: "preparing", message: "" });
            pollMaster(sound, pitch);
        }
    });
    if (uri === undefined || transfer === null)
        return false;
    transfer.setData("text/uri-list", uri);
    transfer.setData("text/plain", uri);
    transfer.effectAllowed = "copy";
    callNative("logSoundDragged", { "Sound Name": sound.name });
    return true;
}

// Sending to an editing host.
export interface SendHosts {
    enabled: boolean;
    hosts: { id: string; name: string }[];
    selected: string;
}

export const sendHosts = createStore<SendHosts>({ enabled: false, hosts: [], selected: "" });
export const sendState = createStore<{ status: "idle" | "preparing" | "sent" | "failed" | "needsUserAction"; message: string }>(
    { status: "idle", message: "" });

export function requestSendHosts(): void {
    callReply<SendHosts>("getSendHosts").then((reply) => {
        if (reply.ok && reply.data)
            sendHosts.set({ enabled: reply.data.enabled === true, hosts: Array.isArray(reply.data.hosts) ? reply.data.hosts : [],
                            selected: String(reply.data.selected ?? "") });
    });
}

export function chooseSendHost(id: string): void {
    callNative("setSendHost", id);
    sendHosts.set((previous) => ({ ...previous, selected: id }));
}

let sendTimer: number | undefined;
export function sendToHost(): void {
    const { sound, pitch } = preview.get();
    const host = sendHosts.get().selected;
    if (sound === null)
        return;
    window.clearTimeout(sendTimer);
    sendState.set({ status: "preparing", message: "" });
    const attempt = () => {
        callReply<{ status: string; message?: string }>("sendSFXToHost", sound.id, sound.file_name, pitch, host).then((reply) => {
            if (!reply.ok)
                sendState.set({ status: "failed", message: reply.error?.message ?? "" });
            else if (reply.data?.status === "preparing")
                sendTimer = window.setTimeout(attempt, 500);
            else if (reply.data?.status === "needsUserAction")
                sendState.set({ status: "needsUserAction", message: reply.data.message ?? "" });
            else
                sendState.set({ status: "sent", message: "" });
        });
    };
    attempt();
}

export function listenForSounds(): void {
    onPageEvent("sfxPreviewState", (detail) => {
        if (isOurs(detail))
            updatePreview({ position: Number(detail.position) || 0, playing: detail.playing === true });
    });
    onPageEvent("sfxPreviewEnded", (detail) => {
        if (isOurs(detail))
            updatePreview({ position: 0, playing: false });
    });
    onPageEvent("sendHostChanged", requestSendHosts);
}

export function requestSoundData(): void {
    requestFirstSounds();
    requestSendHosts();
}
