import { useEffect, useMemo } from "preact/hooks";
import { callNative } from "../common/bridge";
import { iconSize, rowHeightFor } from "../common/theme";
import { createStore, useStore } from "../common/store";
import { VirtualList } from "../common/VirtualList";
import { afterNextFrame, mark, markNextFrame } from "../common/marks";
import { prepareSearch, searchCatalogue, type Category, type Preset, type UserPreset } from "./catalogue";
import { catalogue, catalogueError, currentPreset, favourites, loadPreset, loadUserPreset, notice, setPresetFavourite,
         synonymGroups, userPresets, type PresetFilter } from "./state";

export type PresetRow =
    | { kind: "header"; category: Category }
    | { kind: "preset"; preset: Preset; category: Category }
    | { kind: "user"; user: UserPreset };

export const presetQuery = createStore<string>("");
export const presetFilter = createStore<PresetFilter>("presets");
export const presetSelection = createStore<number>(-1);

export const presetFilters: { id: PresetFilter; label: string }[] = [
    { id: "presets", label: "All" },
    { id: "favourites", label: "Favourites" },
    { id: "new", label: "New" },
    { id: "user", label: "User" },
];

export function buildPresetRows(categories: readonly Category[], filter: PresetFilter, query: string,
                                synonyms: readonly string[][], favouriteNames: readonly string[], user: readonly UserPreset[]): PresetRow[] {
    if (filter === "user") {
        const lowered = query.toLowerCase();
        return user.filter((u) => lowered === "" || u.label.toLowerCase().includes(lowered) || u.name.toLowerCase().includes(lowered))
                   .map((u) => ({ kind: "user", user: u }));
    }
    const keep = (preset: Preset) =>
        filter === "presets" || (filter === "favourites" ? favouriteNames.includes(preset.name) : preset.isNew);
    if (query.trim() !== "")
        return searchCatalogue(categories, query, synonyms).filter((m) => keep(m.preset))
                                                           .map((m) => ({ kind: "preset", preset: m.preset, category: m.category }));
    const rows: PresetRow[] = [];
    for (const category of categories) {
        const presets = (category.presets ?? []).filter(keep);
        if (presets.length === 0)
            continue;
        rows.push({ kind: "header", category });
        for (const preset of presets)
            rows.push({ kind: "preset", preset, category });
    }
    return rows;
}

export function usePresetRows(): PresetRow[] {
    const categories = useStore(catalogue);
    const filter = useStore(presetFilter);
    const query = useStore(presetQuery);
    const synonyms = useStore(synonymGroups);
    const favs = useStore(favourites);
    const user = useStore(userPresets);
    return useMemo(() => buildPresetRows(categories ?? [], filter, query, synonyms, favs.presets, user),
                   [categories, filter, query, synonyms, favs, user]);
}

export function activateRow(row: PresetRow | undefined): void {
    if (row?.kind === "preset")
        loadPreset(row.preset.name);
    else if (row?.kind === "user")
        loadUserPreset(row.user.path);
}

/** The next selectable row from `from` in `step` direction, or `from` when there is none. */
export function stepSelection(rows: readonly PresetRow[], from: number, step: 1 | -1): number {
    for (let at = from + step; at >= 0 && at < rows.length; at += step)
        if (rows[at].kind !== "header")
            return at;
    return from;
}

let searchLogTimer: number | undefined;
export function setPresetQuery(text: string): void {
    mark("vardel:search-input");
    presetQuery.set(text);
    presetSelection.set(-1);
    markNextFrame("vardel:search-painted");
    window.clearTimeout(searchLogTimer);
    if (text !== "")
        searchLogTimer = window.setTimeout(() => callNative("logPresetSearch", text), 1000);
}

export function choosePresetFilter(filter: PresetFilter): void {
    if (presetFilter.get() === filter)
        return;
    presetFilter.set(filter);
    presetSelection.set(-1);
    callNative("setBrowserTab", filter);
    callNative("logFilterChange", presetFilters.find((f) => f.id === filter)?.label ?? filter);
}

// Kept so that they stay decoded; a new catalogue replaces them.
const categoryPictures = new Map<string, HTMLImageElement>();

