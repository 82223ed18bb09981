#include "service/ServiceState.h"

#include "service/BoundedJson.h"

#include <sstream>

#ifndef VARDEL_SERVICE_VERSION
 #error "VARDEL_SERVICE_VERSION names the version of this build"
#endif

namespace vardel::service
{
namespace
{
    constexpr int keptErrorReports = 500;

    struct Event
    {
        std::string name, body;
    };

    void storeEvents (Service::State& state, const std::string& kind, const std::string& source, const std::vector<Event>& events)
    {
        state.database.write ([&]
        {
            for (const auto& event : events)
            {
                auto insert = state.database.prepare ("INSERT INTO analytics_events (kind, source, name, body, received_at) VALUES (?, ?, ?, ?, ?)");
                insert.bind (1, kind).bind (2, source).bind (3, event.name).bind (4, event.body).bind (5, state.now());
                insert.step();
            }
        });
    }

    /** One event a line, as the relay takes them; lines that are not event objects are skipped. */
    std::vector<Event> readEventLines (const std::string& body)
    {
        std::vector<Event> events;
        std::istringstream lines (body);
        for (std::string line; std::getline (lines, line);)
        {
            const auto event = BoundedJson::parse (line);
            if (event && event->is_object() && event->contains ("event") && (*event)["event"].is_string())
                events.push_back ({ (*event)["event"].get<std::string>(), line });
        }
        return events;
    }

    std::string envelopeEventId (const std::string& envelope)
    {
        const auto header = BoundedJson::parse (std::string_view (envelope).substr (0, envelope.find ('\n')));
        return header && header->is_object() && header->contains ("event_id") && (*header)["event_id"].is_string()
                   ? (*header)["event_id"].get<std::string>() : std::string();
    }

    void replyText (httplib::Response& response, int status, const std::string& text)
    {
        response.status = status;
        response.set_content (text, "text/plain; charset=utf-8");
    }
}

void installIntakeRoutes (Service::State& state)
{
    // Analytics stay in this machine's database: the relay's import and the collector's
    // profile updates.
    state.postPattern (R"(/([A-Za-z0-9_-]{1,64})/import)", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto events = readEventLines (request.body);
        if (events.empty())
            return replyJson (response, 400, { { "code", 400 }, { "error", "no valid records" }, { "status", "Bad Request" } });

        storeEvents (state, "event", request.matches[1].str(), events);
        replyJson (response, 200, { { "code", 200 }, { "num_records_imported", events.size() }, { "status", "OK" } });
    });

    state.post ("/engage", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto updates = BoundedJson::parse (request.body);
        if (! updates || ! updates->is_array())
            return replyText (response, 400, "0");

        std::vector<Event> events;
        for (const auto& update : *updates)
            if (update.is_object())
                events.push_back ({ "profile", update.dump() });

        storeEvents (state, "profile", "collector", events);
        replyText (response, 200, "1");
    });

    state.postPattern (R"(/api/([A-Za-z0-9_-]{1,64})/envelope/)", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        if (request.body.empty())
            return replyDetail (response, 400, "Empty envelope.");

        // The intake keeps the latest reports only.
        state.database.write ([&]
        {
            auto insert = state.database.prepare ("INSERT INTO error_reports (project, body, received_at) VALUES (?, ?, ?)");
            insert.bind (1, request.matches[1].str()).bind (2, request.body).bind (3, state.now());
            insert.step();

            auto trim = state.database.prepare ("DELETE FROM error_reports WHERE id <= (SELECT max (id) FROM error_reports) - ?");
            trim.bind (1, (std::int64_t) keptErrorReports);
            trim.step();
        });

        replyJson (response, 200, { { "id", envelopeEventId (request.body) } });
    });

    state.get ("/", [] (const httplib::Request& request, httplib::Response& response)
    {
        replyText (response, 200, request.remote_addr);
    });

    // This build is the newest there is: the update check offers nothing.
    state.get ("/Version+Files/VS_Version_Number.txt", [] (const httplib::Request&, httplib::Response& response)
    {
        replyText (response, 200, VARDEL_SERVICE_VERSION);
    });
    state.get ("/Version+Files/VS_Version_Description.txt", [] (const httplib::Request&, httplib::Response& response)
    {
        replyText (response, 200, "Vardel Studio " VARDEL_SERVICE_VERSION " is the version installed on this machine.");
    });

    state.get ("/api/v1/key-delivery/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        if (state.authenticate (request, response))
            replyJson (response, 200, { { "claude-api-key", "" } });
    });

    state.get ("/api/v1/notifications/active/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        if (state.authenticate (request, response))
            replyJson (response, 200, nlohmann::json::object());
    });

    // No language model here: refused as a service refuses a plan it does not offer, in the
    // model service's own error shape, so that it reads as "not available" rather than broken.
    state.post ("/v1/messages", [] (const httplib::Request&, httplib::Response& response)
    {
        replyJson (response, 403, { { "type", "error" },
                                    { "error", { { "type", "not_available" },
                                                 { "message", "The local Vardel Studio Service has no language model." } } } });
    });

    state.get ("/service/health", [] (const httplib::Request&, httplib::Response& response)
    {
        replyJson (response, 200, { { "service", "Vardel Studio Service" }, { "version", VARDEL_SERVICE_VERSION } });
    });
}
}
