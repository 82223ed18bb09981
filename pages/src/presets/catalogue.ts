// The preset catalogue as the program answers it, and the page's own search over it.

export interface Preset {
    name: string;
    label: string;
    category: string;
    subcategory: string;
    package: string;
    thumbnailUrl: string;
    engine: string;
    description: string;
    isNew: boolean;
    hasMorphane: boolean;
    inactive: boolean;
}

export interface Category {
    id: string;
    name: string;
    description: string;
    thumbnailUrl: string;
    isAvailable: boolean;
    presets: Preset[] | null;
    hasNewPresets: boolean;
}

export interface UserPreset {
    name: string;
    label: string;
    path: string;
}

export interface SearchMatch {
    preset: Preset;
    category: Category;
}

/** Word lists of the synonyms reply: either {"word": ["other", ...]} or [["word", "other"], ...]. */
export function readSynonymGroups(value: unknown): string[][] {
    const groups: string[][] = [];
    const words = (list: unknown) => (Array.isArray(list) ? list.filter((w): w is string => typeof w === "string").map((w) => w.toLowerCase()) : []);
    if (Array.isArray(value)) {
        for (const group of value)
            groups.push(words(group));
    } else if (typeof value === "object" && value !== null) {
        for (const [key, list] of Object.entries(value))
            groups.push([key.toLowerCase(), ...words(list)]);
    }
    return groups.filter((group) => group.length > 1);
}

/** The query and, when a word list holds it, the other words of that list. */
export function searchTerms(query: string, synonyms: readonly string[][]): string[] {
    const lowered = query.toLowerCase();
    if (lowered === "")
        return [];
    const terms = [lowered];
    for (const group of synonyms)
        if (group.includes(lowered))
            for (const word of group)
                if (!terms.includes(word))
                    terms.push(word);
    return terms;
}

interface SearchEntry extends SearchMatch {
    /** Label, name and package, lower-cased, apart by a character no query holds. */
    text: string;
}

// Built once per catalogue, so a keystroke only compares.
const searchIndexes = new WeakMap<readonly Category[], SearchEntry[]>();

export function searchIndex(categories: readonly Category[]): SearchEntry[] {
    let index = searchIndexes.get(categories);
    if (index === undefined) {
        index = [];
        for (const category of categories)
            for (const preset of category.presets ?? [])
                index.push({ preset, category, text: `${preset.label}\u0000${preset.name}\u0000${preset.package}`.toLowerCase() });
        searchIndexes.set(categories, index);
    }
    return index;
}

/** A preset matches when its label, name or package holds a term (lower-cased substrings), in
    catalogue order; a preset listed under two categories matches twice. */
export function searchCatalogue(categories: readonly Category[], query: string, synonyms: readonly string[][]): SearchMatch[] {
    const terms = searchTerms(query.replace(/\u0000/g, ""), synonyms);
    if (terms.length === 0)
        return [];
    return searchIndex(categories).filter((entry) => terms.some((term) => entry.text.includes(term)));
}
