import { useEffect, useMemo } from "preact/hooks";
import { callNative } from "../common/bridge";
import { createStore, useStore } from "../common/store";
import { VirtualList } from "../common/VirtualList";
import { favourites } from "../presets/state";
import { formatDuration, soundKey, type SoundRecord } from "./listing";
import { chooseSendHost, dragState, masterAddresses, masterKey, preview, requestMoreSounds, seek, selectSound, sendHosts,
         sendState, sendToHost, setGain, setPitch, setRate, sounds, soundsError, soundsLoading, soundsQuery, startDrag,
         togglePlay } from "./state";
import { Waveform } from "./Waveform";

export type SoundFilter = "sfx" | "sfxFavourites" | "sfxNew";

export const soundFilter = createStore<SoundFilter>("sfx");
export const soundSelection = createStore<number>(-1);

export const soundFilters: { id: SoundFilter; label: string }[] = [
    { id: "sfx", label: "All" },
    { id: "sfxFavourites", label: "Favourites" },
    { id: "sfxNew", label: "New" },
];

export function useSoundRows(): SoundRecord[] {
    const listing = useStore(sounds);
    const filter = useStore(soundFilter);
    const favs = useStore(favourites);
    return useMemo(() => {
        if (filter === "sfxFavourites")
            return favs.sounds;
        return filter === "sfxNew" ? listing.filter((s) => s.is_new) : listing;
    }, [listing, filter, favs]);
}

export function chooseSoundFilter(filter: SoundFilter): void {
    if (soundFilter.get() === filter)
        return;
    soundFilter.set(filter);
    soundSelection.set(-1);
    callNative("setBrowserTab", filter);
    callNative("logSoundFilterChange", soundFilters.find((f) => f.id === filter)?.label ?? filter);
}

export function toggleSoundFavourite(sound: SoundRecord): void {
    const favourite = favourites.get().sounds.some((s) => soundKey(s) === soundKey(sound));
    const record = { ...sound, id: soundKey(sound) };
    callNative("setSoundFavourite", record, !favourite);
    if (favourite)
        callNative("logSoundUnfavourited", { "Sound Name": sound.name });
    else
        callNative("logSoundFavourited", sound.name);
}

function SoundRow({ sound, selected }: { sound: SoundRecord; selected: boolean }) {
    const favs = useStore(favourites);
    const { sound: current, pitch } = useStore(preview);
    const drag = useStore(dragState);
    useStore(masterAddresses);
    const favourite = favs.sounds.some((s) => soundKey(s) === soundKey(sound));
    const active = current !== null && soundKey(current) === soundKey(sound);
    const dragKey = masterKey(sound, pitch);
    return (
        <div class={`sound-row${selected ? " selected" : ""}${active ? " active" : ""}`} role="option" aria-selected={selected}
             data-sound={soundKey(sound)} draggable
             onClick={() => selectSound(sound)}
             onDragStart={(e) => {
                 if (!startDrag(sound, e.dataTransfer))
                     e.preventDefault();
             }}>
            <span class="sound-name">{sound.name}</span>
            <span class="sound-categories">{sound.categories.join(", ")}</span>
            {sound.is_new && <span class="new-mark">NEW</span>}
            {drag.key === dragKey && drag.status !== "idle" &&
                <span class={`drag-state ${drag.status}`} data-drag={drag.status}>
                    {drag.status === "preparing" ? "Preparing…" : drag.status === "ready" ? "Ready to drag" : drag.message}
                </span>}
            <span class="sound-duration">{formatDuration(sound.duration)}</span>
            <button class={`star${favourite ? " on" : ""}`} aria-pressed={favourite} tabIndex={-1}
                    aria-label={favourite ? "Remove from favourites" : "Add to favourites"}
                    onClick={(e) => { e.stopPropagation(); toggleSoundFavourite(sound); }}>{favourite ? "★" : "☆"}</button>
        </div>
    );
}

