/*
 * Searches a folder tree for regular files whose lower-cased names are in a wanted set and
 * collects their full paths. Folders wait in a queue, so the walk goes breadth first and needs no
 * recursion. It ends when the queue is empty, when the caller's stop function returns true, or
 * when one more file would pass the limit, and the outcome tells these endings apart.
 */
#include "content/library/MissingSamplesSearch.h"

#include <deque>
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
        // The root is joined without a second slash, so "/" and "proc" give "/proc", the exact
        // spelling that isSystemFolderOfRoot compares with.
        return folder == "/" ? "/" + std::string (name) : folder + "/" + name;
    }

    /** DT_DIR, DT_REG, or DT_UNKNOWN for anything else; links are followed only to files. */
    unsigned char kindOf (const struct dirent& entry, const std::string& path)
    {
        auto type = entry.d_type;

        // Some file systems leave the type out of the directory entry. lstat then looks at the
        // entry itself, so a link is still seen as a link below.
        if (type == DT_UNKNOWN)
        {
            struct stat info {};
            if (::lstat (path.c_str(), &info) != 0)
                return DT_UNKNOWN;
            type = S_ISDIR (info.st_mode) ? DT_DIR : S_ISREG (info.st_mode) ? DT_REG : S_ISLNK (info.st_mode) ? DT_LNK : DT_UNKNOWN;
        }

        if (type == DT_LNK)
        {
            // A link to a folder ends up as DT_UNKNOWN and is not walked, so links that form a
            // circle cannot keep the search going.
            struct stat target {};
            return ::stat (path.c_str(), &target) == 0 && S_ISREG (target.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        return type == DT_DIR || type == DT_REG ? type : (unsigned char) DT_UNKNOWN;
    }
}

Outcome walk (const juce::String& root, const std::set<juce::String>& wanted, const std::function<bool()>& shouldStop,
              const std::function<void (int)>& progress, int progressIntervalMs, int limit)
{
    Outcome outcome;
    std::deque<std::string> folders { root.toStdString() };
    auto lastReport = juce::Time::getMillisecondCounter();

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

            const auto path = join (folder, entry->d_name);
            const auto kind = kindOf (*entry, path);

            if (kind == DT_DIR)
            {
                if (! (folder == "/" && isSystemFolderOfRoot (path)))
                    folders.push_back (path);
                continue;
            }

            if (kind != DT_REG)
                continue;

            // Tested before counting: with a limit of 2, the third regular file stops the walk,
            // while a tree of exactly two files ends normally.
            if (outcome.filesChecked >= limit)
            {
                outcome.stoppedEarly = true;
                break;
            }

            ++outcome.filesChecked;
            // The set has to hold lower-case names, because only the name on disk is converted
            // here.
            if (wanted.count (juce::String::fromUTF8 (entry->d_name).toLowerCase()) > 0)
                outcome.found.add (juce::String::fromUTF8 (path.c_str()));

            const auto now = juce::Time::getMillisecondCounter();
            // The unsigned difference stays right when the millisecond counter wraps round to
            // zero.
            if (progress != nullptr && now - lastReport > (juce::uint32) progressIntervalMs)
            {
                progress (outcome.filesChecked);
                lastReport = now;
            }
        }

        ::closedir (listing);
    }

    return outcome;
}
}
