import { useEffect, useState } from "preact/hooks";
import { callNative, onPageEvent } from "../common/bridge";

// The sign-in window's route. Its natives answer plain arrays; the window sends the six
// events below. Screens: the sign-in form, the e-mailed link, a sign-in in progress
// elsewhere (link or browser), and the consent step after a sign-in.

type Screen = "signin" | "linkSent" | "waiting" | "consent" | "done";

interface Notice {
    text: string;
    error: boolean;
}

async function callList(name: string, ...args: unknown[]): Promise<unknown[]> {
    const value = await callNative(name, ...args);
    return Array.isArray(value) ? value : [];
}

function textOf(detail: unknown): string {
    return typeof detail === "string" ? detail : "";
}

export function LoginPage() {
    const [screen, setScreen] = useState<Screen>("signin");
    const [email, setEmail] = useState("");
    const [password, setPassword] = useState("");
    const [busy, setBusy] = useState(false);
    const [notice, setNotice] = useState<Notice | null>(null);
    const [showSSO, setShowSSO] = useState(false);
    const [version, setVersion] = useState("");

    useEffect(() => {
        onPageEvent("loginSuccess", async () => {
            setBusy(false);
            setNotice(null);
            const [wantsConsent] = await callList("getShouldShowMarketingConsent");
            setScreen(wantsConsent === true ? "consent" : "done");
        });
        onPageEvent("signInStarted", () => {
            setNotice(null);
            setScreen("waiting");
        });
        onPageEvent("closeModals", () => {
            setBusy(false);
            setNotice(null);
            setScreen((current) => (current === "done" || current === "consent" ? "signin" : current));
        });
        onPageEvent("notification", (detail) => {
            setBusy(false);
            setNotice({ text: textOf(detail), error: true });
            setScreen("signin");
        });
        onPageEvent("magicLinkSuccess", (detail) => {
            setNotice({ text: textOf(detail), error: false });
            setScreen("linkSent");
        });
        onPageEvent("magicLinkError", (detail) => setNotice({ text: textOf(detail), error: true }));

        callList("getSSOButtonsVisibility").then(([visible]) => setShowSSO(visible === true));
        callList("getVersionString").then(([text]) => setVersion(typeof text === "string" ? text : ""));
        callList("getUserEmail").then(([stored]) => {
            if (typeof stored === "string" && stored !== "")
                setEmail(stored);
        });
    }, []);

    const signIn = async (event: Event) => {
        event.preventDefault();
        setBusy(true);
        setNotice(null);
        const [success, , detail, outcome] = await callList("loginWithEmail", email, password);
        setBusy(false);
        if (success !== true) {
            const text = typeof detail === "string" && detail !== "" ? detail
                       : outcome === "auth_failed" ? "Those details didn't match an account." : "Sign-in failed.";
            setNotice({ text, error: true });
        }
        setPassword("");
    };

    const requestLink = async () => {
        setNotice(null);
        setBusy(true);
        const [sent, message] = await callList("requestMagicLink", email);
        setBusy(false);
        if (sent !== true && typeof message === "string")
            setNotice({ text: message, error: true });
    };

    const browserSignIn = async () => {
        const [started] = await callList("oauthSignIn", "browser");
        if (started !== true)
            setNotice({ text: "The browser could not be opened.", error: true });
    };

    const consent = async (accepted: boolean) => {
        setBusy(true);
        const [saved, why] = await callList("saveMarketingPreference", accepted);
        setBusy(false);
        if (saved !== true && typeof why === "string")
            setNotice({ text: why, error: true });
        await callNative("marketingConsentComplete");
    };

    const link = (key: string, label: string) => (
        <a href="#" class="login-link" data-link={key} onClick={(e) => { e.preventDefault(); callNative("openURL", key); }}>{label}</a>
    );

    return (
        <div class="login" id="login" data-screen={screen}>
            <div class="login-card">
                <h1 class="login-title">Sign in to Vardel Studio</h1>
                {notice !== null && <p class={notice.error ? "login-notice error" : "login-notice"} role="status">{notice.text}</p>}

                {screen === "signin" && (
                    <form class="login-form" onSubmit={signIn}>
                        <label>E-mail
                            <input type="email" name="email" autocomplete="username" value={email}
                                   onInput={(e) => setEmail((e.target as HTMLInputElement).value)} />
                        </label>
                        <label>Password
                            <input type="password" name="password" autocomplete="current-password" value={password}
                                   onInput={(e) => setPassword((e.target as HTMLInputElement).value)} />
                        </label>
                        <button type="submit" class="login-primary" disabled={busy || email === "" || password === ""}>Sign in</button>
                        <button type="button" class="login-secondary" id="magic-link" disabled={busy || email === ""} onClick={requestLink}>
                            E-mail me a sign-in link
                        </button>
                        {showSSO && (
                            <button type="button" class="login-secondary" id="sso" onClick={browserSignIn}>Sign in with the browser</button>
                        )}
                        <p class="login-links">{link("forgotPassword", "Forgot password?")} · {link("signup", "Create an account")}</p>
                    </form>
                )}

                {screen === "linkSent" && (
                    <div class="login-step" id="link-sent">
                        <p>We've e-mailed a sign-in link to <strong>{email}</strong>. Open it on this computer to sign in.</p>
                        <button type="button" class="login-secondary" onClick={() => { setNotice(null); setScreen("signin"); }}>Back</button>
                    </div>
                )}

                {screen === "waiting" && (
                    <div class="login-step" id="waiting"><p>Signing you in…</p></div>
                )}

                {screen === "consent" && (
                    <div class="login-step" id="consent">
                        <p>Would you like to hear about new sounds, updates and offers by e-mail?</p>
                        <button type="button" class="login-primary" disabled={busy} onClick={() => consent(true)}>Yes, keep me posted</button>
                        <button type="button" class="login-secondary" disabled={busy} onClick={() => consent(false)}>No thanks</button>
                    </div>
                )}

                {screen === "done" && <div class="login-step" id="signed-in"><p>Signed in.</p></div>}

                <p class="login-footer">{link("privacy", "Privacy")} · {link("terms", "Terms")}{version !== "" && <span class="muted"> · {version}</span>}</p>
            </div>
        </div>
    );
}