const rates = [0.5, 0.75, 1, 1.5, 2];

function Transport() {
    const state = useStore(preview);
    const hosts = useStore(sendHosts);
    const send = useStore(sendState);
    if (state.sound === null)
        return <div class="transport empty">Choose a sound to preview it</div>;
    return (
        <div class="transport" id="transport">
            <div class="transport-title">
                <span class="sound-name">{state.sound.name}</span>
                <span class="time" id="preview-time">{formatDuration(state.position)} / {formatDuration(state.duration)}</span>
            </div>
            {state.error !== "" ? <p class="notice">{state.error}</p>
                : <Waveform peaks={state.peaks} position={state.position} duration={state.duration} onSeek={seek} />}
            <div class="transport-controls">
                <button class="button primary" id="preview-play" disabled={state.preparing} onClick={togglePlay}
                        aria-label={state.playing ? "Pause" : "Play"}>{state.playing ? "❚❚" : "▶"}</button>
                <label>Rate
                    <select id="preview-rate" value={String(state.rate)}
                            onChange={(e) => setRate(Number((e.currentTarget as HTMLSelectElement).value))}>
                        {rates.map((r) => <option value={String(r)}>{r}×</option>)}
                    </select>
                </label>
                <label>Gain
                    <input id="preview-gain" type="range" min="0" max="1" step="0.01" value={state.gain}
                           onInput={(e) => setGain(Number((e.currentTarget as HTMLInputElement).value))} />
                </label>
                <label>Pitch
                    <input id="preview-pitch" type="number" min="-24" max="24" step="1" value={state.pitch}
                           onChange={(e) => setPitch(Number((e.currentTarget as HTMLInputElement).value))} />
                </label>
                {hosts.enabled && <>
                    <select id="send-host" value={hosts.selected} aria-label="Send to"
                            onMouseEnter={() => callNative("showSendInfo", "host", hosts.selected)}
                            onChange={(e) => chooseSendHost((e.currentTarget as HTMLSelectElement).value)}>
                        {hosts.hosts.map((h) => <option value={h.id}>{h.name}</option>)}
                    </select>
                    <button class="button" id="send-button" onClick={sendToHost}
                            onMouseEnter={() => callNative("showSendInfo", "send", hosts.selected)}>Send</button>
                    {send.status !== "idle" &&
                        <span class={`send-state ${send.status}`} id="send-state" data-send={send.status}>
                            {send.status === "preparing" ? "Preparing…" : send.status === "sent" ? "Sent" : send.message}
                        </span>}
                </>}
            </div>
        </div>
    );
}

export function SoundsTab({ rows }: { rows: SoundRecord[] }) {
    const filter = useStore(soundFilter);
    const selection = useStore(soundSelection);
    const loading = useStore(soundsLoading);
    const error = useStore(soundsError);
    const query = useStore(soundsQuery);

    useEffect(() => {
        const sound = rows[selection];
        if (sound !== undefined)
            selectSound(sound);
    }, [selection, rows]);

    return (
        <div class="sounds-tab">
            <div class="filters" role="tablist" aria-label="Sound filters">
                {soundFilters.map((f) => (
                    <button role="tab" class={`filter${filter === f.id ? " active" : ""}`} aria-selected={filter === f.id}
                            data-filter={f.id} onClick={() => chooseSoundFilter(f.id)}>{f.label}</button>
                ))}
            </div>
            {rows.length === 0
                ? <p class="placeholder">{loading ? "Loading sounds…" : error !== "" ? error : query !== "" ? "No sounds match" : "No sounds"}</p>
                : <VirtualList id="sound-list" label="Sounds" items={rows} rowHeight={36} selectedIndex={selection}
                               onNearEnd={filter === "sfxFavourites" ? undefined : requestMoreSounds}
                               renderRow={(sound, index) => <SoundRow sound={sound} selected={index === selection} />} />}
            <Transport />
        </div>
    );
}
