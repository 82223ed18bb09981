import { render } from "preact";
import "./styles.css";
import { callNative } from "./common/bridge";
import { mark } from "./common/marks";
import { listenForTheme } from "./common/theme";
import { BrowserPage, listenForBrowser } from "./browser/BrowserPage";
import { listenForCards, requestCardData } from "./cards/state";
import { CurrentPresetPage, listenForCurrentPreset, requestCurrentPresetInfo } from "./current/CurrentPreset";
import { LoginPage } from "./login/LoginPage";
import { listenForPresets, requestPresetData } from "./presets/state";
import { listenForSounds, requestSoundData } from "./sounds/state";

// One entry for every page: the last segment of the address names the route (views open
// /v/<id>/<route>). The address never changes afterwards: recovery reloads the route.
const route = location.pathname.split("/").filter((segment) => segment !== "").pop() ?? "";
const root = document.getElementById("app")!;
document.documentElement.dataset.route = route;
mark("vardel:start");

// A file dropped anywhere but on a drop zone would open in the view in place of the page.
window.addEventListener("dragover", (event) => {
    if (event.defaultPrevented)
        return;
    event.preventDefault();
    if (event.dataTransfer !== null)
        event.dataTransfer.dropEffect = "none";
});
window.addEventListener("drop", (event) => event.preventDefault());

// Every listener first, then the questions (their answers are held until the editor shows
// the page), then the ready call.
listenForTheme();
if (route === "current-preset") {
    listenForCurrentPreset();
    requestCurrentPresetInfo();
    // The ready call settles once the editor shows the page: the question asked while hidden
    // never will, so it is asked again.
    callNative("pageReady").then(() => requestCurrentPresetInfo());
    render(<CurrentPresetPage />, root);
} else if (route === "login") {
    // The sign-in window's page: its natives answer at once, with no ready call.
    render(<LoginPage />, root);
} else {
    listenForPresets();
    listenForSounds();
    listenForCards();
    listenForBrowser();
    requestPresetData();
    requestSoundData();
    requestCardData();
    callNative("pageReady");
    render(<BrowserPage />, root);
}
