#include "web/SentryConfig.h"

#include "web/LocalErrorReportSink.h"

#include <deque>
#include <mutex>

namespace
{
    constexpr size_t maximumBreadcrumbs = 100;

    struct ReportingScope
    {
        std::mutex lock;
        int openCount = 0;
        std::shared_ptr<ErrorReportSink> previousSink;
        juce::String user;
        std::map<juce::String, juce::String> tags;
        std::deque<SentryBreadcrumb> breadcrumbs;
    };

    // Never destroyed: reports may still be captured while the process ends.
    ReportingScope& scope()
    {
        static auto* reporting = new ReportingScope();
        return *reporting;
    }

    juce::String breadcrumbTypeName (int type)
    {
        return type == sentryBreadcrumbInfo ? juce::String ("info") : juce::String (type);
    }

    /** Adds the scope to each report and passes it on. */
    class ScopedContextSink : public ErrorReportSink
    {
    public:
        explicit ScopedContextSink (std::shared_ptr<ErrorReportSink> nextSink) : next (std::move (nextSink)) {}

        void capture (const ErrorReport& report) override
        {
            auto decorated = report;

            {
                auto& s = scope();
                const std::lock_guard<std::mutex> guard (s.lock);

                if (s.user.isNotEmpty())
                    decorated.contexts["user"]["email"] = s.user;

                for (const auto& [name, value] : s.tags)
                    decorated.contexts["tags"][name] = value;

                int index = 0;
                for (const auto& crumb : s.breadcrumbs)
                    decorated.contexts["breadcrumbs"][juce::String (index++).paddedLeft ('0', 3)]
                        = crumb.type + " " + crumb.category + ": " + crumb.message;
            }

            next->capture (decorated);
        }

    private:
        std::shared_ptr<ErrorReportSink> next;
    };

    template <typename Edit>
    void whileOpen (Edit&& edit)
    {
        auto& s = scope();
        const std::lock_guard<std::mutex> guard (s.lock);

        if (s.openCount > 0)
            edit (s);
    }
}

SentryConfig::SentryConfig (juce::String dsnToUse, juce::File databaseFolderToUse, juce::File handlerFolderToUse,
                            juce::String releaseToUse)
    : dsn (std::move (dsnToUse)),
      release (std::move (releaseToUse)),
      databaseFolder (std::move (databaseFolderToUse)),
      handlerFolder (std::move (handlerFolderToUse))
{
}

SentryConfig::~SentryConfig()
{
    close();
}

void SentryConfig::initialise()
{
    if (initialised)
        return;

    initialised = true;
    auto& s = scope();
    std::shared_ptr<ErrorReportSink> toInstall;

    {
        const std::lock_guard<std::mutex> guard (s.lock);

        if (s.openCount++ > 0)
            return;

        s.previousSink = ErrorReportSink::getInstalled();
        toInstall = std::make_shared<ScopedContextSink> (s.previousSink != nullptr ? s.previousSink
                                                                                    : std::make_shared<LocalErrorReportSink>());
    }

    ErrorReportSink::install (std::move (toInstall));
}

void SentryConfig::close()
{
    if (! initialised)
        return;

    initialised = false;
    auto& s = scope();
    std::shared_ptr<ErrorReportSink> previous;

    {
        const std::lock_guard<std::mutex> guard (s.lock);

        if (--s.openCount > 0)
            return;

        previous = std::move (s.previousSink);
        s.user = {};
        s.tags.clear();
        s.breadcrumbs.clear();
    }

    ErrorReportSink::install (std::move (previous));
}

bool SentryConfig::isReportingOpen()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.openCount > 0;
}

void setSentryUser (const juce::String& email)
{
    whileOpen ([&] (ReportingScope& s) { s.user = email; });
}

void setSentryTag (const juce::String& name, const juce::String& value)
{
    whileOpen ([&] (ReportingScope& s) { s.tags[name] = value; });
}

void addSentryBreadcrumb (int type, const juce::String& category, const juce::String& message,
                          const juce::StringPairArray& data)
{
    whileOpen ([&] (ReportingScope& s)
    {
        s.breadcrumbs.push_back ({ breadcrumbTypeName (type), category, message, data });

        while (s.breadcrumbs.size() > maximumBreadcrumbs)
            s.breadcrumbs.pop_front();
    });
}

juce::String getSentryUser()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.user;
}

std::map<juce::String, juce::String> getSentryTags()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.tags;
}

std::vector<SentryBreadcrumb> getSentryBreadcrumbs()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return { s.breadcrumbs.begin(), s.breadcrumbs.end() };
}
