// The sign-in window's route. The sign-in window fills it in with its own natives and events;
// until then it shows the frame that those go into.
export function LoginPage() {
    return (
        <div class="login" id="login">
            <h1 class="login-title">Sign in to Vardel Studio</h1>
            <p class="placeholder">Sign-in is opening…</p>
        </div>
    );
}
