// The product's web service as a process of its own, on 127.0.0.1, for checks that drive the
// real program: an account (password, magic link, browser sign-in with an S256 check of the
// code verifier), the package list with thumbnails and installable archives, and the account's
// session data.
//
//   vardel_fake_services --origin-file F [--log F] [--mailbox F] [--email E --password P] [--work DIR]
//                        [--presets F] [--language-model-key HEX]
//
// Writes "http://127.0.0.1:<port>" to the origin file once it listens; each request becomes
// one line of the log ("METHOD path" and, for the browser sign-in, what was checked); a
// requested sign-in link is written to the mailbox; the presets file, when given, is the preset
// browser's catalogue (an empty one otherwise). Passwords and tokens are never logged.
// Ends on SIGTERM or SIGINT.
//
// Also the sound-effects library (a listing of two sounds, their previews and masters; the
// second master comes slowly, in about 6 s) and the language-model service at /v1/messages: a plan
// of the request's first four candidate assets, or a caption for a picture. The language-model
// key it delivers is --language-model-key (default VARDEL_FAKE_LANGUAGE_MODEL_KEY, else none).
// The analytics relay's import logs each event as "event NAME" (with "Succeeded=" when given).

#include "content/packages/ArchiveChecksum.h"
#include "support/FakeWebService.h"
#include "support/ZipFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <csignal>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

using vardel::test::FakeWebService;

namespace
{
    // Set by the signal handler and polled by the loop at the end of main.
    std::atomic<bool> stopRequested { false };

    // Does nothing but store the flag, because little else may be done inside a signal handler.
    // The orderly end is left to main.
    void requestStop (int) { stopRequested = true; }

    // Gives the argument that follows name, taken as it stands even if it begins with dashes. The
    // fallback serves when name is absent or is the last argument; an empty value that was passed
    // is kept.
    juce::String argument (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {})
    {
        const auto index = args.indexOf (name);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
    }

    // Base64 in its URL form: '-' and '_' replace '+' and '/', and the padding goes. A 32-byte
    // hash thus gives 43 characters instead of 44.
    juce::String base64Url (const juce::MemoryBlock& bytes)
    {
        return juce::Base64::toBase64 (bytes.getData(), bytes.getSize()).replaceCharacter ('+', '-').replaceCharacter ('/', '_').trimCharactersAtEnd ("=");
    }

    // The challenge that belongs to a code verifier: the raw 32 digest bytes are encoded, not
    // their hexadecimal text, since the client's challenge is made that way.
    juce::String s256 (const juce::String& verifier)
    {
        const juce::SHA256 hash (verifier.toRawUTF8(), verifier.getNumBytesAsUTF8());
        return base64Url (hash.getRawData());
    }

    /** One package archive in the installer's layout, and its list entry. */
    struct Package
    {
        // The size is display text such as "12.3 KB", made from the archive's real length, and
        // goes into the list unchanged.
        juce::String name, slug, description, size;
        juce::MemoryBlock archive;
        juce::String md5;
    };

