import { useState } from "preact/hooks";
import { useStore } from "../common/store";
import { cancelGeneration, cards, chooseImage, createFromImage, dropImage, generateAmbience, openLibrarySettings,
         showInfo, toggleAmbience, toggleImage } from "./state";

/** Hover handlers that show a help key in the editor's info area. */
function help(key: string) {
    return { onMouseEnter: () => showInfo(key), onMouseLeave: () => showInfo("") };
}

function Availability() {
    const { available, progress } = useStore(cards);
    if (available)
        return null;
    return <p class="card-note">Paused for embedding analysis{progress !== "" ? `: ${progress}` : "…"}</p>;
}

export function AmbienceCard() {
    const state = useStore(cards);
    const [text, setText] = useState("");
    const disabled = !state.available || state.busy;
    return (
        <section class={`card${state.ambienceOpen ? " open" : ""}`} id="ambience-card">
            <button class="card-head" aria-expanded={state.ambienceOpen} onClick={toggleAmbience} {...help("card")}>
                <span class="card-title">AI Ambience Generator</span>
                <span class="card-chevron">{state.ambienceOpen ? "▴" : "▾"}</span>
            </button>
            {state.ambienceOpen && (
                <div class="card-body">
                    <Availability />
                    <input class="text-field" id="ambience-description" type="text" placeholder="Describe a scene, then press Enter"
                           value={text} disabled={disabled} {...help("prompt")}
                           onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)}
                           onKeyDown={(e) => {
                               if (e.key === "Enter") {
                                   e.preventDefault();
                                   generateAmbience(text);
                               }
                           }} />
                    <div class="card-actions">
                        {state.busy
                            ? <><span class="busy" id="ambience-busy">Generating…</span>
                                <button class="button" id="ambience-cancel" onClick={cancelGeneration} {...help("cancel")}>Cancel</button></>
                            : <button class="button primary" id="ambience-generate" disabled={disabled || text.trim() === ""}
                                      onClick={() => generateAmbience(text)} {...help("generate")}>Generate</button>}
                        <button class="button icon" title="Library settings" onClick={openLibrarySettings} {...help("settings")}>⚙</button>
                    </div>
                </div>
            )}
        </section>
    );
}

export function ImageCard() {
    const state = useStore(cards);
    const [over, setOver] = useState(false);
    const disabled = !state.available || state.busy;
    return (
        <section class={`card${state.imageOpen ? " open" : ""}`} id="image-card">
            <button class="card-head" aria-expanded={state.imageOpen} onClick={toggleImage} {...help("imageCard")}>
                <span class="card-title">Create Preset from Image</span>
                <span class="card-chevron">{state.imageOpen ? "▴" : "▾"}</span>
            </button>
            {state.imageOpen && (
                <div class="card-body">
                    <Availability />
                    <button class={`drop-zone${over ? " over" : ""}`} id="image-drop" disabled={disabled} {...help("imageDrop")}
                            onClick={chooseImage}
                            onDragOver={(e) => { e.preventDefault(); setOver(true); }}
                            onDragLeave={() => setOver(false)}
                            onDrop={(e) => {
                                e.preventDefault();
                                setOver(false);
                                const file = e.dataTransfer?.files[0];
                                if (file !== undefined && !disabled)
                                    void dropImage(file);
                            }}>
                        {state.image !== null
                            ? <img id="image-preview" src={state.image.preview} alt={state.image.name} />
                            : <span>Drop an image here, or click to choose one</span>}
                    </button>
                    {state.imageMessage !== "" && <p class="card-note error" id="image-message">{state.imageMessage}</p>}
                    <div class="card-actions">
                        {state.busy
                            ? <><span class="busy">Generating…</span>
                                <button class="button" onClick={cancelGeneration} {...help("cancel")}>Cancel</button></>
                            : <button class="button primary" id="image-generate" disabled={disabled || state.image === null}
                                      onClick={createFromImage} {...help("imageGenerate")}>Generate</button>}
                    </div>
                </div>
            )}
        </section>
    );
}
