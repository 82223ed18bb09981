import { useEffect, useRef } from "preact/hooks";
import { callNative, onPageEvent } from "../common/bridge";
import { createStore, useStore } from "../common/store";
import { AmbienceCard, ImageCard } from "../cards/Cards";
import { activateRow, presetFilter, presetQuery, presetSelection, PresetsTab, setPresetQuery, stepSelection,
         usePresetRows, type PresetRow } from "../presets/PresetsTab";
import { soundFilter, soundSelection, SoundsTab, useSoundRows } from "../sounds/SoundsTab";
import { searchSounds, soundsQuery, togglePlay } from "../sounds/state";
import type { SoundRecord } from "../sounds/listing";

type Library = "presets" | "sounds";

export const library = createStore<Library>("presets");
export const interactive = createStore<boolean>(true);
export const highlight = createStore<string>("");
/** Whether Tab outside a text field asks the editor to toggle its view; the editor says so. */
export const viewToggleAvailable = createStore<boolean>(true);

export function chooseLibrary(next: Library): void {
    if (library.get() === next)
        return;
    library.set(next);
    callNative("setBrowserTab", next === "sounds" ? soundFilter.get() : presetFilter.get());
}

let focusSearchField: () => void = () => {};

export function listenForBrowser(): void {
    onPageEvent("setInteractive", (detail) => interactive.set(detail !== false));
    onPageEvent("walkthroughHighlight", (detail) => highlight.set(typeof detail === "string" ? detail : ""));
    onPageEvent("showPresetsTab", () => chooseLibrary("presets"));
    onPageEvent("toggleLibrary", () => chooseLibrary(library.get() === "presets" ? "sounds" : "presets"));
    onPageEvent("focusSearch", () => focusSearchField());
    onPageEvent("setViewToggleAvailable", (detail) => viewToggleAvailable.set(detail !== false));
}

function isTextField(target: EventTarget | null): boolean {
    if (!(target instanceof HTMLElement))
        return false;
    if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement || target.isContentEditable)
        return true;
    return target instanceof HTMLInputElement && !["button", "checkbox", "radio", "range", "submit"].includes(target.type);
}

/** Arrow keys between the buttons of one tab bar, choosing the one they reach. */
function moveAmongTabs(target: HTMLElement, step: number): boolean {
    const bar = target.closest("[role=tablist]");
    if (bar === null)
        return false;
    const tabs = Array.from(bar.querySelectorAll<HTMLButtonElement>("[role=tab]"));
    const at = tabs.indexOf(target as HTMLButtonElement);
    const next = tabs[at + step];
    if (at < 0 || next === undefined)
        return true;
    next.focus();
    next.click();
    return true;
}

interface Lists {
    presetRows: PresetRow[];
    soundRows: SoundRecord[];
}

function handleKey(event: KeyboardEvent, lists: Lists, search: HTMLInputElement | null): void {
    if (!interactive.get()) {
        event.preventDefault();
        event.stopPropagation();
        return;
    }
    const inSearch = event.target === search;
    const inText = isTextField(event.target);
    const plain = !event.ctrlKey && !event.metaKey && !event.altKey;

    if (event.ctrlKey && !event.altKey && (event.key === "f" || event.key === "F")) {
        event.preventDefault();
        search?.focus();
        search?.select();
        return;
    }
    if (event.key === "Tab" && plain && !event.shiftKey && !inText && viewToggleAvailable.get()) {
        event.preventDefault();
        callNative("toggleViewShortcut");
        return;
    }
    if (inText && !inSearch)
        return;

    const sounds = library.get() === "sounds";
    switch (event.key) {
        case "ArrowDown":
        case "ArrowUp": {
            if (!plain)
                return;
            event.preventDefault();
            const step = event.key === "ArrowDown" ? 1 : -1;
            if (sounds)
                soundSelection.set((at) => Math.max(0, Math.min(lists.soundRows.length - 1, at + step)));
            else
                presetSelection.set((at) => stepSelection(lists.presetRows, at, step));
            return;
        }
        case "ArrowLeft":
        case "ArrowRight":
            if (!inText && plain && event.target instanceof HTMLElement && moveAmongTabs(event.target, event.key === "ArrowRight" ? 1 : -1))
                event.preventDefault();
            return;
        case "Enter":
            if (event.target instanceof HTMLButtonElement)
                return;
            event.preventDefault();
            if (sounds)
                togglePlay();
            else
                activateRow(lists.presetRows[presetSelection.get()]);
            return;
        case "Escape":
            event.preventDefault();
            if (sounds)
                searchSounds("");
            else
                setPresetQuery("");
            search?.blur();
            return;
        case " ":
            if (inText || !sounds || event.target instanceof HTMLButtonElement)
                return;
            event.preventDefault();
            togglePlay();
            return;
        case "s":
        case "S":
            if (inText || !plain)
                return;
            event.preventDefault();
            callNative("sendShortcut");
            return;
    }
}

export function BrowserPage() {
    const current = useStore(library);
    const live = useStore(interactive);
    const lit = useStore(highlight);
    const presetText = useStore(presetQuery);
    const soundText = useStore(soundsQuery);
    const presetRows = usePresetRows();
    const soundRows = useSoundRows();
    const search = useRef<HTMLInputElement>(null);
    const soundsTab = useRef<HTMLButtonElement>(null);
    const lists = useRef<Lists>({ presetRows, soundRows });
    lists.current = { presetRows, soundRows };

    useEffect(() => {
        focusSearchField = () => search.current?.focus();
        const onKey = (event: KeyboardEvent) => handleKey(event, lists.current, search.current);
        window.addEventListener("keydown", onKey, true);
        return () => window.removeEventListener("keydown", onKey, true);
    }, []);

    // Tells the editor where the sounds tab button lies, for the walkthrough's target.
    useEffect(() => {
        const report = () => {
            const box = soundsTab.current?.getBoundingClientRect();
            if (box !== undefined)
                callNative("setSoundsTabBounds", box.top, box.height, window.innerHeight, box.left, box.width, window.innerWidth);
        };
        report();
        window.addEventListener("resize", report);
        return () => window.removeEventListener("resize", report);
    }, []);

    const sounds = current === "sounds";
    return (
        <div class={`browser ${current}`}>
            <header class="browser-head">
                <div class="library-tabs" role="tablist" aria-label="Library">
                    <button role="tab" id="tab-presets" class={`library-tab${!sounds ? " active" : ""}`} aria-selected={!sounds}
                            onClick={() => chooseLibrary("presets")}>Presets</button>
                    <button role="tab" id="tab-sounds" ref={soundsTab} aria-selected={sounds}
                            class={`library-tab${sounds ? " active" : ""}${lit === "soundsTab" ? " highlighted" : ""}`}
                            onClick={() => chooseLibrary("sounds")}>Sounds</button>
                </div>
                <input ref={search} id="search" class="text-field search" type="search" autocomplete="off" spellcheck={false}
                       placeholder={sounds ? "Search sounds" : "Search presets"} value={sounds ? soundText : presetText}
                       onInput={(e) => {
                           const text = (e.currentTarget as HTMLInputElement).value;
                           if (sounds)
                               searchSounds(text);
                           else
                               setPresetQuery(text);
                       }} />
            </header>
            {sounds
                ? <SoundsTab rows={soundRows} />
                : <>
                    <div class="cards"><AmbienceCard /><ImageCard /></div>
                    <PresetsTab rows={presetRows} />
                  </>}
            {!live && <div class="veil" id="veil" />}
        </div>
    );
}