function loadCategoryPictures(categories: readonly Category[]): void {
    categoryPictures.clear();
    for (const { thumbnailUrl } of categories) {
        if (thumbnailUrl === "" || categoryPictures.has(thumbnailUrl))
            continue;
        const picture = new Image();
        picture.src = thumbnailUrl;
        picture.decode().catch(() => {});
        categoryPictures.set(thumbnailUrl, picture);
    }
}

function Thumbnail({ url }: { url: string }) {
    return url !== "" ? <img class="thumb" src={url} alt="" loading="lazy" /> : <span class="thumb empty" />;
}

function LockIcon() {
    return (
        <svg class="lock" width="10" height="12" viewBox="0 0 10 12" aria-label="Not installed">
            <path d="M2.5 5V3.5a2.5 2.5 0 0 1 5 0V5" fill="none" stroke="currentColor" stroke-width="1.4" />
            <rect x="1" y="5" width="8" height="6.5" rx="1.2" fill="currentColor" />
        </svg>
    );
}

function PresetRowView({ row, selected }: { row: PresetRow; selected: boolean }) {
    const current = useStore(currentPreset);
    const favs = useStore(favourites);
    if (row.kind === "header")
        return (
            <div class="category-row">
                <Thumbnail url={row.category.thumbnailUrl} />
                <span class="category-name">{row.category.name}</span>
                {row.category.hasNewPresets && <span class="new-mark">NEW</span>}
            </div>
        );
    if (row.kind === "user")
        return (
            <div class={`preset-row${selected ? " selected" : ""}${current === row.user.name ? " current" : ""}`}
                 role="option" aria-selected={selected} onClick={() => activateRow(row)}>
                <span class="thumb empty" />
                <span class="preset-label">{row.user.label}</span>
            </div>
        );
    const { preset } = row;
    const favourite = favs.presets.includes(preset.name);
    return (
        <div class={`preset-row${selected ? " selected" : ""}${current === preset.name ? " current" : ""}${preset.inactive ? " inactive" : ""}`}
             role="option" aria-selected={selected} data-preset={preset.name} title={preset.description}
             onClick={() => activateRow(row)}>
            <Thumbnail url={preset.thumbnailUrl || row.category.thumbnailUrl} />
            <span class="preset-label">{preset.label || preset.name}</span>
            {preset.subcategory !== "" && <span class="preset-sub">{preset.subcategory}</span>}
            {preset.isNew && <span class="new-mark">NEW</span>}
            {preset.inactive && <LockIcon />}
            <button class={`star${favourite ? " on" : ""}`} aria-label={favourite ? "Remove from favourites" : "Add to favourites"}
                    aria-pressed={favourite} tabIndex={-1}
                    onClick={(e) => { e.stopPropagation(); setPresetFavourite(preset.name, !favourite); }}>
                {favourite ? "★" : "☆"}
            </button>
        </div>
    );
}

export function PresetsTab({ rows }: { rows: PresetRow[] }) {
    const categories = useStore(catalogue);
    const error = useStore(catalogueError);
    const filter = useStore(presetFilter);
    const selection = useStore(presetSelection);
    const message = useStore(notice);
    const height = rowHeightFor(useStore(iconSize));

    // Once the list has painted, before the first keystroke: the search's index and code, and the
    // pictures of the categories a search may bring into view.
    useEffect(() => {
        if (categories !== null)
            afterNextFrame(() => {
                mark("vardel:list-painted");
                window.setTimeout(() => {
                    prepareSearch(categories);
                    loadCategoryPictures(categories);
                });
            });
    }, [categories]);

    return (
        <div class="presets-tab">
            <div class="filters" role="tablist" aria-label="Preset filters">
                {presetFilters.map((f) => (
                    <button role="tab" class={`filter${filter === f.id ? " active" : ""}`} aria-selected={filter === f.id}
                            data-filter={f.id} onClick={() => choosePresetFilter(f.id)}>{f.label}</button>
                ))}
            </div>
            {message !== "" && <p class="notice" id="preset-notice">{message}</p>}
            {categories === null
                ? <p class="placeholder" id="presets-loading">Loading presets…</p>
                : rows.length === 0
                    ? <p class="placeholder">{error !== "" ? error : "No presets"}</p>
                    : <VirtualList id="preset-list" label="Presets" items={rows} rowHeight={height} selectedIndex={selection}
                                   renderRow={(row, index) => <PresetRowView row={row} selected={index === selection} />} />}
        </div>
    );
}
