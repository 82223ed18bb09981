/*
 * Names the keys under which settings are stored, so that the store, its start-up defaults and the
 * migrations use the same text. The text is what ties a value to its key in the file: changing one
 * leaves values already stored under the old text unread. Keys are compared with their case, so
 * the mix of underscores and capitals must stay as it is.
 */
#pragma once

// Every key of settings.json, named after its text.
namespace settings_keys
{
    // Written with their defaults at start-up when missing (SettingsStore::getStartupDefaults).
    inline constexpr const char* autoplay_max_duration        = "autoplay_max_duration";
    inline constexpr const char* recorder_release_time        = "recorder_release_time";
    inline constexpr const char* dnd_filename_format          = "dnd_filename_format";
    inline constexpr const char* t2p_strict_mode              = "t2p_strict_mode";
    // The default is true, and the EnableReactAAG migration also turns a stored false on once.
    inline constexpr const char* use_react_aag                = "use_react_aag";
    inline constexpr const char* use_react_login              = "use_react_login";
    inline constexpr const char* num_opens_new_icon_aag       = "num_opens_new_icon_aag";
    inline constexpr const char* enable_stems                 = "enable_stems";
    inline constexpr const char* standalone_always_on_top     = "standalone_always_on_top";
    // Starts at 0, and the three flags after it start as false.
    inline constexpr const char* dnd_reminder_recording_count = "dnd_reminder_recording_count";
    inline constexpr const char* dnd_reminder_shown_3         = "dnd_reminder_shown_3";
    inline constexpr const char* dnd_reminder_shown_10        = "dnd_reminder_shown_10";
    inline constexpr const char* dnd_reminder_eligible        = "dnd_reminder_eligible";

    // This key and those below have no row in the start-up table, so reading one gives void until
    // something stores it. For this one, the AddWelcomeScreenSetting migration writes true when no
    // value is there.
    inline constexpr const char* show_welcome_screen          = "show_welcome_screen";
    inline constexpr const char* show_plugin_get_started      = "show_plugin_get_started";
    inline constexpr const char* drag_and_drop_path           = "drag_and_drop_path";
    inline constexpr const char* aag_user_assets_path         = "aag_user_assets_path";
    inline constexpr const char* theme                        = "theme";
    inline constexpr const char* themeBeforeHalloween         = "themeBeforeHalloween";
    inline constexpr const char* halloweenUnlockedYear        = "halloweenUnlockedYear";
    inline constexpr const char* presetIconSize               = "presetIconSize";
    inline constexpr const char* standalone_window_state      = "standalone_window_state";
    inline constexpr const char* standalone_output_routing    = "standalone_output_routing";
    inline constexpr const char* presetBrowserHidden          = "presetBrowserHidden";
    inline constexpr const char* presetBrowserWidth           = "presetBrowserWidth";
    inline constexpr const char* editColumnWidth              = "editColumnWidth";
    inline constexpr const char* sendHost                     = "sendHost";
    inline constexpr const char* local_browser_media          = "local_browser_media";
    inline constexpr const char* quick_tips_enabled           = "quick_tips_enabled";
    /** Followed by the tip's id: one key per quick tip. */
    inline constexpr const char* quick_tip_seen_prefix        = "quick_tip_seen_";
    inline constexpr const char* repo_cache_expiry            = "repo_cache_expiry";
    inline constexpr const char* enable_vswpb                 = "enable_vswpb";
}
