// An installed catalogue ("presetCatalogue.json" of a package, in the web service's format) read
// into the page's categories as the program answers getPresets with it (PresetBrowserData::update,
// PresetBrowserProvider::buildPresets), several merged first as the local service merges its
// packages' (ContentLibrary::mergePresetCatalogues); and the page's own search over them.
import { readSynonymGroups, searchCatalogue, type Category, type Preset, type SearchMatch } from "../src/presets/catalogue";

export interface InstalledCatalogue {
    categories: Category[];
    synonyms: string[][];
}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

/** A field as the program reads it: strings as they are, numbers as text, anything else empty. */
function text(object: unknown, key: string): string {
    const value = isObject(object) ? object[key] : undefined;
    return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

/** A key of the catalogue, else the same key of "preset_browser". */
function topLevelOrPresetBrowser(catalogue: Json, key: string): unknown {
    const value = catalogue[key];
    return value === undefined || value === null ? (isObject(catalogue.preset_browser) ? catalogue.preset_browser[key] : undefined) : value;
}

/** All "." removed, then the leading decimal integer (0 without digits). */
function dataVersion(version: unknown): number {
    return parseInt(typeof version === "string" || typeof version === "number" ? String(version).replace(/\./g, "") : "", 10) || 0;
}

/** Several packages' catalogues as the web service serves them together: each category where it
    first appears, with the fields it was given last; presets joined per category in package order. */
export function mergeCatalogues(catalogues: readonly unknown[]): Json {
    const fields = new Map<string, unknown>();
    const presets: Record<string, unknown[]> = {};
    const synonyms: Json = {};
    for (const catalogue of catalogues) {
        if (!isObject(catalogue))
            throw new Error("a catalogue is no JSON object");
        const body = isObject(catalogue.preset_browser) && !("categories" in catalogue) ? catalogue.preset_browser : catalogue;
        for (const element of Array.isArray(body.categories) ? body.categories : []) {
            const id = isObject(element) ? Object.keys(element)[0] : undefined;
            if (id !== undefined)
                fields.set(id, (element as Json)[id]);
        }
        if (isObject(body.presets))
            for (const [id, list] of Object.entries(body.presets))
                if (Array.isArray(list))
                    presets[id] = [...(presets[id] ?? []), ...list];
        if (isObject(body.synonyms))
            Object.assign(synonyms, body.synonyms);
    }
    const merged: Json = { version: "2", categories: [...fields].map(([id, value]) => ({ [id]: value })), presets };
    if (Object.keys(synonyms).length > 0)
        merged.synonyms = synonyms;
    return merged;
}

/** The categories and synonym lists the page gets from the program for this catalogue, or null
    where the program takes none from it (not version 2 or later, or no categories). Presets are
    taken as installed and not new. */
export function readInstalledCatalogue(catalogue: unknown): InstalledCatalogue | null {
    if (!isObject(catalogue) || dataVersion(catalogue.version) < 2)
        return null;
    const categoryList = topLevelOrPresetBrowser(catalogue, "categories");
    if (categoryList === undefined || categoryList === null)
        return null;

    // A category named again takes the place and the fields of its last mention, without presets so far.
    const categories = new Map<string, { category: Category; presets: Preset[] }>();
    for (const element of Array.isArray(categoryList) ? categoryList : []) {
        const id = isObject(element) ? Object.keys(element)[0] : undefined;
        if (id === undefined)
            continue;
        const fields = (element as Json)[id];
        categories.delete(id);
        categories.set(id, {
            category: { id, name: text(fields, "name"), description: text(fields, "description"), thumbnailUrl: text(fields, "thumbnailUrl"),
                        isAvailable: true, presets: null, hasNewPresets: false },
            presets: [],
        });
    }

    const byCategory = topLevelOrPresetBrowser(catalogue, "presets");
    if (isObject(byCategory))
        for (const [id, list] of Object.entries(byCategory)) {
            const joined = categories.get(id);
            if (joined !== undefined && Array.isArray(list))
                joined.presets.push(...list.filter(isObject).map((element) => presetOf(element, id)));
        }

    return {
        categories: [...categories.values()].map(({ category, presets }) => ({ ...category, presets: presets.length > 0 ? presets : null })),
        synonyms: readSynonymGroups(catalogue.synonyms),
    };
}

function presetOf(element: Json, categoryId: string): Preset {
    const engine = text(element, "engine");
    return {
        name: text(element, "name"), label: text(element, "label"), category: categoryId, subcategory: text(element, "subcategory"),
        package: text(element, "package"), thumbnailUrl: text(element, "thumbnailUrl"), engine, description: text(element, "description"),
        isNew: false, hasMorphane: engine.toLowerCase() === "morphane", inactive: false,
    };
}

/** One catalogue as the program reads it, several as the web service merges them first. */
export function readInstalledCatalogues(catalogues: readonly unknown[]): InstalledCatalogue | null {
    return readInstalledCatalogue(catalogues.length === 1 ? catalogues[0] : mergeCatalogues(catalogues));
}

export function topResults(installed: InstalledCatalogue, query: string, top: number): SearchMatch[] {
    return searchCatalogue(installed.categories, query, installed.synonyms).slice(0, top);
}
