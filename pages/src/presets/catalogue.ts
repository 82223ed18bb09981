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

// Words that tell nothing of a sound: a query counts them only when it holds nothing else.
const fillerWords = new Set(["a", "an", "and", "as", "at", "by", "for", "from", "in", "into", "is", "it", "its", "of", "off",
                             "on", "onto", "or", "over", "the", "through", "to", "under", "up", "with"]);

/** Lower-cased, without apostrophes (so that "rain's" is one word, as it is typed) and without the
    index's separator. */
function normalise(text: string): string {
    return text.toLowerCase().replace(/['\u2019\u02bc\u0000]/g, "");
}

/** The query's words, each once; filler words only when the query has no others. */
export function queryWords(query: string): string[] {
    const words = [...new Set(normalise(query).split(/[^\p{L}\p{N}]+/u).filter((word) => word !== ""))];
    const telling = words.filter((word) => !fillerWords.has(word));
    return telling.length > 0 ? telling : words;
}

/** The word and, when a word list holds it, the other words of that list. */
export function searchTerms(word: string, synonyms: readonly string[][]): string[] {
    const lowered = normalise(word);
    if (lowered === "")
        return [];
    const terms = [lowered];
    for (const group of synonyms) {
        const words = group.map(normalise);
        if (words.includes(lowered))
            for (const other of words)
                if (other !== "" && !terms.includes(other))
                    terms.push(other);
    }
    return terms;
}

/** The word without one common ending ("walking" walk, "glasses" glass, "stepping" step), or ""
    when none leaves four letters. */
function shortenedForm(word: string): string {
    for (const ending of ["ing", "es", "ed", "s"]) {
        if (!word.endsWith(ending) || word.length - ending.length < 4 || (ending === "s" && word.endsWith("ss")))
            continue;
        const stem = word.slice(0, -ending.length);
        const last = stem[stem.length - 1];
        // "stepping" step, but "rolling" roll and "passing" pass.
        const doubled = (ending === "ing" || ending === "ed") && last === stem[stem.length - 2] && !"aeioulsz".includes(last);
        return doubled ? stem.slice(0, -1) : stem;
    }
    return "";
}

interface SearchEntry extends SearchMatch {
    /** Label and name, normalised, apart by a character no query word holds. */
    title: string;
    /** Category name, subcategory and package, the same way. */
    filing: string;
}

// Built once per catalogue, so a keystroke only compares.
const searchIndexes = new WeakMap<readonly Category[], SearchEntry[]>();

export function searchIndex(categories: readonly Category[]): SearchEntry[] {
    let index = searchIndexes.get(categories);
    if (index === undefined) {
        index = [];
        for (const category of categories)
            for (const preset of category.presets ?? [])
                index.push({ preset, category, title: `${normalise(preset.label)}\u0000${normalise(preset.name)}`,
                             filing: `${normalise(category.name)}\u0000${normalise(preset.subcategory)}\u0000${normalise(preset.package)}` });
        searchIndexes.set(categories, index);
    }
    return index;
}

const wordCharacter = /[\p{L}\p{N}]/u;

/** 2 where the term starts a word of the text, 1 where it lies only inside words, 0 where it is absent. */
function placeIn(text: string, term: string): number {
    let at = text.indexOf(term);
    if (at < 0)
        return 0;
    for (; at >= 0; at = text.indexOf(term, at + 1))
        if (at === 0 || !wordCharacter.test(text[at - 1]))
            return 2;
    return 1;
}

interface Term {
    text: string;
    /** The query's own word, not a synonym or a shortened form of it. */
    own: boolean;
    /** Counts only at the start of a word (a shortened form). */
    wordStartOnly: boolean;
}

function termsOf(word: string, synonyms: readonly string[][]): Term[] {
    const terms = searchTerms(word, synonyms).map((text, i) => ({ text, own: i === 0, wordStartOnly: false }));
    const shortened = shortenedForm(terms[0]?.text ?? "");
    if (shortened !== "")
        terms.push({ text: shortened, own: false, wordStartOnly: true });
    return terms;
}

/** 4 or 8 for inside a word or at its start, 2 more in the label or name than in the category,
    subcategory or package, 1 more for the query's own word than a synonym or a shortened form;
    0 where the term does not count. */
function termQuality(text: string, inTitle: boolean, term: Term): number {
    const place = placeIn(text, term.text);
    if (place === 0 || (term.wordStartOnly && place < 2))
        return 0;
    return place * 4 + (inTitle ? 2 : 0) + (term.own ? 1 : 0);
}

/** How well the best of a query word's terms matches an entry, 0 for not at all. */
function wordQuality(entry: SearchEntry, terms: readonly Term[]): number {
    let best = 0;
    for (const term of terms)
        best = Math.max(best, termQuality(entry.title, true, term), termQuality(entry.filing, false, term));
    return best;
}

/** The presets that match any word of the query, best first: more of the query's words, then the
    sum of their qualities, then catalogue order. A preset listed under two categories matches twice. */
export function searchCatalogue(categories: readonly Category[], query: string, synonyms: readonly string[][]): SearchMatch[] {
    const words = queryWords(query).map((word) => termsOf(word, synonyms));
    if (words.length === 0)
        return [];
    const ranked: { match: SearchMatch; words: number; quality: number }[] = [];
    for (const entry of searchIndex(categories)) {
        let matched = 0;
        let quality = 0;
        for (const terms of words) {
            const best = wordQuality(entry, terms);
            matched += best > 0 ? 1 : 0;
            quality += best;
        }
        if (matched > 0)
            ranked.push({ match: { preset: entry.preset, category: entry.category }, words: matched, quality });
    }
    // Array sort is stable, so equals keep catalogue order.
    return ranked.sort((a, b) => b.words - a.words || b.quality - a.quality).map((r) => r.match);
}
