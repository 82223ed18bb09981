#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vardel::platform
{
    /** The local web service that the run command set up for this user: its origin, its
        program and its content folder, read from "deployment.conf" in the user data folder.

        The file holds one "key=value" a line (origin, program, content). It is used only when
        it is a regular file of this user that nobody else may write, its origin is plain http
        to 127.0.0.1 with a port, and its program is an absolute path to an executable file of
        this user or of root that nobody else may write. */
    struct LocalServiceDeployment
    {
        juce::String origin;
        juce::File program;
        juce::File content;
        int port = 0;

        bool isUsable() const noexcept { return port > 0; }

        /** <user data folder>/deployment.conf */
        static juce::File file();

        /** The deployment named by the file, or an unusable one (why in problem, when given). */
        static LocalServiceDeployment read (const juce::File& source, juce::String* problem = nullptr);

        /** The checks of read() on text already loaded (the file's own checks aside). */
        static LocalServiceDeployment parse (const juce::String& text, juce::String* problem = nullptr);
    };

    /** Keeps the local service answering while the product talks to it: a request that finds
        it not answering starts it (detached: it outlives this process, in a session of its
        own) and waits for it. The service itself allows one instance per user, so several
        products starting it at once end with one. Nothing happens until a deployment is
        made active, which the deployment configuration does only when no variable names
        another service. */
    class LocalService
    {
    public:
        /** Makes the deployment the one ensureAnswering() keeps up. */
        static void activate (const LocalServiceDeployment& deployment);

        /** The active deployment (unusable when none). */
        static LocalServiceDeployment active();

        /** Any thread but the message thread: true when the active service accepts a
            connection, after starting it and waiting up to waitMs when it did not; false at
            once when no deployment is active. Answers from the last half second are reused. */
        static bool ensureAnswering (int waitMs = 8000);

        /** True when something on 127.0.0.1 accepts a TCP connection at the port in time. */
        static bool accepts (int port, int timeoutMs);

        /** Starts the program with "--content <folder> --port <port>", detached, through no
            shell; false when it could not be started. Replaceable by tests. */
        static std::function<bool (const LocalServiceDeployment&)> starter;

        static bool startDetached (const LocalServiceDeployment& deployment);
    };
}
