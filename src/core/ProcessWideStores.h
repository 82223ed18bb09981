#pragma once

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <mutex>

/** The process-wide store objects of one kind, one per file, each created on first use
    (safely when threads race) and destroyed when JUCE shuts down. Outside tests each kind has
    one file, so this is one object per process; a test that moves the data root gets fresh ones. */
template <typename Store>
class ProcessWideStores : private juce::DeletedAtShutdown
{
public:
    static Store& get (const juce::File& file)
    {
        const std::lock_guard<std::mutex> guard (getMutex());

        auto*& instance = getCurrent();
        if (instance == nullptr)
            instance = new ProcessWideStores();

        auto& store = instance->stores[file.getFullPathName()];
        if (store == nullptr)
            store = std::make_unique<Store> (file);

        return *store;
    }

private:
    ProcessWideStores() = default;

    ~ProcessWideStores() override
    {
        const std::lock_guard<std::mutex> guard (getMutex());
        getCurrent() = nullptr;
    }

    static std::mutex& getMutex()
    {
        static auto* mutex = new std::mutex();
        return *mutex;
    }

    static ProcessWideStores*& getCurrent()
    {
        static ProcessWideStores* current = nullptr;
        return current;
    }

    std::map<juce::String, std::unique_ptr<Store>> stores;
};
