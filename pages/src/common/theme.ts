import { onPageEvent } from "./bridge";
import { createStore } from "./store";

// The theme events set custom properties on the document; the stylesheet reads them.
export const themeNames = ["classic", "darker", "graphite", "halloween"] as const;
export type IconSize = "compact" | "large";

export const iconSize = createStore<IconSize>("compact");

const colourPattern = /^#[0-9A-Fa-f]{6}$/;

function style(): CSSStyleDeclaration {
    return document.documentElement.style;
}

export function listenForTheme(): void {
    onPageEvent("setThemeBackground", (detail) => {
        if (typeof detail === "string" && colourPattern.test(detail))
            style().setProperty("--background", detail);
    });
    onPageEvent("setThemeAccent", (detail) => {
        if (detail === "")
            style().removeProperty("--accent");
        else if (typeof detail === "string" && colourPattern.test(detail))
            style().setProperty("--accent", detail);
    });
    onPageEvent("setThemeName", (detail) => {
        if (typeof detail === "string" && (themeNames as readonly string[]).includes(detail))
            document.documentElement.dataset.theme = detail;
    });
    onPageEvent("setPresetIconSize", (detail) => {
        if (detail === "compact" || detail === "large") {
            iconSize.set(detail);
            document.documentElement.dataset.iconSize = detail;
        }
    });
}

export function rowHeightFor(size: IconSize): number {
    return size === "large" ? 48 : 32;
}
