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

/** One text of every entry, each after a "\0" that no term holds, so that one indexOf pass over
    it finds a term in all entries. */
interface IndexText {
    text: string;
    /** Where each entry's part begins, and one more past the end. */
    starts: Int32Array;
}

interface SearchIndex {
    matches: SearchMatch[];
    /** Label and name, normalised, apart by "\0". */
    titles: IndexText;
    /** Category name, subcategory and package, the same way. */
    filings: IndexText;
    // Per entry, reused by every search: the best quality of the current word, the words matched
    // and their summed quality (all zero between searches), and room for two lists of entries.
    best: Uint8Array;
    matched: Int32Array;
    quality: Int32Array;
    touched: Int32Array;
    found: Int32Array;
}

function indexText(parts: string[]): IndexText {
    const starts = new Int32Array(parts.length + 1);
    let at = 1;
    parts.forEach((part, i) => {
        starts[i] = at;
        at += part.length + 1;
    });
    starts[parts.length] = at;
    return { text: `\u0000${parts.join("\u0000")}`, starts };
}

// Built once per catalogue, so a keystroke only compares.
const searchIndexes = new WeakMap<readonly Category[], SearchIndex>();

function searchIndex(categories: readonly Category[]): SearchIndex {
    let index = searchIndexes.get(categories);
    if (index === undefined) {
        const matches: SearchMatch[] = [];
        const titles: string[] = [];
        const filings: string[] = [];
        for (const category of categories) {
            for (const preset of category.presets ?? []) {
                matches.push({ preset, category });
                titles.push(`${normalise(preset.label)}\u0000${normalise(preset.name)}`);
                filings.push(`${normalise(category.name)}\u0000${normalise(preset.subcategory)}\u0000${normalise(preset.package)}`);
            }
        }
        const count = matches.length;
        index = { matches, titles: indexText(titles), filings: indexText(filings), best: new Uint8Array(count),
                  matched: new Int32Array(count), quality: new Int32Array(count), touched: new Int32Array(count), found: new Int32Array(count) };
        searchIndexes.set(categories, index);
    }
    return index;
}

/** Builds the catalogue's index and searches it once, so that the first keystroke finds the
    search's code compiled. */
export function prepareSearch(categories: readonly Category[]): void {
    searchCatalogue(categories, "a e", []);
}

const wordCharacter = /[\p{L}\p{N}]/u;

/** Whether `wordCharacter` matches the character, tested without it for ASCII. */
function isWordCharacter(code: number): boolean {
    if (code < 0x80)
        return (code >= 0x61 && code <= 0x7a) || (code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5a);
    return wordCharacter.test(String.fromCharCode(code));
}

export interface Term {
    text: string;
    /** The query's own word, not a synonym or a shortened form of it. */
    own: boolean;
    /** Counts only at the start of a word (a shortened form). */
    wordStartOnly: boolean;
}

/** For each word of the query, the terms it is searched by. */
export function queryTerms(query: string, synonyms: readonly string[][]): Term[][] {
    return queryWords(query).map((word) => {
        const terms = searchTerms(word, synonyms).map((text, i) => ({ text, own: i === 0, wordStartOnly: false }));
        const shortened = shortenedForm(terms[0]?.text ?? "");
        if (shortened !== "")
            terms.push({ text: shortened, own: false, wordStartOnly: true });
        return terms;
    });
}

// A term's quality in an entry: by where it lies, 2 more in the label or name than in the category,
// subcategory or package, 1 more for the query's own word than a synonym or a shortened form.
const atWordStart = 8;
const insideWord = 4;
const inTitle = 2;
const ownWord = 1;
const bestQuality = atWordStart + inTitle + ownWord;

/** Raises each entry's best quality of the current word to what the term gives in one part of
    the index (`bonus` for the part and the term). Returns the count of `touched`, which gains the
    entries that had no quality yet. */
function findTerm(index: SearchIndex, part: IndexText, term: Term, bonus: number, touchedCount: number): number {
    const { text, starts } = part;
    const { best, touched } = index;
    const atStart = atWordStart + bonus;
    const inside = term.wordStartOnly ? 0 : insideWord + bonus;
    let entry = 0;
    for (let at = text.indexOf(term.text); at >= 0; at = text.indexOf(term.text, at + 1)) {
        while (starts[entry + 1] <= at)
            ++entry;
        const wordStart = !isWordCharacter(text.charCodeAt(at - 1));
        const quality = wordStart ? atStart : inside;
        if (quality > best[entry]) {
            if (best[entry] === 0)
                touched[touchedCount++] = entry;
            best[entry] = quality;
        }
        // Nothing later in this entry's part gives more.
        if (wordStart)
            at = starts[entry + 1] - 1;
    }
    return touchedCount;
}

/** `entries` into `sorted` by `key` of each, highest first, equals in their order (a counting sort). */
function sortDescending(entries: Int32Array, key: Int32Array, highest: number, sorted: Int32Array): void {
    const firsts = new Int32Array(highest + 2);
    for (const entry of entries)
        ++firsts[highest - key[entry] + 1];
    for (let k = 1; k <= highest + 1; ++k)
        firsts[k] += firsts[k - 1];
    for (const entry of entries)
        sorted[firsts[highest - key[entry]]++] = entry;
}

/** The presets that match any word of the query, best first: more of the query's words, then the
    sum of their qualities, then catalogue order. A preset listed under two categories matches twice.
    A word's quality is its best term's; a shortened form counts only at the start of a word. */
export function searchCatalogue(categories: readonly Category[], query: string, synonyms: readonly string[][]): SearchMatch[] {
    const words = queryTerms(query, synonyms);
    if (words.length === 0)
        return [];
    const index = searchIndex(categories);
    const { best, matched, quality, touched, found } = index;
    let foundCount = 0;
    for (const terms of words) {
        let touchedCount = 0;
        for (const term of terms) {
            const own = term.own ? ownWord : 0;
            touchedCount = findTerm(index, index.titles, term, inTitle + own, touchedCount);
            touchedCount = findTerm(index, index.filings, term, own, touchedCount);
        }
        for (let i = 0; i < touchedCount; ++i) {
            const entry = touched[i];
            if (matched[entry] === 0)
                found[foundCount++] = entry;
            matched[entry] += 1;
            quality[entry] += best[entry];
            best[entry] = 0;
        }
    }

    const inCatalogueOrder = found.subarray(0, foundCount).sort();
    const byQuality = touched.subarray(0, foundCount);
    sortDescending(inCatalogueOrder, quality, bestQuality * words.length, byQuality);
    const ranked = found.subarray(0, foundCount);
    sortDescending(byQuality, matched, words.length, ranked);
    const results = new Array<SearchMatch>(foundCount);
    ranked.forEach((entry, i) => {
        results[i] = index.matches[entry];
        matched[entry] = 0;
        quality[entry] = 0;
    });
    return results;
}