    // Writes <slug>.zip into work, which must already exist, and reads it back. Name and slug are
    // pasted into the manifest without JSON escaping, so they must hold no quotes or backslashes.
    Package makePackage (const juce::File& work, const juce::String& name, const juce::String& slug, const juce::String& description)
    {
        const auto top = slug;   // the archive's top folder is the slug
        // The asset path in the manifest is relative to "Factory Assets" in the top folder:
        // "city-nights/tone.wav" stands for "city-nights/Factory Assets/city-nights/tone.wav" in
        // the archive. Both spellings must change together.
        const auto manifest = R"({"manifest_version": 1, "name": ")" + name + R"(", "slug": ")" + slug
                            + R"(", "version": "1.0.0", "resources": [{"presets": [], "images": [], "audio_assets": [")" + slug + R"(/tone.wav"]}]})";

        juce::MemoryBlock wavBytes;
        {
            // The writer owns the stream and completes the WAV header and the memory block when it
            // is destroyed. The inner scope makes that happen before wavBytes goes into the
            // archive.
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wavBytes, false), 48000.0, 1, 16, {}, 0));
            juce::AudioBuffer<float> tone (1, 48000);
            // One second of a quiet sine: 0.0577 radians a sample at 48000 samples a second is
            // about 441 Hz.
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (0, i, 0.2f * std::sin ((float) i * 0.0577f));
            writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        }

        const auto file = work.getChildFile (slug + ".zip");
        vardel::test::writeZipFixture (file, { vardel::test::ZipFixtureEntry::text (top + "/manifest.json", manifest),
                                               { top + "/Factory Assets/" + slug + "/tone.wav", wavBytes } }, 6);
        // The three empty members are size, archive and md5, filled in below once the file exists.
        Package package { name, slug, description, {}, {}, {} };
        file.loadFileAsData (package.archive);
        // The checksum is taken over the very bytes that are served later, so a download can be
        // verified against the list entry.
        Md5Digest digest;
        digest.update (package.archive.getData(), package.archive.getSize());
        package.md5 = digest.finish();
        package.size = juce::String ((double) package.archive.getSize() / 1024.0, 1) + " KB";
        return package;
    }

    juce::Image makeThumbnail (juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, 132, 132, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (colour, 0, 0, colour.darker (0.8f), 132, 132, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        // The circle spans 36 to 96 on both axes, which centres it on 66, the middle of the
        // 132-pixel image.
        g.drawEllipse (36, 36, 60, 60, 4);
        return image;
    }

    /** A 16-bit WAV of a decaying noise-and-tone texture, as a body. */
    std::string wavOf (double sampleRate, int channels, double seconds, float pitch)
    {
        // As in makePackage, the writer must be gone before the bytes are read, or the header
        // would not be complete.
        juce::MemoryBlock bytes;
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate,
                                                                                     (unsigned) channels, 16, {}, 0));
            juce::AudioBuffer<float> sound (channels, (int) (sampleRate * seconds));
            // The fixed seed makes the same arguments give the same bytes in every run. Each
            // channel draws its own noise, while the tone is common to them.
            juce::Random random (7);
            for (int i = 0; i < sound.getNumSamples(); ++i)
            {
                // The envelope falls in a straight line from 0.5 towards 0. Tone and noise
                // together reach at most 1, so no sample goes beyond 0.5 and nothing clips.
                const auto envelope = 0.5f * (1.0f - (float) i / (float) sound.getNumSamples());
                for (int c = 0; c < channels; ++c)
                    sound.setSample (c, i, envelope * (0.6f * std::sin ((float) i * pitch) + 0.4f * (random.nextFloat() * 2.0f - 1.0f)));
            }
            writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
        }
        // The length is passed explicitly because the audio contains zero bytes, which would
        // otherwise end the string.
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    /** The service's answer around one model text. */
    std::string modelEnvelope (const juce::String& modelText)
    {
        // DynamicObject is reference-counted: the var that wraps each one below takes it over, so
        // nothing here is deleted by hand.
        auto* part = new juce::DynamicObject();
        part->setProperty ("type", "text");
        part->setProperty ("text", modelText);
        auto* envelope = new juce::DynamicObject();
        envelope->setProperty ("id", "msg_fake");
        envelope->setProperty ("type", "message");
        envelope->setProperty ("content", juce::Array<juce::var> { juce::var (part) });
        envelope->setProperty ("stop_reason", "end_turn");
        // The model text becomes a JSON string inside this JSON. When it is a plan, which is JSON
        // itself, its quotes are escaped here and the client has to parse twice.
        return juce::JSON::toString (juce::var (envelope), true).toStdString();
    }

    /** The plan for a generation request: its first four candidate assets (repeated when fewer
        came), each labelled by its name's last part ("city street" of "ambience urban, city
        street"); a caption for a picture. */
    std::string modelAnswer (const std::string& requestBody)
    {
        const auto text = juce::String::fromUTF8 (requestBody.data(), (int) requestBody.size());
        // The request is searched as raw text, so both spacings of the key are tried. A prompt
        // that merely quotes these words does not match, because its quotes are escaped in the
        // body.
        if (text.contains (R"("type": "image")") || text.contains (R"("type":"image")"))
            return modelEnvelope (R"({"caption": "Rain on a window at night, distant traffic"})");

        // The candidates are the lines between the asset tags of the (JSON-escaped) prompt.
        const auto list = text.fromFirstOccurrenceOf ("<available_assets>", false, false).upToFirstOccurrenceOf ("</available_assets>", false, false);
        // Since the body is not parsed, a line break in the prompt is still a backslash and an n.
        // These are turned into real line feeds before the split. Without the opening tag the list
        // is empty, and so is the plan.
        juce::StringArray candidates;
        candidates.addTokens (list.replace ("\\r", "").replace ("\\n", "\n"), "\n", {});
        candidates.trim();
        candidates.removeEmptyStrings();

        juce::Array<juce::var> labels, assets;
        // The index wraps round, so candidates A, B and C give A, B, C, A. The test for an empty
        // list also keeps the remainder from dividing by zero.
        for (int i = 0; i < 4 && ! candidates.isEmpty(); ++i)
        {
            const auto& name = candidates[i % candidates.size()];
            // The asset must come back in the spelling the client sent, so the JSON escaping of
            // quotes is undone.
            assets.add (name.replace ("\\\"", "\""));
            // Both calls return the whole string when the separator is missing. "ambience urban,
            // city_street" becomes "street", and a name with neither separator is its own label.
            labels.add (name.fromLastOccurrenceOf (",", false, false).fromLastOccurrenceOf ("_", false, false).trim());
        }
        // The two arrays run in parallel: labels[i] belongs to assets[i].
        auto* plan = new juce::DynamicObject();
        plan->setProperty ("labels", labels);
        plan->setProperty ("assets", assets);
        return modelEnvelope (juce::JSON::toString (juce::var (plan), true));
    }

    std::string pngOf (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }
}

