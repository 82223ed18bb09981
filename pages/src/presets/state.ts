import { callNative, callReply, onPageEvent, isReply } from "../common/bridge";
import { mark, markNextFrame } from "../common/marks";
import { createStore } from "../common/store";
import type { SoundRecord } from "../sounds/listing";
import { readSynonymGroups, type Category, type UserPreset } from "./catalogue";

export type PresetFilter = "presets" | "favourites" | "new" | "user";

export interface Favourites {
    revision: number;
    presets: string[];
    sounds: SoundRecord[];
}

/** null while the first answer is awaited. */
export const catalogue = createStore<Category[] | null>(null);
export const catalogueError = createStore<string>("");
export const synonymGroups = createStore<string[][]>([]);
export const userPresets = createStore<UserPreset[]>([]);
export const favourites = createStore<Favourites>({ revision: -1, presets: [], sounds: [] });
export const currentPreset = createStore<string>("");
export const notice = createStore<string>("");

function readFavourites(value: unknown): Favourites | null {
    if (typeof value !== "object" || value === null)
        return null;
    const state = value as Partial<Favourites>;
    return {
        revision: typeof state.revision === "number" ? state.revision : 0,
        presets: Array.isArray(state.presets) ? state.presets.filter((p): p is string => typeof p === "string") : [],
        sounds: Array.isArray(state.sounds) ? state.sounds.filter((s) => typeof s === "object" && s !== null) : [],
    };
}

// Each request answers out of order with the others; only the newest of one kind counts.
let presetsRequest = 0;
export function requestPresets(): void {
    const request = ++presetsRequest;
    callReply<Category[]>("getPresets").then((reply) => {
        if (request !== presetsRequest)
            return;
        mark("vardel:presets-data");
        if (reply.ok) {
            const categories = Array.isArray(reply.data) ? reply.data : [];
            catalogue.set(categories);
            catalogueError.set("");
        } else {
            catalogue.set((previous) => previous ?? []);
            catalogueError.set(reply.error?.message ?? "The presets couldn't be loaded");
        }
        markNextFrame("vardel:presets-painted");
    });
}

export function requestSynonyms(): void {
    callReply<unknown>("getPresetSynonyms").then((reply) => {
        if (reply.ok)
            synonymGroups.set(readSynonymGroups(reply.data));
    });
}

let userRequest = 0;
export function requestUserPresets(): void {
    const request = ++userRequest;
    callReply<UserPreset[]>("getUserPresets").then((reply) => {
        if (request === userRequest && reply.ok)
            userPresets.set(Array.isArray(reply.data) ? reply.data : []);
    });
}

let favouritesRequest = 0;
export function requestFavourites(): void {
    const request = ++favouritesRequest;
    callReply<Favourites>("getFavourites").then((reply) => {
        const state = reply.ok ? readFavourites(reply.data) : null;
        if (request === favouritesRequest && state !== null)
            favourites.set(state);
    });
}

function readCurrentPreset(reply: unknown): void {
    if (isReply<string>(reply) && reply.ok)
        currentPreset.set(typeof reply.data === "string" ? reply.data : "");
}

export function requestCurrentPreset(): void {
    callNative("getCurrentPreset").then(readCurrentPreset);
}

export function setPresetFavourite(name: string, favourite: boolean): void {
    callReply<Favourites>("setPresetFavourite", name, favourite).then((reply) => {
        if (!reply.ok)
            notice.set(reply.error?.message ?? "");
    });
    callNative(favourite ? "logFavourited" : "logPresetUnfavourited", ...(favourite ? [name] : [{ "Preset Name": name }]));
}

export function loadPreset(name: string): void {
    callReply<null>("loadPreset", name).then((reply) => {
        notice.set(reply.ok ? "" : reply.error?.message ?? "The preset couldn't be loaded");
    });
}

export function loadUserPreset(path: string): void {
    callReply<null>("loadUserPreset", path).then((reply) => {
        notice.set(reply.ok ? "" : reply.error?.message ?? "The preset couldn't be loaded");
    });
}

export function listenForPresets(): void {
    onPageEvent("presetListChanged", () => {
        requestPresets();
        requestUserPresets();
    });
    onPageEvent("favouritesChanged", requestFavourites);
    onPageEvent("currentPresetChanged", readCurrentPreset);
}

export function requestPresetData(): void {
    requestPresets();
    requestSynonyms();
    requestFavourites();
    requestUserPresets();
    requestCurrentPreset();
}
