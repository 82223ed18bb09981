/*
 * Walks a folder tree breadth-first and collects the files whose lower-cased name is among the
 * wanted ones. The loop takes folders from the front of a queue and adds their subfolders at the
 * back, so no recursion is involved. Entry types from the directory listing decide whether an
 * entry is queued, compared or passed over, with a stat call only where that type is not enough.
 * The outcome is filled along the way, so a cancelled or limited walk still returns what it had
 * found.
 */
#include "library/MissingSamplesSearch.h"

#include <deque>
#include <unordered_set>
#include <dirent.h>
#include <sys/stat.h>

namespace missing_samples_search
{
namespace
{
    bool isSystemFolderOfRoot (const std::string& path)
    {
        return path == "/proc" || path == "/sys" || path == "/dev";
    }

    std::string join (const std::string& folder, const char* name)
    {
        return folder == "/" ? "/" + std::string (name) : folder + "/" + name;
    }

    /** The name in lower case: ASCII by bytes, anything else through JUCE. */
    void lowerCaseName (const char* name, std::string& into)
    {
        into.clear();
        for (auto* c = name; *c != 0; ++c)
        {
            if ((unsigned char) *c >= 0x80)
            {
                // Starts over with the whole name, dropping the bytes already copied, so that it
                // is lowered by the same JUCE call as the wanted names and compares equal to them.
                into = juce::String::fromUTF8 (name).toLowerCase().toStdString();
                return;
            }
            into.push_back ((char) (*c >= 'A' && *c <= 'Z' ? *c + 32 : *c));
        }
    }

    /** DT_DIR, DT_REG, or DT_UNKNOWN for anything else; links are followed only to files. */
    unsigned char kindOf (const struct dirent& entry, const std::string& path)
    {
        auto type = entry.d_type;

        if (type == DT_UNKNOWN)
        {
            struct stat info {};
            // Fails, for example, when the entry has vanished since it was listed; it is then
            // passed over.
            if (::lstat (path.c_str(), &info) != 0)
                return DT_UNKNOWN;
            type = S_ISDIR (info.st_mode) ? DT_DIR : S_ISREG (info.st_mode) ? DT_REG : S_ISLNK (info.st_mode) ? DT_LNK : DT_UNKNOWN;
        }

        if (type == DT_LNK)
        {
            struct stat target {};
            // A link to a folder ends up as DT_UNKNOWN, which keeps links that point back up the
            // tree from making the walk endless.
            return ::stat (path.c_str(), &target) == 0 && S_ISREG (target.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        return type == DT_DIR || type == DT_REG ? type : (unsigned char) DT_UNKNOWN;
    }
}

Outcome walk (const juce::String& root, const std::set<juce::String>& wanted, const std::function<bool()>& shouldStop,
              const std::function<void (int)>& progress, int progressIntervalMs, int limit)
{
    Outcome outcome;
    std::unordered_set<std::string> names;
    for (const auto& name : wanted)
        names.insert (name.toLowerCase().toStdString());

    std::deque<std::string> folders { root.toStdString() };
    auto lastReport = juce::Time::getMillisecondCounter();
    std::string lowerName;

    while (! folders.empty() && ! outcome.stoppedEarly)
    {
        const auto folder = std::move (folders.front());
        folders.pop_front();

        auto* listing = ::opendir (folder.c_str());
        if (listing == nullptr)
            continue;   // unreadable: no entries

        while (auto* entry = ::readdir (listing))
        {
            if (shouldStop != nullptr && shouldStop())
            {
                outcome.cancelled = true;
                ::closedir (listing);
                return outcome;
            }

            if (entry->d_name[0] == '.')
                continue;   // hidden, and "." and ".."

            // The path is only made where it is needed: types to look up, folders and matches.
            auto kind = entry->d_type;
            std::string path;
            if (kind != DT_REG)
            {
                path = join (folder, entry->d_name);
                kind = kindOf (*entry, path);
            }

            if (kind == DT_DIR)
            {
                if (! (folder == "/" && isSystemFolderOfRoot (path)))
                    folders.push_back (std::move (path));
                continue;
            }

            if (kind != DT_REG)
                continue;

            // Tested before counting: with a limit of 3, a tree of exactly 3 files completes
            // normally, and only a fourth sets stoppedEarly.
            if (outcome.filesChecked >= limit)
            {
                outcome.stoppedEarly = true;
                break;
            }

            ++outcome.filesChecked;
            lowerCaseName (entry->d_name, lowerName);
            if (names.count (lowerName) > 0)
                outcome.found.add (juce::String::fromUTF8 ((path.empty() ? join (folder, entry->d_name) : path).c_str()));

            // The clock is read only at every 256th file. A walk of fewer files never reports
            // progress.
            if (progress != nullptr && (outcome.filesChecked & 255) == 0)
            {
                const auto now = juce::Time::getMillisecondCounter();
                // Unsigned subtraction keeps the interval right when the millisecond counter wraps
                // round to 0.
                if (now - lastReport > (juce::uint32) progressIntervalMs)
                {
                    progress (outcome.filesChecked);
                    lastReport = now;
                }
            }
        }

        ::closedir (listing);
    }

    return outcome;
}
}