int main (int argc, char* argv[])
{
    // JUCE has to be initialised before the images and graphics below are used, and has to outlast
    // them.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // An option that was not given leaves an empty path, which equals juce::File(). The
    // comparisons with juce::File() further down test for that.
    const juce::File originFile (argument (args, "--origin-file"));
    const juce::File logFile (argument (args, "--log"));
    const juce::File mailbox (argument (args, "--mailbox"));
    const auto email = argument (args, "--email", "ann@example.com");
    const auto password = argument (args, "--password", "correct horse");
    const auto* keyVariable = std::getenv ("VARDEL_FAKE_LANGUAGE_MODEL_KEY");
    // The option wins over the environment variable. With neither, the key is delivered as an
    // empty string.
    const auto deliveredKey = argument (args, "--language-model-key", keyVariable != nullptr ? juce::String (keyVariable) : juce::String());
    const juce::File work (argument (args, "--work", juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vardel-fake-services").getFullPathName()));
    const juce::File presetsFile (argument (args, "--presets"));
    // Checked before anything is created on disk or any route is set up.
    if (originFile == juce::File())
    {
        std::cerr << "usage: vardel_fake_services --origin-file F [--log F] [--mailbox F] [--email E --password P] [--work DIR] [--presets F]\n";
        return 2;
    }
    // makePackage writes its archives here, so the folder has to exist first.
    work.createDirectory();

    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);

    // Guards the log file, the token counter and the pending codes, which the route handlers
    // share. It is not recursive: log and tokens both take it, so neither may be called while it
    // is held.
    std::mutex lock;
    std::map<std::string, std::pair<std::string, std::string>> codes;   // code -> (challenge, redirect)
    int issued = 0;
    auto log = [&] (const juce::String& line)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (logFile != juce::File())
            logFile.appendText (line + "\n");
    };
    // Gives two JSON members without braces, so that callers can add others beside them. The first
    // call yields "access":"fake-access-1","refresh":"fake-refresh-1", and each later call counts
    // up by one.
    auto tokens = [&]
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++issued;
        return R"("access":"fake-access-)" + std::to_string (issued) + R"(","refresh":"fake-refresh-)" + std::to_string (issued) + "\"";
    };

    FakeWebService service;
    // Needed this early because the package list holds absolute addresses.
    const auto origin = service.getOrigin();
    // The e-mail address is pasted in without escaping, so the one given on the command line must
    // hold no quotes or backslashes. The magic-link answer embeds this same object.
    const std::string user = R"({"id":5,"email":")" + email.toStdString() + R"(","name":"Ann","date_joined":"2026-12-01T10:00:00Z","external_id":"ext-5"})";

    std::vector<Package> packages { makePackage (work, "Forest Ambience", "forest-ambience", "Wind in tall pines, birds at dawn and rain on leaves, recorded in the hills."),
                                    makePackage (work, "City Nights", "city-nights", "Traffic, distant sirens and late-night streets.") };

    juce::Array<juce::var> list;
    // Adds one package to the list. The var takes over the new object, and an empty archive,
    // checksum or thumbnail is sent as an empty string rather than left out.
    auto addEntry = [&] (const juce::String& name, const juce::String& slug, const juce::String& description, const juce::String& size,
                         const juce::String& archive, const juce::String& checksum, const juce::String& thumbnail)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("name", name);
        entry->setProperty ("slug", slug);
        entry->setProperty ("desc", description);
        entry->setProperty ("pkg_size", size);
        entry->setProperty ("version", "1.0.0");
        entry->setProperty ("audio_quality", "24-bit / 48 kHz");
        entry->setProperty ("released_at", "2026-11-02T09:00:00Z");
        entry->setProperty ("tags", juce::Array<juce::var> { "ambience", "field recording" });
        entry->setProperty ("categories", juce::Array<juce::var> { "Ambience" });
        entry->setProperty ("thumbnail", thumbnail);
        entry->setProperty ("pkg_url", archive);
        entry->setProperty ("checksum", checksum);
        entry->setProperty ("requirements", new juce::DynamicObject());
        list.add (juce::var (entry));
    };
    // These addresses must agree with the routes set up below. The archive routes come from the
    // same packages, but each thumbnail route is written out by hand, so another package needs one
    // of its own.
    for (const auto& package : packages)
        addEntry (package.name, package.slug, package.description, package.size, origin + "/archives/" + package.slug + ".zip", package.md5,
                  origin + "/media/" + package.slug + ".png");
    // The factory content is listed third; the program's own copy installs it.
    addEntry ("Factory Content", "DIZadozed", "The sounds, presets and templates that come with Vardel Studio.", "60 MB", "", "", "");
    // The list is turned into text once, so an entry added after this line would not be served.
    const auto listText = juce::JSON::toString (juce::var (list), true).toStdString();

    // Logs method, path and status, as in "GET /api/v1/user/ 200", and hands the reply on
    // unchanged, so a handler can wrap its return value in it.
    auto logged = [&] (FakeWebService::Reply reply, const FakeWebService::Received& r)
    {
        log (juce::String (r.method) + " " + juce::String (r.path) + " " + juce::String (reply.status));
        return reply;
    };

    // The form's username field carries the e-mail address. Tokens are made only on success, so a
    // refused sign-in does not advance the counter.
    service.route ("POST", "/api/v1/token/", [&] (const FakeWebService::Received& r)
    {
        if (juce::String (r.formField ("username")) == email && juce::String (r.formField ("password")) == password)
            return logged (FakeWebService::Reply::json (200, "{" + tokens() + R"(,"detail":"Signed in"})"), r);
        return logged (FakeWebService::Reply::json (401, R"({"detail":"No active account found with the given credentials"})"), r);
    });
    // Answers with a new pair whatever refresh token was sent.
    service.route ("POST", "/api/v1/token/refresh/", [&] (const FakeWebService::Received& r) { return logged (FakeWebService::Reply::json (200, "{" + tokens() + "}"), r); });
    service.route ("GET", "/api/v1/user/", [&] (const FakeWebService::Received& r) { return logged (FakeWebService::Reply::json (200, user), r); });
    service.route ("GET", "/api/v1/packages/", [&] (const FakeWebService::Received& r) { return logged (FakeWebService::Reply::json (200, listText), r); });
    // Read once at the start; later edits of the presets file have no effect on a running service.
    const auto presetsText = (presetsFile.existsAsFile() ? presetsFile.loadFileAsString() : juce::String (R"({"preset_browser":{"version":2}})")).toStdString();
    service.route ("GET", "/api/v1/presets/", [&] (const FakeWebService::Received& r) { return logged (FakeWebService::Reply::json (200, presetsText), r); });
    // Built as an object rather than pasted text, so a key with special characters is still
    // escaped properly.
    auto* keyAnswer = new juce::DynamicObject();
    keyAnswer->setProperty ("claude-api-key", deliveredKey);
    const auto keyText = juce::JSON::toString (juce::var (keyAnswer), true).toStdString();
    service.route ("GET", "/api/v1/key-delivery/", [&] (const FakeWebService::Received& r) { return logged (FakeWebService::Reply::json (200, keyText), r); });
    service.route ("GET", "/api/v1/notifications/active/", [&] (const FakeWebService::Received& r) { return logged (FakeWebService::Reply::json (200, "{}"), r); });

    service.route ("POST", "/api/v2/magic-link/request/", [&] (const FakeWebService::Received& r)
    {
        // This request has a JSON body, unlike the password form. A malformed body parses to a
        // void value, reads as an empty address and normally ends in the 400 answer.
        const auto asked = juce::JSON::parse (juce::String (r.body))["email"].toString();
        if (asked != email)
            return logged (FakeWebService::Reply::json (400, R"({"detail":"We couldn't find an account with that e-mail address."})"), r);
        // Each request overwrites the mailbox, so only the newest link is valid. Without a mailbox
        // the answer is still 200, but no link is kept and none can be verified.
        if (mailbox != juce::File())
            mailbox.replaceWithText ("vardel-studio://login?token=fake-link-" + juce::String (juce::Random::getSystemRandom().nextInt64() & 0xffffff));
        return logged (FakeWebService::Reply::json (200, R"({"detail":"Check your inbox for a sign-in link."})"), r);
    });
    service.route ("GET", "/api/v2/magic-link/verify/", [&] (const FakeWebService::Received& r)
    {
        // The mailbox file is the only record of the issued link, and it is read anew for each
        // check. The test for an empty value keeps a request without a token from matching when no
        // link was issued. A link stays valid until the next one replaces it.
        const auto expected = mailbox.loadFileAsString().fromFirstOccurrenceOf ("token=", false, false).trim();
        if (expected.isEmpty() || juce::String (r.queryParameter ("token")) != expected)
            return logged (FakeWebService::Reply::json (400, R"({"detail":"This link has expired."})"), r);
        return logged (FakeWebService::Reply::json (200, "{" + tokens() + R"(,"user":)" + user + "}"), r);
    });

    service.route ("GET", "/o/authorize/", [&] (const FakeWebService::Received& r)
    {
        // The challenge and the redirect address are kept under the new code. Only the challenge
        // is looked at again, when the code is exchanged.
        const auto challenge = r.queryParameter ("code_challenge");
        const auto redirect = r.queryParameter ("redirect_uri");
        const auto code = "code-" + std::to_string (juce::Random::getSystemRandom().nextInt (1 << 30));
        {
            // The inner scope releases the lock before log is called, which takes the same one.
            const std::lock_guard<std::mutex> guard (lock);
            codes[code] = { challenge, redirect };
        }
        log ("GET /o/authorize/ method=" + juce::String (r.queryParameter ("code_challenge_method")));
        FakeWebService::Reply reply;
        reply.status = 302;
        // The state goes back to the client as it came, escaped again because it arrives here
        // decoded. The code is appended with a question mark, so the redirect address should have
        // no query of its own.
        reply.redirectTo = redirect + "?code=" + code + "&state=" + juce::URL::addEscapeChars (juce::String (r.queryParameter ("state")), true).toStdString();
        return reply;
    });
    service.route ("POST", "/o/token/", [&] (const FakeWebService::Received& r)
    {
        // Stays empty when the code is unknown, which the check below treats as a failure.
        std::pair<std::string, std::string> stored;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Finding and erasing under one lock makes each code good for a single exchange. It is
            // used up even if the verifier then proves wrong, so the client has to authorise
            // again.
            const auto found = codes.find (r.formField ("code"));
            if (found != codes.end())
            {
                stored = found->second;
                codes.erase (found);
            }
        }
        // The verifier is hashed and compared with the challenge stored at the start of the
        // sign-in. A code that was issued without a challenge is refused.
        const bool verified = ! stored.first.empty() && s256 (juce::String (r.formField ("code_verifier"))) == juce::String (stored.first);
        log ("POST /o/token/ s256=" + juce::String (verified ? "passed" : "failed"));
        if (! verified)
            return FakeWebService::Reply::json (400, R"({"error":"invalid_grant"})");
        return FakeWebService::Reply::json (200, R"({"access_token":"fake-oauth-access","refresh_token":"fake-oauth-refresh","token_type":"Bearer"})");
    });

    for (const auto& package : packages)
    {
        FakeWebService::Reply archive;
        archive.status = 206;
        archive.contentType = "application/zip";
        // The length is given because a ZIP archive contains zero bytes.
        archive.body.assign (static_cast<const char*> (package.archive.getData()), package.archive.getSize());
        archive.blockDelayMs = 40;   // slow enough to see the progress
        service.route ("GET", ("/archives/" + package.slug + ".zip").toStdString(), archive);
    }
    FakeWebService::Reply forest;
    forest.contentType = "image/png";
    forest.body = pngOf (makeThumbnail (juce::Colour (0xff2f7d4a)));
    service.route ("GET", "/media/forest-ambience.png", forest);
    // The copy carries over the content type, so only the picture has to be replaced.
    FakeWebService::Reply city = forest;
    city.body = pngOf (makeThumbnail (juce::Colour (0xff3a4b8c)));
    service.route ("GET", "/media/city-nights.png", city);

    // The sound-effects library: two sounds, the second one's master slow.
    const auto soundsText = std::string (R"({"results": [)"
        R"({"id": 101, "name": "Rain Heavy", "file_name": "Rain Heavy 50%.wav", "duration": 2.0, "categories": ["Rain"], "is_new": true},)"
        R"({"id": 102, "name": "Wind Gust", "file_name": "Wind Gust.wav", "duration": 2.0, "categories": ["Wind"], "is_new": false}],)"
        R"( "has_more": false})");
    service.route ("GET", "/sfx/api/load-more/", [&] (const FakeWebService::Received& r) { return logged (FakeWebService::Reply::json (200, soundsText), r); });
    // The ids must match those in the listing above. The third value is the delay in milliseconds
    // and is applied only to the master, so both previews come without one.
    for (const auto& [id, pitch, blockDelay] : { std::tuple { 101, 0.031f, 0 }, std::tuple { 102, 0.009f, 1000 } })
    {
        FakeWebService::Reply previewReply;
        previewReply.contentType = "audio/wav";
        // Pitch is in radians a sample, so it is doubled to make up for the preview's lower sample
        // rate: for sound 101 that gives about 218 Hz here and 237 Hz in the master.
        previewReply.body = wavOf (22050.0, 1, 2.0, pitch * 2.0f);
        FakeWebService::Reply master;
        master.contentType = "audio/wav";
        master.body = wavOf (48000.0, 2, 2.0, pitch);
        master.blockDelayMs = blockDelay;
        const auto suffix = std::to_string (id) + "/";
        // The replies are captured by value because they end with this turn of the loop, while the
        // handlers are called much later.
        service.route ("GET", "/sfx/api/preview/" + suffix, [&, previewReply] (const FakeWebService::Received& r) { return logged (previewReply, r); });
        service.route ("GET", "/sfx/api/stream/" + suffix, [&, master] (const FakeWebService::Received& r) { return logged (master, r); });
    }

    service.route ("POST", "/v1/messages", [&] (const FakeWebService::Received& r)
    {
        return logged (FakeWebService::Reply::json (200, modelAnswer (r.body)), r);
    });

    // The analytics relay: one log line per event, its name and, when given, "Succeeded".
    const auto* sourceVariable = std::getenv ("VARDEL_ANALYTICS_RELAY_SOURCE_ID");
    // A variable that is set but empty counts as not set. The id is part of the path, so the
    // program under test has to use the same one to reach this route.
    const std::string sourceId = sourceVariable != nullptr && *sourceVariable != 0 ? sourceVariable : "tr7vpz2hm5xsca";
    service.route ("POST", "/" + sourceId + "/import", [&] (const FakeWebService::Received& r)
    {
        juce::StringArray records;
        // The body holds one JSON record on each line. Blank or malformed lines do not parse to an
        // object and are skipped below.
        records.addLines (juce::String::fromUTF8 (r.body.data(), (int) r.body.size()));
        for (const auto& record : records)
        {
            const auto event = juce::JSON::parse (record);
            if (! event.isObject())
                continue;
            // An absent property is void and is left out of the line, while false is a value and
            // is logged: a failed event named X gives "event X", a tab and "Succeeded=0".
            const auto succeeded = event["properties"]["Succeeded"];
            log ("event " + event["event"].toString() + (succeeded.isVoid() ? juce::String() : "\tSucceeded=" + succeeded.toString()));
        }
        // The count in the answer is fixed and does not follow the number of records. The event
        // lines stand in the log before the line for the request itself.
        return logged (FakeWebService::Reply::json (200, R"({"code":200,"num_records_imported":1,"status":"OK"})"), r);
    });

    // Written only after every route is set up, because whoever waits for this file may send a
    // request as soon as it appears.
    originFile.replaceWithText (origin);
    std::cout << origin << std::endl;

    // The handlers refer to local variables of main, so main has to stay here while requests are
    // served. A stop signal is noticed within about 50 ms.
    while (! stopRequested)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    return 0;
}
